/* The start of a -municode program, which Zig 0.11 does not build: its mingw-w64 runtime
 * calls main, and this main hands wmain the wide arguments and environment, which msvcrt
 * makes from the command line as mingw-w64's own Unicode start does. The wrappers link it
 * into every program linked with -municode. */
#include <wchar.h>

typedef struct {
    int newmode;
} StartupInfo;

__declspec(dllimport) int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***environment,
                                         int expandWildcards, StartupInfo *startupInfo);
int wmain(int argc, wchar_t **argv, wchar_t **environment);

int main(void)
{
    int argc = 0;
    wchar_t **argv = 0;
    wchar_t **environment = 0;
    StartupInfo startupInfo = { 0 };
    if (__wgetmainargs(&argc, &argv, &environment, 0, &startupInfo) < 0)
        return 255;
    return wmain(argc, argv, environment);
}
