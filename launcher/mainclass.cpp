#include "mainclass.h"

int runMainClass(JNIEnv *, const RuntimeParameters &, JvmLaunch &launch)
{
    destroyJavaVm();
    releaseLaunchData(launch);
    releaseJvmLibrary();
    return -1;
}
