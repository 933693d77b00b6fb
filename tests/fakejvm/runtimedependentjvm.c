/*
 * A JVM library that imports a DLL from its Java home's bin directory, as a Windows JVM imports
 * the C runtime that its home ships there. No JDK for Windows is on this machine to show it.
 * Only its loading matters: it hands out default init args and refuses to create a VM.
 */
#include <jni.h>

__declspec(dllimport) int jvmRuntimeVersion(void);

JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void *argument)
{
    (void)argument;
    return jvmRuntimeVersion() == 140 ? JNI_OK : JNI_ERR;
}

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM **vm, void **env, void *argument)
{
    (void)vm;
    (void)env;
    (void)argument;
    return JNI_ERR;
}
