#include "list/stats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "list/build.h"
#include "match/match.h"
#include "scan/scan.h"
#include "scan/tree_line.h"
#include "scan/workers.h"

namespace brimlow {

namespace {

constexpr size_t kPathStart = static_cast<size_t>(scan::TREE_LINE_PREFIX_BYTES);  // column 52
constexpr size_t kSizeBytes = static_cast<size_t>(scan::TREE_LINE_SIZE_BYTES);
constexpr size_t kClass = static_cast<size_t>(scan::TREE_LINE_CLASS);
constexpr size_t kTime = static_cast<size_t>(scan::TREE_LINE_TIME);
constexpr size_t kTimeEnd = kTime + static_cast<size_t>(scan::SORTABLE_STAMP_BYTES);

// Directories opened for reading statuses relative to them. The walk writes a directory's
// files together (a sub-directory's lines may come in between), so a few open directories
// serve nearly every line and each full path is looked up once per directory, not per file.
class DirectoryCache {
  public:
    DirectoryCache() = default;
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;
    ~DirectoryCache() {
        for (Slot& slot : slots_)
            if (slot.fd >= 0) close(slot.fd);
    }

    // The length of the regular file at `path` (a NUL follows the view), 0 for anything else
    // or an entry whose status cannot be read.
    int64_t file_length(std::string_view path) {
        struct stat st {};
        const size_t slash = path.rfind('/');
        bool ok = false;
        if (slash == std::string_view::npos) {
            ok = stat(path.data(), &st) == 0;
        } else {
            const int fd = directory(path.substr(0, slash == 0 ? 1 : slash));
            ok = fd >= 0 ? fstatat(fd, path.data() + slash + 1, &st, 0) == 0
                         : stat(path.data(), &st) == 0;
        }
        return ok && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    }

  private:
    struct Slot {
        std::string path;
        int fd = -1;
        uint64_t used = 0;
    };
    static constexpr size_t kSlots = 16;

    // An open descriptor of the directory `dir`, or -1 when it cannot be opened.
    int directory(std::string_view dir) {
        ++clock_;
        if (last_ < slots_.size() && slots_[last_].path == dir) {
            slots_[last_].used = clock_;
            return slots_[last_].fd;
        }
        size_t victim = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].path == dir) {
                slots_[i].used = clock_;
                last_ = i;
                return slots_[i].fd;
            }
            if (slots_[i].used < slots_[victim].used) victim = i;
        }
        if (slots_.size() < kSlots) {
            slots_.emplace_back();
            victim = slots_.size() - 1;
        }
        Slot& slot = slots_[victim];
        if (slot.fd >= 0) close(slot.fd);
        slot.path.assign(dir);
        // O_PATH: only search permission is needed, as for a status read by full path.
        slot.fd = open(slot.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        slot.used = clock_;
        last_ = victim;
        return slot.fd;
    }

    std::vector<Slot> slots_;
    size_t last_ = 0;
    uint64_t clock_ = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

unsigned char fold(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

}  // namespace

std::string_view all_files_path(std::string_view line) {
    // "000,000,000,004,096 [KB]  2024_03/Mar-05_07:08:09  /path" NUL
    if (line.size() < kPathStart + 2 || line.back() != '\0') return {};
    for (size_t i = 0; i < kSizeBytes; ++i) {
        if (i % 4 == 3 ? line[i] != ',' : !is_digit(line[i])) return {};
    }
    // The blanks between the fields, the class's ']' and the time's punctuation
    // ("2024_03/Mar-05_07:08:09").
    static constexpr struct {
        size_t at;
        char c;
    } kFixed[] = {{kSizeBytes, ' '}, {kClass + 3, ']'}, {kClass + 4, ' '}, {kClass + 5, ' '},
                  {kTime + 4, '_'},  {kTime + 7, '/'},  {kTime + 11, '-'}, {kTime + 14, '_'},
                  {kTime + 17, ':'}, {kTime + 20, ':'}, {kTimeEnd, ' '},   {kTimeEnd + 1, ' '}};
    for (const auto& f : kFixed)
        if (line[f.at] != f.c) return {};
    // The path starts 8 characters after the line's first ':', the one after the hour.
    if (std::memchr(line.data(), ':', kTime + 17) != nullptr) return {};
    return line.substr(kPathStart, line.size() - kPathStart - 1);
}

PopularFormatCounts count_popular_formats(const State& s, scan::Progress& progress) {
    return count_popular_formats(s, scan::Workers::for_this_process(), progress);
}

PopularFormatCounts count_popular_formats(const State& s, scan::Workers& workers,
                                          scan::Progress& progress) {
    PopularFormatCounts counts{};
    if (s.TREEDUMPPOOLFLAG + s.TREEDUMPPOOL_DIRONLYFLAG == 0) return counts;  // the hex view
    const size_t patterns = s.POPULARFORMATS.size();

    // A pattern whose last byte is neither '*' nor '#' can match only a path ending in that
    // byte (ASCII case ignored), so each path is offered only to the patterns of its last
    // byte, and to those that end in a wildcard. The matcher still decides every match.
    std::array<std::vector<size_t>, 256> by_last{};
    std::vector<size_t> any_last;
    for (size_t k = 0; k < patterns; ++k) {
        const std::string& p = s.POPULARFORMATS[k];
        const size_t length = std::strlen(p.c_str());  // the matcher stops at the first NUL
        if (length == 0 || p[length - 1] == '*' || p[length - 1] == '#')
            any_last.push_back(k);
        else
            by_last[fold(static_cast<unsigned char>(p[length - 1]))].push_back(k);
    }

    // The lines are counted in blocks, each taken by whichever thread is free (the helpers
    // and this one), each thread with its own directories and sums. The sums do not depend
    // on the order, so they are those of one thread counting every line in turn. The helpers
    // read the lines and patterns only; this thread waits for them before it returns.
    const int64_t lines =
        std::min<int64_t>(s.FILECOUNT_TREE, static_cast<int64_t>(s.FILEARRAY_TREE.size()));
    constexpr int64_t kBlockLines = 4096;
    const int64_t blocks = (lines + kBlockLines - 1) / kBlockLines;
    std::atomic<int64_t> next_block{0};
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[static_cast<size_t>(blocks)]());
    std::vector<PopularFormatCounts> sums(static_cast<size_t>(workers.size()) + 1,
                                          PopularFormatCounts{});
    std::vector<DirectoryCache> directories(sums.size());
    int64_t done = 0;  // lines counted, in the list's order
    // Takes the next block and counts it into the thread's sums; false when none is left or
    // the count was stopped.
    auto count_a_block = [&](size_t thread) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const int64_t block = next_block.fetch_add(1);
        if (block >= blocks) return false;
        PopularFormatCounts& mine = sums[thread];
        const int64_t first = block * kBlockLines + 1;
        const int64_t last = std::min(lines, first + kBlockLines - 1);
        for (int64_t i = first; i <= last; ++i) {
            // Stopped, a block is left where it is (a slow file system must not hold the end).
            if ((i & 63) == 0) {
                if (stop.load(std::memory_order_relaxed)) return false;
                // This thread looks at its progress inside its block too, at the count in hand.
                if (thread == 0 && !progress.look_now(done)) {
                    stop.store(true);
                    return false;
                }
            }
            const std::string_view path = all_files_path(tree_line(s, i));
            if (path.empty()) continue;
            const std::vector<size_t>& candidates =
                by_last[fold(static_cast<unsigned char>(path.back()))];
            int64_t length = -1;  // read once per line, when a pattern first matches
            auto offer = [&](size_t k) {
                // path.data() is followed by the line's own NUL.
                if (Mirovka_Wildcard_CaseInsensitive(s.POPULARFORMATS[k].c_str(), path.data()) ==
                    0)
                    return;
                if (length < 0) length = directories[thread].file_length(path);
                ++mine[k].files;
                mine[k].bytes += length;
            };
            // The two lists never share a pattern.
            for (size_t k : candidates) offer(k);
            for (size_t k : any_last) offer(k);
        }
        finished[static_cast<size_t>(block)].store(true, std::memory_order_release);
        return true;
    };
    const bool helped = blocks > 1;
    if (helped)
        workers.start([&](int helper) {
            while (count_a_block(static_cast<size_t>(helper) + 1)) {
            }
        });
    // This thread counts too, and tells the progress the blocks done in the list's order.
    for (int64_t block = 0; block < blocks && !stop.load(); ++block) {
        while (!finished[static_cast<size_t>(block)].load(std::memory_order_acquire)) {
            if (count_a_block(0)) continue;
            // A helper counts this block: look at the progress while waiting for it.
            if (!progress.look_now(done)) {
                stop.store(true);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (stop.load()) break;
        done = std::min(lines, (block + 1) * kBlockLines);
        if (!progress.at(done)) stop.store(true);
    }
    if (helped) workers.finish();
    for (const PopularFormatCounts& part : sums) {
        for (size_t k = 0; k < patterns; ++k) {
            counts[k].files += part[k].files;
            counts[k].bytes += part[k].bytes;
        }
    }
    return counts;
}

}  // namespace brimlow
