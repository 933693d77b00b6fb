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
