// The reading of a JVM options file: whatever text a user or an installer put there.

#include "vmoptionsfile.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

std::optional<QByteArray> fuzzEnvironment(const QByteArray &name)
{
    if (name == "A")
        return QByteArray("alpha");
    if (name == "EMPTY")
        return QByteArray();
    if (name == "SELF")
        return QByteArray("${A}$APPDIR");
    return std::nullopt;
}

VmOptionsText parse(QByteArrayView text)
{
    return parseVmOptionsText(text, "C:\\Program Files\\App", fuzzEnvironment);
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool sameOutcome(const VmOptionsText &a, const VmOptionsText &b)
{
    return a.options == b.options && a.problem == b.problem && a.line == b.line && a.detail == b.detail;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const VmOptionsText parsed = parse(text);
    if (parsed.problem != VmOptionsProblem::None) {
        // Never half a file, and always a line to name.
        if (!parsed.options.isEmpty() || parsed.line < 1 || parsed.line > text.count('\n') + 1)
            std::abort();
    } else {
        if (parsed.line != 0 || !parsed.detail.isEmpty())
            std::abort();
        // What the JVM gets: whole UTF-8 options, none empty, none holding a zero.
        for (const QByteArray &option : parsed.options) {
            if (option.isEmpty() || option.contains('\0') || option.contains('\n')
                || !isValidUtf8(option))
                std::abort();
        }
    }
    // A byte order mark in front changes nothing.
    if (!text.startsWith("\xEF\xBB\xBF") && !sameOutcome(parse("\xEF\xBB\xBF" + text), parsed))
        std::abort();
    // Nor do CR LF line ends, where a line's length stays what it was.
    if (!text.contains('\r') && parsed.problem != VmOptionsProblem::LineTooLong) {
        QByteArray crlf = text;
        if (!sameOutcome(parse(crlf.replace("\n", "\r\n")), parsed))
            std::abort();
    }
    return 0;
}
