/*
 * The machine-dependent JNI types for Windows, as a JDK for Windows declares them.
 *
 * jni.h includes "jni_md.h" from the include path. A cross build from Linux only has the Linux
 * JDK's, which declares no DLL export or import and no calling convention, and a jint of type
 * int where a JDK for Windows has long. Windows builds put this directory in its place; the
 * include guard is the JDK's own, so whichever jni_md.h comes first is the only one read.
 */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#ifndef JNIEXPORT
#define JNIEXPORT __declspec(dllexport)
#endif
#define JNIIMPORT __declspec(dllimport)
/* Only 32-bit x86 has a separate stdcall convention; x64 and ARM64 compilers ignore it. */
#define JNICALL __stdcall

/* Windows is LLP64: long is 32 bits wide on every Windows target. */
typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif /* !_JAVASOFT_JNI_MD_H_ */
