/* Loaded with LD_PRELOAD into the program by the tests of long work in the window and in the
   terminal: while the file named by BRIMLOW_SLOW_WHILE exists, every directory read takes
   0.1 s more and every status lookup 0.02 s more, so a walk of a few thousand entries lasts
   long enough to act in its middle. Without the file, nothing changes. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static void slow_down(long microseconds) {
    const char* flag = getenv("BRIMLOW_SLOW_WHILE");
    if (flag == NULL || access(flag, F_OK) != 0) return;
    struct timespec t = {0, microseconds * 1000};
    nanosleep(&t, NULL);
}

ssize_t getdents64(int fd, void* buffer, size_t length) {
    static ssize_t (*real)(int, void*, size_t);
    if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "getdents64");
    slow_down(100000);
    return real(fd, buffer, length);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
    static int (*real)(int, const char*, struct stat*, int);
    if (real == NULL)
        real = (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
    slow_down(20000);
    return real(dirfd, path, st, flags);
}
