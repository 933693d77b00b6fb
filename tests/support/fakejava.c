/* A java.exe for the installed-Java search on Windows, where the fake java programs cannot be
 * shell scripts. It reads what to do from the file beside it with the suffix ".fake" instead
 * of ".exe": a first line "print <starts log>" or "hang <starts log>", in UTF-8, then the
 * output to print. It appends "<process id> <its own path in UTF-8>" to the starts log, then
 * prints the output, or waits until it is killed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static wchar_t *widened(const char *utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    wchar_t *wide = length > 0 ? malloc(sizeof(wchar_t) * (size_t)length) : NULL;
    if (wide)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, length);
    return wide;
}

static char *narrowed(const wchar_t *wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    char *utf8 = length > 0 ? malloc((size_t)length) : NULL;
    if (utf8)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, length, NULL, NULL);
    return utf8;
}

static char *contentsOf(const wchar_t *path, size_t *size)
{
    FILE *file = _wfopen(path, L"rb");
    if (!file)
        return NULL;
    char *contents = NULL;
    size_t used = 0;
    char chunk[4096];
    size_t read;
    while ((read = fread(chunk, 1, sizeof chunk, file)) > 0) {
        char *grown = realloc(contents, used + read + 1);
        if (!grown)
            break;
        contents = grown;
        memcpy(contents + used, chunk, read);
        used += read;
    }
    fclose(file);
    if (contents)
        contents[used] = '\0';
    *size = used;
    return contents;
}

int main(void)
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || length < 4)
        return 2;
    wchar_t control[MAX_PATH];
    wcscpy(control, self);
    wcscpy(control + length - 4, L".fake");

    size_t size = 0;
    char *contents = contentsOf(control, &size);
    if (!contents)
        return 3;
    char *lineEnd = strchr(contents, '\n');
    if (!lineEnd)
        return 4;
    *lineEnd = '\0';
    const char *space = strchr(contents, ' ');
    if (!space)
        return 4;
    const int hangs = strncmp(contents, "hang ", 5) == 0;
    wchar_t *logPath = widened(space + 1);
    char *selfUtf8 = narrowed(self);
    FILE *log = logPath ? _wfopen(logPath, L"ab") : NULL;
    if (!log || !selfUtf8)
        return 5;
    fprintf(log, "%lu %s\n", (unsigned long)GetCurrentProcessId(), selfUtf8);
    fclose(log);

    if (hangs)
        Sleep(INFINITE);
    const char *output = lineEnd + 1;
    fwrite(output, 1, size - (size_t)(output - contents), stdout);
    fflush(stdout);
    return 0;
}
