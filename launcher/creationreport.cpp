#include "creationreport.h"

#include "messages.h"
#include "platform.h"

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <cstdio>
#include <mutex>

// The JVM may report from any of its threads.
static std::mutex reportMutex;
static std::atomic<bool> creating = false;
static std::function<void()> creationFailure;
// Where standard error reaches nobody, the JVM's report waits here for the failure it belongs
// to; that of a creation that succeeds (a warning, say) is seen by nobody, as before.
static QByteArray heldReport;
static bool headlineSeen = false;
static bool failureReported = false;

void beginCreationReport(const std::function<void()> &reportFailure)
{
    const std::lock_guard lock(reportMutex);
    creationFailure = reportFailure;
    heldReport.clear();
    headlineSeen = false;
    failureReported = false;
    creating = true;
}

static void deliverHeldReport()
{
    if (!heldReport.isEmpty())
        deliverMessage(heldReport);
    heldReport.clear();
}

bool endCreationReport(bool created)
{
    const std::lock_guard lock(reportMutex);
    creating = false;
    if (!created && !failureReported)
        deliverHeldReport();
    heldReport.clear();
    creationFailure = nullptr;
    return failureReported;
}

static QByteArray formattedText(const char *format, va_list arguments)
{
    va_list counting;
    va_copy(counting, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (size <= 0)
        return QByteArray();
    QByteArray text(size, Qt::Uninitialized);
    va_list writing;
    va_copy(writing, arguments);
    std::vsnprintf(text.data(), std::size_t(size) + 1, format, writing);
    va_end(writing);
    return text;
}

bool takeCreationOutput(std::FILE *stream, const char *format, va_list arguments, jint &written)
{
    if (!creating || !isJvmStandardStream(stream))
        return false;
    const std::lock_guard lock(reportMutex);
    if (!creating)
        return false;
    static constexpr QByteArrayView headline = "Error occurred during initialization of VM";
    const QByteArray text = formattedText(format, arguments);
    written = jint(text.size());
    if (messagesReachStandardError())
        deliverMessage(text);
    else if (!failureReported)
        heldReport += text;
    if (failureReported)
        return true;
    // The headline ends in a newline of its own; the report's closing one comes after it.
    if (text.startsWith(headline)) {
        headlineSeen = true;
    } else if (headlineSeen && text.endsWith('\n')) {
        deliverHeldReport();
        creationFailure();
        showHeldMessages();
        failureReported = true;
    }
    return true;
}
