/* Loaded with LD_PRELOAD into the scan tests: every directory entry's type reads as unknown,
   as some file systems report it, so the scans must learn each type from the entry itself. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stddef.h>
#include <sys/types.h>

ssize_t getdents64(int fd, void* buffer, size_t length) {
    static ssize_t (*real)(int, void*, size_t);
    if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "getdents64");
    const ssize_t n = real(fd, buffer, length);
    for (ssize_t at = 0; at < n;) {
        struct dirent64* d = (struct dirent64*)((char*)buffer + at);
        if (d->d_reclen == 0) break;
        d->d_type = DT_UNKNOWN;
        at += d->d_reclen;
    }
    return n;
}
