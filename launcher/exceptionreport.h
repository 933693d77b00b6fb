#pragma once

#include <QString>

#include <jni.h>

// The JVM's own report of the pending exception, as ExceptionDescribe prints it: "Exception in
// thread "NAME" " and the exception's stack trace. Built in the VM, with the stack trace
// printed into a string instead of System.err. Clears the exception; empty when the VM could
// not build the report.
QString pendingExceptionReport(JNIEnv *env);

// Reports the pending exception and clears it. ExceptionDescribe writes straight to the
// process's standard error; when messages do not reach that, the report becomes a message.
void describePendingException(JNIEnv *env);
