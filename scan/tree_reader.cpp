#include "scan/tree_reader.h"

#include "scan/stamp.h"
#include "scan/tree_line.h"

namespace scan::reading {

Chunk* make_chunk(const char* dirents, size_t bytes, size_t payload, Keep keep) {
    // Calls visit(name, type) for each record of the batch the walk keeps. Run twice: once to
    // size the chunk, once to fill it.
    auto each_kept = [&](auto&& visit) {
        for (size_t at = 0; at < bytes;) {
            uint16_t length;
            std::memcpy(&length, dirents + at + offsetof(struct dirent64, d_reclen),
                        sizeof length);
            if (length == 0) break;
            const char* name = dirents + at + offsetof(struct dirent64, d_name);
            const auto type =
                static_cast<unsigned char>(dirents[at + offsetof(struct dirent64, d_type)]);
            at += length;
            if (kept(keep, name, type)) visit(name, type);
        }
    };
    uint32_t count = 0;
    size_t total = sizeof(Chunk);
    each_kept([&](const char* name, unsigned char) {
        total += entry_bytes(payload, std::strlen(name));
        ++count;
    });
    Chunk* chunk = new (::operator new(total)) Chunk(count, static_cast<uint32_t>(total));
    char* out = chunk->entries();
    each_kept([&](const char* name, unsigned char type) {
        const size_t name_length = std::strlen(name);
        EntryHead* e = reinterpret_cast<EntryHead*>(out);
        *e = EntryHead{0, static_cast<uint16_t>(name_length), type, kUnresolved};
        std::memcpy(payload_of(e) + payload, name, name_length + 1);
        out += entry_bytes(payload, name_length);
    });
    return chunk;
}

namespace {

enum class Opened { Yes, No, NoDescriptor };

// Opens `target` (relative to `dirfd`) as a directory and reads its device and inode, as the
// one-thread walk enters a directory; `st` receives its status when asked for.
Opened open_as_directory(int dirfd, const char* target, Resolution& r, struct stat* st) {
    const int fd = openat(dirfd, target, kOpenDirectory);
    if (fd < 0) return errno == EMFILE || errno == ENFILE ? Opened::NoDescriptor : Opened::No;
    struct stat own;
    if (fstat(fd, &own) != 0) {
        close(fd);
        return Opened::No;
    }
    r.kind = kDirectory;
    r.fd = fd;
    r.dev = static_cast<uint64_t>(own.st_dev);
    r.ino = static_cast<uint64_t>(own.st_ino);
    if (st != nullptr) *st = own;
    return Opened::Yes;
}

void put_file_status(const struct stat& st, char* payload) {
    format_file_line_prefix(st.st_size, st.st_mtim.tv_sec, payload);
}

void put_list_status(const struct stat& st, char* payload) {
    const int64_t size = st.st_size;
    std::memcpy(payload + kListSize, &size, sizeof size);
    format_stamp(st.st_mtim.tv_sec, payload + kListStamp);
    payload[kListKind] = S_ISDIR(st.st_mode) ? 1 : S_ISREG(st.st_mode) ? 2 : 0;
}

}  // namespace

Resolution resolve(int dirfd, const char* target, unsigned char type, Needs needs,
                   char* payload) {
    Resolution r;
    struct stat st;
    switch (needs) {
        case Needs::Open:
            if (may_be_directory(type) &&
                open_as_directory(dirfd, target, r, nullptr) == Opened::NoDescriptor)
                r.kind = kUnresolved;
            return r;
        case Needs::ListStatus:
            if (fstatat(dirfd, target, &st, 0) == 0) {
                put_list_status(st, payload);
                r.kind = kOther | kStatus;
            }
            return r;
        case Needs::FileStatus:
            if (type == DT_LNK || type == DT_UNKNOWN) {
                if (fstatat(dirfd, target, &st, 0) != 0) return r;  // no status: no line
                put_file_status(st, payload);
                if (S_ISDIR(st.st_mode) &&
                    open_as_directory(dirfd, target, r, nullptr) == Opened::NoDescriptor) {
                    r.kind = kUnresolved;
                    return r;
                }
                r.kind |= kStatus;
                return r;
            }
            if (type == DT_DIR) {
                const Opened opened = open_as_directory(dirfd, target, r, &st);
                if (opened == Opened::Yes) {
                    put_file_status(st, payload);
                    r.kind |= kStatus;
                    return r;
                }
                if (opened == Opened::NoDescriptor) {
                    r.kind = kUnresolved;
                    return r;
                }
            }
            if (fstatat(dirfd, target, &st, 0) == 0) {
                put_file_status(st, payload);
                r.kind = kOther | kStatus;
            }
            return r;
    }
    return r;
}

int directory_budget(int helpers) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    const long long left = static_cast<long long>(limit.rlim_cur) - 32 - kMaxOpenLevels -
                           static_cast<long long>(kFoundGroup) * helpers;
    return static_cast<int>(std::clamp<long long>(left / 2, 4, 1024));
}

}  // namespace scan::reading
