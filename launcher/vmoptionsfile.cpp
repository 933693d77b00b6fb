/*
 * Turns the text of up to two options files into one list of JVM options. Each file is read whole
 * under a size limit, split into lines, checked line by line and then expanded, and its options
 * join the caller's list only once the whole text has parsed. Parsing itself prints nothing and
 * gets its variables through a callback; the file step supplies the process environment and
 * reports problems. The first unusable file ends the work.
 */
#include "vmoptionsfile.h"

#include "messages.h"
#include "platform.h"

#include <QStringDecoder>

namespace {

// A few lines of options; a file beyond this is not one, and reading it would slow every start.
constexpr qint64 largestVmOptionsFile = 1024 * 1024;

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy: the conversion to QString is what runs the decoder, so hasError() means
    // nothing until this otherwise unused text exists. Being stateless, the decoder counts a
    // sequence cut off at the end of the line as an error.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Replaces "$APPDIR" and "${NAME}" in one pass from the left, so that what they stand for is
// taken as it is, even when it holds "$APPDIR" or "${" itself. "$$APPDIR" is the text "$APPDIR",
// as in the stamped options.
VmOptionsProblem substitute(QByteArrayView line, QByteArrayView applicationDirectory,
                            const EnvironmentLookup &environment, QByteArray *option,
                            QByteArray *detail)
{
    static constexpr QByteArrayView appDir = "$APPDIR";
    static constexpr QByteArrayView escapedAppDir = "$$APPDIR";
    option->clear();
    qsizetype at = 0;
    while (at < line.size()) {
        const qsizetype dollar = line.indexOf('$', at);
        if (dollar < 0) {
            option->append(line.sliced(at));
            break;
        }
        option->append(line.sliced(at, dollar - at));
        const QByteArrayView rest = line.sliced(dollar);
        // "$$$APPDIR" matches neither form at its first "$", which is copied alone; the next two
        // then match here, giving "$$APPDIR". No word boundary is needed after the name:
        // "$APPDIRx" is the directory followed by "x".
        if (rest.startsWith(escapedAppDir)) {
            option->append(appDir);
            at = dollar + escapedAppDir.size();
        } else if (rest.startsWith(appDir)) {
            option->append(applicationDirectory);
            at = dollar + appDir.size();
        } else if (rest.startsWith("${")) {
            const qsizetype close = rest.indexOf('}');
            // Covers both a missing "}" (-1) and an empty name: "${}" has its brace at 2. For
            // "${A}" it is at 3, so the name is one byte long and reading resumes four bytes after
            // the "$".
            if (close <= 2)
                return VmOptionsProblem::MalformedVariable;
            const QByteArray name = rest.sliced(2, close - 2).toByteArray();
            const std::optional<QByteArray> value = environment(name);
            if (!value) {
                *detail = name;
                return VmOptionsProblem::UnsetVariable;
            }
            option->append(*value);
            at = dollar + close + 1;
        } else {
            option->append('$');
            at = dollar + 1;
        }
    }
    return VmOptionsProblem::None;
}

std::optional<QByteArray> processEnvironment(const QByteArray &name)
{
    // An empty result from qgetenv cannot tell an unset variable from an empty one, so this is
    // asked first. The name ends at its terminating zero, which holds because lines with a zero
    // byte are refused before substitution.
    if (!qEnvironmentVariableIsSet(name.constData()))
        return std::nullopt;
    return qgetenv(name.constData());
}

void reportUnusableFile(const QString &path, qsizetype line, const char *reason,
                        const QByteArray &detail = QByteArray())
{
    QString place = QDir::toNativeSeparators(path);
    if (line > 0)
        place += QStringLiteral(", line %1").arg(line);
    printMessage("Unable to use JVM options file %s\n", messageText(place));
    printMessage(reason, detail);
}

const char *problemText(VmOptionsProblem problem)
{
    // UnsetVariable is the one text with a %s, and the one problem for which substitute() fills
    // the detail.
    switch (problem) {
    case VmOptionsProblem::None:
        break;
    case VmOptionsProblem::LineTooLong:
        return "The line is longer than 32 KiB.\n";
    case VmOptionsProblem::InvalidUtf8:
        return "The line is not valid UTF-8.\n";
    case VmOptionsProblem::ZeroCharacter:
        return "The line holds a zero character.\n";
    case VmOptionsProblem::UnsetVariable:
        return "The environment variable %s is not set.\n";
    case VmOptionsProblem::MalformedVariable:
        return "A \"${\" is not followed by a variable name and \"}\".\n";
    }
    return "";
}

// Appends the file's options; false when it exists but cannot be used, which is reported.
bool appendFileOptions(const QString &path, QByteArrayView applicationDirectory,
                       QByteArrayList *options)
{
    const SmallFile file = readSmallFile(path, largestVmOptionsFile);
    switch (file.outcome) {
    case SmallFile::Missing:
        return true;
    case SmallFile::NotAFile:
        reportUnusableFile(path, 0, "It is not a file.\n");
        return false;
    case SmallFile::TooLarge:
        reportUnusableFile(path, 0, "It is larger than 1 MiB.\n");
        return false;
    case SmallFile::Unreadable:
        reportUnusableFile(path, 0, "It cannot be read: %s\n", messageText(file.reason));
        return false;
    case SmallFile::Read:
        break;
    }
    const VmOptionsText text = parseVmOptionsText(file.contents, applicationDirectory, processEnvironment);
    if (text.problem != VmOptionsProblem::None) {
        reportUnusableFile(path, text.line, problemText(text.problem), text.detail);
        return false;
    }
    // Reached only when every line was usable, so a refused file adds nothing to the list.
    options->append(text.options);
    return true;
}

} // namespace

VmOptionsText parseVmOptionsText(QByteArrayView text, QByteArrayView applicationDirectory,
                                 const EnvironmentLookup &environment)
{
    // Trimming would not remove the mark, and the first option would begin with its three bytes.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    VmOptionsText parsed;
    qsizetype start = 0;
    qsizetype lineNumber = 0;
    while (start < text.size()) {
        ++lineNumber;
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        // Done before the length check, so a line of exactly 32768 bytes passes with either line
        // ending.
        if (line.endsWith('\r'))
            line.chop(1);

        VmOptionsProblem problem = VmOptionsProblem::None;
        const QByteArrayView trimmed = line.trimmed();
        QByteArray option;
        // The limit applies to the line as written, surrounding white space included, not to the
        // option after substitution.
        if (line.size() > largestVmOptionsLine)
            problem = VmOptionsProblem::LineTooLong;
        else if (!isValidUtf8(line))
            problem = VmOptionsProblem::InvalidUtf8;
        else if (line.contains('\0'))
            problem = VmOptionsProblem::ZeroCharacter;
        else if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        else
            problem = substitute(trimmed, applicationDirectory, environment, &option, &parsed.detail);

        if (problem != VmOptionsProblem::None) {
            // Options from earlier lines are dropped too, so a caller never gets part of a file.
            parsed.options.clear();
            parsed.problem = problem;
            parsed.line = lineNumber;
            return parsed;
        }
        // A variable that is set but empty leaves nothing, and the JVM takes no empty option.
        if (!option.isEmpty())
            parsed.options.append(option);
    }
    return parsed;
}

std::optional<QByteArrayList> readVmOptionsFiles(const RuntimeParameters &parameters,
                                                 const QDir &launcherDirectory,
                                                 const QString &programName)
{
    QByteArrayList options;
    // An empty list here is success, unlike the nullopt returned for an unusable file.
    if (!parameters.userOptions || programName.isEmpty())
        return options;
    const QString fileName = programName + QStringLiteral(".vmoptions");
    const QByteArray applicationDirectory =
            QDir::toNativeSeparators(launcherDirectory.absolutePath()).toUtf8();
    if (!appendFileOptions(launcherDirectory.filePath(fileName), applicationDirectory, &options))
        return std::nullopt;
    const QString userDirectory = userSettingsDirectory();
    // For a program named "app" this is "app/app.vmoptions" in the user's directory. An empty
    // directory must be skipped, since QDir would take it as the current one.
    if (!userDirectory.isEmpty()
        && !appendFileOptions(QDir(userDirectory).filePath(programName + QLatin1Char('/') + fileName),
                              applicationDirectory, &options))
        return std::nullopt;
    return options;
}
