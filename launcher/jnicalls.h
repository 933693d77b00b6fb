#pragma once

#include <QString>

#include <jni.h>

#include <optional>

// The small steps of the launcher's own calls into the VM, for code that must go on, or fail
// with a message of its own, whatever a step throws.

// Whether the last call threw; the exception is cleared.
bool threw(JNIEnv *env);

// Whether the last call threw or returned null; an exception is cleared.
bool failed(JNIEnv *env, const void *result);

// A Java string's text; none when the VM cannot give it.
std::optional<QString> stringText(JNIEnv *env, jobject string);

// The feature version of the running VM, from java.specification.version: 8 for "1.8", 25 for
// "25"; 0 when the runtime does not say.
int runtimeFeatureVersion(JNIEnv *env);
