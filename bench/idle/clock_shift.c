/* Loaded with LD_PRELOAD into the program by bench_idle: the wall clock (CLOCK_REALTIME) runs
   ahead by the whole seconds written in the file that BRIMLOW_CLOCK_SHIFT names, read again at
   most once a second; every other clock is left alone, so the pacing's sleeps keep real time.
   Moving the clock on 20 minutes after start-up makes the program's idle pacing its slowest. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long shift_seconds(void) {
    static long shift = 0;
    static time_t read_at = 0;
    struct timespec now;
    static int (*real)(clockid_t, struct timespec*);
    if (real == NULL) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    real(CLOCK_MONOTONIC, &now);
    if (read_at != 0 && now.tv_sec - read_at < 1) return shift;
    read_at = now.tv_sec;
    const char* path = getenv("BRIMLOW_CLOCK_SHIFT");
    FILE* f = path != NULL ? fopen(path, "r") : NULL;
    if (f != NULL) {
        if (fscanf(f, "%ld", &shift) != 1) shift = 0;
        fclose(f);
    }
    return shift;
}

int clock_gettime(clockid_t id, struct timespec* ts) {
    static int (*real)(clockid_t, struct timespec*);
    if (real == NULL) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const int result = real(id, ts);
    if (result == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE))
        ts->tv_sec += shift_seconds();
    return result;
}
