#include "vmcreation.h"

JavaVM *javaVmSlot = nullptr;

QStringList resolvePathList(const QStringList &elements, const QDir &)
{
    return elements;
}

JvmLaunch buildJvmOptions(const RuntimeParameters &, const QDir &, int, char **)
{
    return JvmLaunch();
}

JNIEnv *createVm(const JvmEntryPoints &, JvmLaunch &)
{
    return nullptr;
}

void destroyJavaVm()
{
    if (javaVmSlot)
        javaVmSlot->DestroyJavaVM();
    javaVmSlot = nullptr;
}

void releaseLaunchData(JvmLaunch &launch)
{
    launch = JvmLaunch();
}

jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments)
{
    return std::vfprintf(stream, format, arguments);
}
