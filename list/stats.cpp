#include "list/stats.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "list/build.h"
#include "match/match.h"
#include "scan/file_lengths.h"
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
    if (s.mode.view() == Mode::Hex) return counts;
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
    scan::Blocks blocks((lines + kBlockLines - 1) / kBlockLines);
    std::atomic<bool> stop{false};
    std::vector<PopularFormatCounts> sums(static_cast<size_t>(workers.size()) + 1,
                                          PopularFormatCounts{});
    std::vector<scan::FileLengths> lengths(sums.size());
    int64_t done = 0;  // lines counted, in the list's order
    // Takes the next block and counts it into the thread's sums; false when none is left or
    // the count was stopped.
    auto count_a_block = [&](size_t thread) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const int64_t block = blocks.take();
        if (block < 0) return false;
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
                if (length < 0) length = lengths[thread].length(path);
                ++mine[k].files;
                mine[k].bytes += length;
            };
            // The two lists never share a pattern.
            for (size_t k : candidates) offer(k);
            for (size_t k : any_last) offer(k);
        }
        blocks.finish(block);
        return true;
    };
    const bool helped = blocks.count() > 1;
    if (helped)
        workers.start([&](int helper) {
            while (count_a_block(static_cast<size_t>(helper) + 1)) {
            }
        });
    // This thread counts too, and tells the progress the blocks done in the list's order.
    for (int64_t block = 0; block < blocks.count() && !stop.load(); ++block) {
        while (!blocks.finished(block)) {
            if (count_a_block(0)) continue;
            // A helper counts this block: look at the progress while waiting for it.
            if (!blocks.wait(block, progress, done)) {
                stop.store(true);
                break;
            }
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
