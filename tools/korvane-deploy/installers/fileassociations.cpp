/*
 * Turns a properties file into one FileAssociation, or into one line that says what is wrong with
 * it. The text goes through three stages: readProperties joins continued lines into logical ones,
 * splitProperty and unescape cut each into key and value, and whyNotValue checks the value by its
 * key and stores it. A Property keeps the number of the line it starts on, so that a later stage
 * can still name it. On failure the association may be half filled, and the caller must not use
 * it.
 */
#include "fileassociations.h"

#include "deployfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

struct Property
{
    QString key;
    QString value;
    int line = 0;     // where it starts, from 1
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f');
}

qsizetype firstNonBlank(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    return at;
}

// A line goes on in the next when it ends in an odd number of backslashes.
bool continues(const QString &line)
{
    qsizetype backslashes = 0;
    for (qsizetype at = line.size() - 1; at >= 0 && line.at(at) == QLatin1Char('\\'); --at)
        ++backslashes;
    return backslashes % 2 == 1;
}

// Java's escapes: \t, \n, \r, \f, \uXXXX, and a backslash before any other character stands
// for that character.
bool unescape(const QString &text, QString *result)
{
    result->clear();
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c != QLatin1Char('\\') || at + 1 == text.size()) {
            result->append(c);
            continue;
        }
        const QChar escaped = text.at(++at);
        if (escaped == QLatin1Char('u')) {
            // Near the end of the text mid() returns fewer than four characters, which the pattern
            // refuses, so a short escape fails and is not read in part.
            const QString digits = text.mid(at + 1, 4);
            static const QRegularExpression fourHexDigits(QStringLiteral("^[0-9A-Fa-f]{4}$"));
            if (!fourHexDigits.match(digits).hasMatch())
                return false;
            result->append(QChar(digits.toUShort(nullptr, 16)));
            at += 4;
        } else if (escaped == QLatin1Char('t')) {
            result->append(QLatin1Char('\t'));
        } else if (escaped == QLatin1Char('n')) {
            result->append(QLatin1Char('\n'));
        } else if (escaped == QLatin1Char('r')) {
            result->append(QLatin1Char('\r'));
        } else if (escaped == QLatin1Char('f')) {
            result->append(QLatin1Char('\f'));
        } else {
            result->append(escaped);
        }
    }
    return true;
}

// The key ends at the first '=', ':' or blank that no backslash escapes; the value follows
// the blanks, one '=' or ':' and the blanks after that.
bool splitProperty(const QString &logical, Property *property)
{
    qsizetype at = 0;
    while (at < logical.size()) {
        const QChar c = logical.at(at);
        if (c == QLatin1Char('\\')) {
            // The backslash and what it escapes are passed as a pair, so \= or \: stays in the
            // key. readProperties has cut off a lone backslash at the end of the logical line, so
            // this step does not go past the end.
            at += 2;
            continue;
        }
        if (c == QLatin1Char('=') || c == QLatin1Char(':') || isBlank(c))
            break;
        ++at;
    }
    const QString key = logical.left(at);
    while (at < logical.size() && isBlank(logical.at(at)))
        ++at;
    // One separator at most is taken: "a = b" gives a and b, "a==b" gives a and "=b", and a lone
    // key gives an empty value.
    if (at < logical.size() && (logical.at(at) == QLatin1Char('=') || logical.at(at) == QLatin1Char(':')))
        ++at;
    while (at < logical.size() && isBlank(logical.at(at)))
        ++at;
    // Escapes are resolved only after the split; done earlier, an escaped '=' would look like the
    // separator. Blanks at the value's end are kept here, and whyNotValue drops them.
    return unescape(key, &property->key) && unescape(logical.mid(at), &property->value);
}

bool readProperties(const QString &text, QList<Property> *properties, int *badLine)
{
    // \r\n stands first so that it counts as one line end; as two it would double the line numbers
    // in messages.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineEnd);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        const qsizetype start = firstNonBlank(line);
        // Comments are known only here, at the start of a logical line: a # that begins a
        // continued line is part of the value.
        if (start == line.size() || line.at(start) == QLatin1Char('#') || line.at(start) == QLatin1Char('!'))
            continue;
        Property property;
        property.line = int(index + 1);
        QString logical = line.mid(start);
        // The backslash goes, and so do the next line's leading blanks: "extension=hel" with a
        // backslash after it, then "   lo", gives "extension=hello".
        while (continues(logical)) {
            logical.chop(1);
            // The file's last line may end in a backslash too. index is then past the end, and the
            // outer loop stops.
            if (++index == lines.size())
                break;
            logical += lines.at(index).mid(firstNonBlank(lines.at(index)));
        }
        if (!splitProperty(logical, &property)) {
            *badLine = property.line;
            return false;
        }
        properties->append(property);
    }
    return true;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
            || c.category() == QChar::Other_Surrogate)
            return true;
    }
    return false;
}

// A text of the file as a message shows it: on one line, whatever it holds, and short.
QString shown(const QString &text)
{
    constexpr qsizetype longestShown = 80;
    if (text.size() > longestShown)
        return shown(text.left(longestShown)) + QStringLiteral("...");
    QString line;
    for (const QChar c : text)
        line += hasControlCharacter(QString(c)) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
    return line;
}

// What is wrong with a property's value, or an empty text when nothing is. The values go into
// registry keys (".hello", "MIME\\Database\\Content Type\\application/x-hello") and desktop
// entries as they are, so they hold only what those take.
QString whyNotValue(const Property &property, const QString &directory, FileAssociation *association)
{
    static const QRegularExpression extension(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_+-]{0,31}$"));
    static const QRegularExpression mimeType(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*$"));
    if (property.key == QLatin1String("extension")) {
        // A run of white space parts two extensions and gives no empty one between them: "hello
        // hlo" gives hello and hlo.
        association->extensions = property.value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (association->extensions.isEmpty())
            return QStringLiteral("the extension is empty");
        for (const QString &each : std::as_const(association->extensions)) {
            if (!extension.match(each).hasMatch())
                return QStringLiteral("the extension \"%1\" is not one: up to 32 letters, digits, '_', '+' or '-', without the dot").arg(shown(each));
        }
    } else if (property.key == QLatin1String("mime-type")) {
        association->mimeType = property.value.trimmed();
        if (!mimeType.match(association->mimeType).hasMatch() || association->mimeType.size() > 255)
            return QStringLiteral("the mime-type \"%1\" is no MIME type such as application/x-hello").arg(shown(property.value));
    } else if (property.key == QLatin1String("description")) {
        association->description = property.value.trimmed();
        if (hasControlCharacter(association->description) || association->description.size() > 255)
            return QStringLiteral("the description is not one line of at most 255 characters");
    } else if (property.key == QLatin1String("icon")) {
        const QString icon = property.value.trimmed();
        if (icon.isEmpty() || hasControlCharacter(icon) || !icon.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
            return QStringLiteral("the icon \"%1\" is no .ico file's path").arg(shown(property.value));
        // A path that is already absolute keeps its place; "../hello.ico" named in
        // /app/types/a.properties becomes /app/hello.ico. Whether the file exists is left to
        // packageInstaller.
        association->icon = QDir::cleanPath(QDir(directory).absoluteFilePath(icon));
    } else {
        return QStringLiteral("the key \"%1\" is none of extension, mime-type, description and icon").arg(shown(property.key));
    }
    return QString();
}

} // namespace

bool parseFileAssociation(const QByteArray &contents, const QString &path, FileAssociation *association,
                          QString *error)
{
    *association = FileAssociation();
    // Stateless makes a sequence cut off at the end of the file an error, where a decoder with
    // state would wait for more. The decoding happens when the result becomes a QString, so
    // hasError() must be asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(contents);
    if (utf8.hasError()) {
        *error = QStringLiteral("the file associations %1 are not UTF-8 text").arg(path);
        return false;
    }
    QList<Property> properties;
    int badLine = 0;
    if (!readProperties(text, &properties, &badLine)) {
        *error = QStringLiteral("the file associations %1, line %2: a \\u escape without four hexadecimal digits").arg(path).arg(badLine);
        return false;
    }
    QStringList seen;
    const QString directory = QFileInfo(path).absolutePath();
    for (const Property &property : std::as_const(properties)) {
        if (property.key.startsWith(QLatin1String("mac.")))
            continue;
        // The duplicate test comes first: whyNotValue would overwrite the value taken from the
        // earlier line.
        QString why = seen.contains(property.key) ? QStringLiteral("\"%1\" is given twice").arg(shown(property.key))
                                                  : whyNotValue(property, directory, association);
        if (!why.isEmpty()) {
            *error = QStringLiteral("the file associations %1, line %2: %3").arg(path).arg(property.line).arg(why);
            return false;
        }
        seen.append(property.key);
    }
    // A key is in seen only after its value passed, so finding it here is enough.
    for (const char *required : {"extension", "mime-type"}) {
        if (!seen.contains(QLatin1String(required))) {
            *error = QStringLiteral("the file associations %1 give no %2").arg(path, QLatin1String(required));
            return false;
        }
    }
    return true;
}

bool readFileAssociation(const QString &path, FileAssociation *association, QString *error)
{
    // A few lines; what is far larger is no such file, and reading it would take long.
    constexpr qint64 largestFileSize = qint64(64) << 10;
    if (QFileInfo(path).isFile() && QFileInfo(path).size() > largestFileSize) {
        *error = QStringLiteral("the file associations %1 hold %2 bytes, over the limit of %3")
                         .arg(path).arg(QFileInfo(path).size()).arg(largestFileSize);
        return false;
    }
    QByteArray contents;
    return readWholeFile(path, &contents, error) && parseFileAssociation(contents, path, association, error);
}
