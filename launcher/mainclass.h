#pragma once

#include "runtimeparameters.h"
#include "vmcreation.h"

#include <jni.h>

// Calls the main class's main method with the program arguments; 0 when it returned without
// a pending exception, -1 after a reported failure. The VM stays up: the driver destroys it.
int callMainMethod(JNIEnv *env, const RuntimeParameters &parameters, const JvmLaunch &launch);
