#pragma once

#include "runtimeparameters.h"
#include "vmcreation.h"

#include <jni.h>

// Calls the main class's main method with the program arguments; 0 when it returned without
// a pending exception, -1 after a reported failure. The VM stays up.
int callMainMethod(JNIEnv *env, const RuntimeParameters &parameters, const JvmLaunch &launch);

// Runs the main class, then tears down the VM, the option data and the JVM library in that
// order; returns the run's exit status.
int runMainClass(JNIEnv *env, const RuntimeParameters &parameters, JvmLaunch &launch);
