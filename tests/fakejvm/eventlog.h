/*
 * The log of the test doubles: each call they stand for appends a line to the file that
 * FAKEJVM_LOG names, which only the tests set.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static void logEvent(const char *format, ...)
{
    const char *path = getenv("FAKEJVM_LOG");
    if (!path)
        return;
    FILE *log = fopen(path, "ab");
    if (!log)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fclose(log);
}
