#pragma once

#include "runtimeparameters.h"
#include "vmcreation.h"

#include <jni.h>

// Runs the main class and tears the VM, the option data and the JVM library down;
// returns the run's exit status.
int runMainClass(JNIEnv *env, const RuntimeParameters &parameters, JvmLaunch &launch);
