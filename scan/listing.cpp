// One directory into fixed-size directory records.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "scan/dir_entries.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/stamp.h"

int32_t MINGW_OpenReadCloseDIR(const char* path, int64_t& count, char* pool, int64_t capacity,
                               int64_t& used) {
    count = 0;
    used = 0;
    // O_DIRECTORY refuses anything but a directory before opening it, so a FIFO or a device
    // passed here is never opened.
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    scan::load_local_zone();

    scan::EntryArena arena;
    const size_t end = arena.read_all(fd, 0);
    int32_t result = 0;
    for (size_t at = 0; at < end;) {
        const uint16_t length = arena.record_length(at);
        if (length == 0) break;
        const char* name = arena.name(at);
        at += length;

        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0) continue;
        char kind;
        if (S_ISDIR(st.st_mode)) {
            kind = 1;
        } else if (S_ISREG(st.st_mode)) {
            kind = 2;
        } else {
            continue;
        }
        const size_t name_length = std::strlen(name);
        // A name the record cannot hold with its NUL (longer than any Linux file system
        // allows) is left out rather than cut.
        if (name_length >= static_cast<size_t>(scan::DIR_RECORD_NAME_BYTES)) continue;
        if (used + scan::DIR_RECORD_BYTES >= capacity) {
            used = 0;
            result = 1;
            break;
        }
        char* record = pool + used;
        record[scan::DIR_RECORD_KIND] = kind;
        const int64_t size = st.st_size;
        std::memcpy(record + scan::DIR_RECORD_SIZE, &size, sizeof size);
        scan::format_stamp(st.st_mtim.tv_sec, record + scan::DIR_RECORD_STAMP);
        char* name_field = record + scan::DIR_RECORD_NAME;
        std::memcpy(name_field, name, name_length);
        // The rest of the name field is cleared so that no earlier scan shows through.
        std::memset(name_field + name_length, 0, scan::DIR_RECORD_NAME_BYTES - name_length);
        used += scan::DIR_RECORD_BYTES;
        ++count;
    }
    close(fd);
    return result;
}
