/* Prints, in UTF-8, the text of the message box whose title is the argument: the text of its
 * static controls that show text, one per line. Exits with 1 when no such box is open.
 *
 *   boxtext TITLE */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static BOOL CALLBACK printStaticText(HWND control, LPARAM unused)
{
    (void)unused;
    wchar_t className[16];
    if (!GetClassNameW(control, className, 16) || lstrcmpiW(className, L"Static") != 0)
        return TRUE;
    if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        return TRUE;
    /* GetWindowTextW does not ask a control of another process for its text; WM_GETTEXT does. */
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return TRUE;
    wchar_t *text = calloc(length + 1, sizeof(wchar_t));
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, length + 1, (LPARAM)text, SMTO_ABORTIFHUNG, 5000,
                        &copied);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, (int)copied, NULL, 0, NULL, NULL);
    char *utf8 = malloc((size_t)size + 1);
    WideCharToMultiByte(CP_UTF8, 0, text, (int)copied, utf8, size, NULL, NULL);
    fwrite(utf8, 1, (size_t)size, stdout);
    fputs("\n", stdout);
    free(utf8);
    free(text);
    return TRUE;
}

int wmain(int argc, wchar_t **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 2) {
        fputs("usage: boxtext TITLE\n", stderr);
        return 2;
    }
    /* "#32770" is the window class of dialog boxes, message boxes among them. */
    HWND box = FindWindowW(L"#32770", argv[1]);
    if (!box)
        return 1;
    EnumChildWindows(box, printStaticText, 0);
    fflush(stdout);
    return 0;
}
