#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <functional>

// What the JVM reports while JNI_CreateJavaVM runs. A JVM that fails during its initialization
// ends the process itself, with status 1, from inside that call: it reports "Error occurred
// during initialization of VM", the reason and a newline through the formatted-output hook,
// on its standard output, and then no exit hook and no atexit handler runs. So while the VM is
// being created, the hook hands what the JVM reports to the launcher's messages (standard
// error, or held for the message box) instead of the stream it is given, and once such a
// report is complete, with its closing newline, the launcher's own failure follows at once
// and a message box is shown, before the JVM ends the process.

// From here on the hook's output is the creation's report; reportFailure prints the launcher's
// message of a failed creation.
void beginCreationReport(const std::function<void()> &reportFailure);

// Ends the creation's report. For a creation that failed, what the JVM reported and held for
// the box goes to the messages now. True when the failure was reported already, with the
// JVM's report.
bool endCreationReport(bool created);

// For the hook: false when no VM is being created, or the stream is none of the JVM's standard
// ones (a log file of -Xlog, say); otherwise the formatted text is taken and `written` set to
// its length.
bool takeCreationOutput(std::FILE *stream, const char *format, va_list arguments, jint &written);
