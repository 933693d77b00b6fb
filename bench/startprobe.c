/* Start-up probe for bench/startup. One file, built three ways:
 *
 * - as a shared library, preloaded (LD_PRELOAD) into the program under measurement. It
 *   records, on the monotonic clock, when its constructor runs (the dynamic loader has mapped
 *   and relocated the program and the libraries it links), when the dlopen of libjvm begins
 *   and returns, and when JNI_CreateJavaVM is called and returns. It interposes dlopen and
 *   dlsym and hands out a wrapper for JNI_CreateJavaVM, so the program itself is not changed.
 *   The figures go to the file named by STARTPROBE_OUT, one line per run, in nanoseconds
 *   after the start; a stage that did not happen shows as -1. The real dlopen sees the probe
 *   as its caller, which only matters for a relative name; every program measured here opens
 *   libjvm and libjli by absolute path.
 * - with -DSTARTPROBE_EXEC, the exec helper, run as "startprobe-exec PROBE.so PROGRAM
 *   [ARGUMENT]...": it notes the start, the moment before exec, in STARTPROBE_START, preloads
 *   the probe and execs the program.
 * - with -DSTARTPROBE_EMPTY, a program that does nothing, to be linked against libc alone and
 *   against Qt 6 Core: what loading the libraries costs before any code of a program runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#if defined(STARTPROBE_EMPTY)

int main(void)
{
    return 0;
}

#else

static long long nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

#if defined(STARTPROBE_EXEC)

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s PROBE.so PROGRAM [ARGUMENT]...\n", argv[0]);
        return 2;
    }
    setenv("LD_PRELOAD", argv[1], 1);
    char start[32];
    snprintf(start, sizeof start, "%lld", nowNs());
    setenv("STARTPROBE_START", start, 1);
    execv(argv[2], argv + 2);
    perror("execv");
    return 127;
}

#else

typedef int (*CreateJavaVm)(void **, void **, void *);

static long long startNs, constructorNs, loadBeginNs, loadEndNs, createBeginNs, createEndNs;
static CreateJavaVm realCreateJavaVm;
static char outputPath[4096];
static pid_t probedProcess;

/* Child processes (the jpackage launcher starts some) inherit the environment, and a forked
 * child the probe's state as well; taking the probe's variables out of the environment and
 * writing only from the probed process keeps their figures out of the file. */
__attribute__((constructor)) static void recordConstructor(void)
{
    constructorNs = nowNs();
    probedProcess = getpid();
    const char *start = getenv("STARTPROBE_START");
    startNs = start ? atoll(start) : constructorNs;
    const char *path = getenv("STARTPROBE_OUT");
    if (path)
        snprintf(outputPath, sizeof outputPath, "%s", path);
    unsetenv("STARTPROBE_START");
    unsetenv("STARTPROBE_OUT");
    unsetenv("LD_PRELOAD");
}

static long long sinceStart(long long moment)
{
    return moment ? moment - startNs : -1;
}

static void writeFigures(void)
{
    FILE *out = outputPath[0] && getpid() == probedProcess ? fopen(outputPath, "a") : NULL;
    if (!out)
        return;
    fprintf(out, "%lld %lld %lld %lld %lld\n", sinceStart(constructorNs), sinceStart(loadBeginNs),
            sinceStart(loadEndNs), sinceStart(createBeginNs), sinceStart(createEndNs));
    fclose(out);
}

/* A program that never creates a VM still leaves its line, at exit. */
__attribute__((destructor)) static void writeFiguresWithoutVm(void)
{
    if (!createEndNs)
        writeFigures();
}

static int probedCreateJavaVm(void **vm, void **env, void *arguments)
{
    createBeginNs = nowNs();
    const int result = realCreateJavaVm(vm, env, arguments);
    createEndNs = nowNs();
    writeFigures();
    return result;
}

void *dlopen(const char *file, int mode)
{
    static void *(*realDlopen)(const char *, int);
    if (!realDlopen)
        realDlopen = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    const int isJvm = file && strstr(file, "libjvm.so") != NULL;
    const long long begin = nowNs();
    void *handle = realDlopen(file, mode);
    if (isJvm && handle && !loadEndNs) {
        loadBeginNs = begin;
        loadEndNs = nowNs();
    }
    return handle;
}

void *dlsym(void *handle, const char *name)
{
    static void *(*realDlsym)(void *, const char *);
    if (!realDlsym) {
        /* dlsym moved into libc with glibc 2.34; before that, libdl's version is the one. */
        realDlsym = (void *(*)(void *, const char *))dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (!realDlsym)
            realDlsym = (void *(*)(void *, const char *))dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    }
    void *symbol = realDlsym(handle, name);
    if (symbol && strcmp(name, "JNI_CreateJavaVM") == 0) {
        realCreateJavaVm = (CreateJavaVm)symbol;
        return (void *)probedCreateJavaVm;
    }
    return symbol;
}

#endif
#endif
