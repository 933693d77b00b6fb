/*
 * Logs "unloaded" when the launcher unloads the library, and "loaded at process exit" when the
 * process ends with the library still loaded. A destructor alone runs in both cases, so it
 * could not tell a missing unload from a done one. Included by each test-double library after
 * its logEvent.
 */
#ifdef _WIN32
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
#ifdef FAKEJVM_RECORDS_LOADING_THREAD
    if (reason == DLL_PROCESS_ATTACH)
        recordLoadingThread();
#endif
    /* A null reserved pointer means FreeLibrary; any other, the end of the process. */
    if (reason == DLL_PROCESS_DETACH)
        logEvent(reserved ? "loaded at process exit\n" : "unloaded\n");
    return TRUE;
}
#else
#include <stdlib.h>
#include <string.h>

extern int __cxa_atexit(void (*function)(void *), void *argument, void *library);

/*
 * An exit handler registered with no library handle is not run when this library is unloaded,
 * only when the process exits, and then before the destructors of the libraries still loaded.
 * It is libc's putenv on a string of its own, so it stays callable after this library is gone.
 */
__attribute__((constructor)) static void watchForProcessExit(void)
{
    /* Through void (*)(void), the type that converts to any other without a warning. */
    __cxa_atexit((void (*)(void *))(void (*)(void))putenv, strdup("FAKEJVM_PROCESS_EXITING=1"),
                 NULL);
}

__attribute__((destructor)) static void logUnload(void)
{
    logEvent(getenv("FAKEJVM_PROCESS_EXITING") ? "loaded at process exit\n" : "unloaded\n");
}
#endif
