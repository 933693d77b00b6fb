/*
 * Which thread calls into the test-double JVM, and how large its stack is: the launcher loads
 * the library on its first thread, and runs the VM on a thread of its own when -Xss asks for a
 * stack of another size.
 */
#ifdef _WIN32
#include <windows.h>

static DWORD loadingThread;

/* Called from DllMain in unloadlog.h when the library is loaded. */
#define FAKEJVM_RECORDS_LOADING_THREAD
static void recordLoadingThread(void)
{
    loadingThread = GetCurrentThreadId();
}

static int onLoadingThread(void)
{
    return GetCurrentThreadId() == loadingThread;
}

/* The stack the thread reserved, from its base down to the start of the reservation. */
static size_t threadStackSize(void)
{
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return (size_t)(high - low);
}
#else
/* pthread_getattr_np needs _GNU_SOURCE, defined before the first include of the library. */
#include <pthread.h>

static pthread_t loadingThread;

__attribute__((constructor)) static void recordLoadingThread(void)
{
    loadingThread = pthread_self();
}

static int onLoadingThread(void)
{
    return pthread_equal(pthread_self(), loadingThread);
}

static size_t threadStackSize(void)
{
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}
#endif
