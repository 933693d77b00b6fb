/* Starts a program the ways a Windows user's shell does and QProcess cannot:
 *
 *   windowsstarter detached PROGRAM [ARGUMENT...]
 *       with no console and no standard handles, as Explorer or a shortcut starts a GUI
 *       program (CreateProcessW with bInheritHandles FALSE and DETACHED_PROCESS);
 *   windowsstarter detached-stderr FILE PROGRAM [ARGUMENT...]
 *       the same, but with standard error written to FILE;
 *   windowsstarter console PROGRAM [ARGUMENT...]
 *       in a console of its own, its standard streams that console's handles.
 *
 * When the program has ended it prints "exit code 0x%08lx" and, for "console", the text on the
 * console after it, line by line with trailing blanks removed, in UTF-8. Exits with 2 when the
 * program cannot be started. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

/* The arguments from `first` on as one command line, each quoted: no test argument holds a
 * quote. */
static wchar_t *commandLine(int argc, wchar_t **argv, int first)
{
    size_t size = 1;
    for (int i = first; i < argc; ++i)
        size += wcslen(argv[i]) + 3;
    wchar_t *line = calloc(size, sizeof(wchar_t));
    for (int i = first; i < argc; ++i) {
        if (i > first)
            wcscat(line, L" ");
        wcscat(line, L"\"");
        wcscat(line, argv[i]);
        wcscat(line, L"\"");
    }
    return line;
}

static void printUtf8(const wchar_t *text, int length)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    char *utf8 = malloc((size_t)size + 1);
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, size, NULL, NULL);
    fwrite(utf8, 1, (size_t)size, stdout);
    free(utf8);
}

static void printConsoleText(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info))
        return;
    const SHORT width = info.dwSize.X;
    wchar_t *row = malloc(sizeof(wchar_t) * (size_t)width);
    /* Up to the cursor's row: the rows below it were never written. */
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        const COORD at = { 0, y };
        ReadConsoleOutputCharacterW(console, row, (DWORD)width, at, &read);
        int length = (int)read;
        while (length > 0 && row[length - 1] == L' ')
            --length;
        printUtf8(row, length);
        fputs("\n", stdout);
    }
    free(row);
}

static HANDLE openConsoleHandle(const wchar_t *name)
{
    SECURITY_ATTRIBUTES inheritable = { sizeof inheritable, NULL, TRUE };
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inheritable, OPEN_EXISTING, 0, NULL);
}

int wmain(int argc, wchar_t **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    const int console = argc >= 3 && wcscmp(argv[1], L"console") == 0;
    const int detached = argc >= 3 && wcscmp(argv[1], L"detached") == 0;
    const int detachedStderr = argc >= 4 && wcscmp(argv[1], L"detached-stderr") == 0;
    if (!console && !detached && !detachedStderr) {
        fputs("usage: windowsstarter detached|detached-stderr FILE|console PROGRAM [ARGUMENT...]\n",
              stderr);
        return 2;
    }

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    BOOL inheritHandles = FALSE;
    DWORD flags = DETACHED_PROCESS;
    HANDLE output = NULL;
    if (detachedStderr) {
        SECURITY_ATTRIBUTES inheritable = { sizeof inheritable, NULL, TRUE };
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "cannot create the standard error file: error %lu\n", GetLastError());
            return 2;
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = file;
        inheritHandles = TRUE;
    } else if (console) {
        FreeConsole();
        if (!AllocConsole()) {
            fprintf(stderr, "AllocConsole failed: error %lu\n", GetLastError());
            return 2;
        }
        output = openConsoleHandle(L"CONOUT$");
        /* Wide enough that no message wraps. */
        const COORD size = { 512, 100 };
        SetConsoleScreenBufferSize(output, size);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = openConsoleHandle(L"CONIN$");
        startup.hStdOutput = output;
        startup.hStdError = output;
        inheritHandles = TRUE;
        flags = 0;
    }

    wchar_t *line = commandLine(argc, argv, detachedStderr ? 3 : 2);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, inheritHandles, flags, NULL, NULL, &startup,
                        &process)) {
        fprintf(stderr, "CreateProcessW failed: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    printf("exit code 0x%08lx\n", exitCode);
    if (console)
        printConsoleText(output);
    fflush(stdout);
    return 0;
}
