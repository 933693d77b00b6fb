/*
 * A JVM library that lacks one of the two invocation entry points, which no real JVM does:
 * the launcher must refuse it without calling the entry point it has. FAKEJVM_LOG as for the
 * fake JVM.
 */
#include <jni.h>

#include <stdio.h>
#include <stdlib.h>

static void logEvent(const char *event)
{
    const char *path = getenv("FAKEJVM_LOG");
    FILE *log = path ? fopen(path, "ab") : NULL;
    if (!log)
        return;
    fputs(event, log);
    fclose(log);
}

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM **vm, void **env, void *argument)
{
    (void)vm;
    (void)env;
    (void)argument;
    logEvent("CreateJavaVM\n");
    return JNI_ERR;
}

#include "unloadlog.h"
