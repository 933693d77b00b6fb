/*
 * A stand-in for the Java home's splash library, for what no Java here can show: the calls the
 * launcher makes into it on Windows, where there is no Windows JDK, and where they fall among
 * the JVM's calls. Every call is logged to the file FAKEJVM_LOG, as the test-double JVM logs
 * its own, with whether the JVM library was loaded already: the real splash library needs it.
 * FAKESPLASH_SCALE, a number, stands for a display of that scale: the scaled variant it names
 * for NAME.EXT is NAME@<scale>x.EXT. Built with FAKESPLASH_INCOMPLETE, it lacks SplashLoadFile.
 */
#define _GNU_SOURCE
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define FAKESPLASH_EXPORT __declspec(dllexport)
#else
#include <link.h>
#define FAKESPLASH_EXPORT __attribute__((visibility("default")))
#endif

enum { MaximumPostfixLength = 16 };

#include "eventlog.h"

#ifdef _WIN32
static int jvmLibraryLoaded(void)
{
    return GetModuleHandleA("jvm.dll") != NULL;
}
#else
static int isJvmLibrary(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    (void)data;
    const char *name = strrchr(info->dlpi_name, '/');
    return name && strcmp(name, "/libjvm.so") == 0;
}

static int jvmLibraryLoaded(void)
{
    return dl_iterate_phdr(isJvmLibrary, NULL);
}
#endif

static const char *orNull(const char *text)
{
    return text ? text : "null";
}

FAKESPLASH_EXPORT void SplashInit(void)
{
    logEvent("SplashInit, JVM library %s\n", jvmLibraryLoaded() ? "loaded" : "not loaded");
}

#ifndef FAKESPLASH_INCOMPLETE
FAKESPLASH_EXPORT int SplashLoadFile(const char *fileName)
{
    logEvent("SplashLoadFile %s\n", fileName);
    return 1;
}
#endif

FAKESPLASH_EXPORT void SplashSetFileJarName(const char *fileName, const char *jarName)
{
    logEvent("SplashSetFileJarName %s %s\n", orNull(fileName), orNull(jarName));
}

FAKESPLASH_EXPORT int SplashGetScaledImgNameMaxPstfixLen(const char *fileName)
{
    logEvent("SplashGetScaledImgNameMaxPstfixLen %s\n", fileName);
    return MaximumPostfixLength;
}

FAKESPLASH_EXPORT unsigned char SplashGetScaledImageName(const char *jarName, const char *fileName,
                                                         float *scaleFactor, char *scaledName,
                                                         size_t scaledNameSize)
{
    const char *scale = getenv("FAKESPLASH_SCALE");
    logEvent("SplashGetScaledImageName %s %s, %s\n", orNull(jarName), fileName,
             scaledNameSize > strlen(fileName) + MaximumPostfixLength ? "room for the name" : "no room");
    if (!scale)
        return 0;
    const char *extension = strrchr(fileName, '.');
    const int stemLength = extension ? (int)(extension - fileName) : (int)strlen(fileName);
    snprintf(scaledName, scaledNameSize, "%.*s@%sx%s", stemLength, fileName, scale,
             extension ? extension : "");
    *scaleFactor = (float)atof(scale);
    return 1;
}

FAKESPLASH_EXPORT void SplashSetScaleFactor(float scaleFactor)
{
    logEvent("SplashSetScaleFactor %g\n", scaleFactor);
}
