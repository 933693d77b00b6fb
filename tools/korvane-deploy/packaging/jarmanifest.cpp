/*
 * Reads the main section of a jar's manifest and turns the attributes that affect the JVM into
 * command-line options. mainSectionAttributes yields the name and value pairs in file order,
 * manifestAttribute looks one up, and manifestJvmOptions builds options from those lookups,
 * depending on the Java version.
 */
#include "jarmanifest.h"

#include <QRegularExpression>

// The first empty line ends the section, so attributes of later sections are not seen.
QList<ManifestAttribute> mainSectionAttributes(const QByteArray &manifest)
{
    // "\r\n" must come first: split as two line ends, it would leave an empty line and end the
    // section early.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression attributeName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    QList<ManifestAttribute> attributes;
    bool continues = false;   // whether a continuation line may follow
    for (const QString &line : QString::fromUtf8(manifest).split(lineEnd)) {
        if (line.isEmpty())
            break;
        // Only the one leading space goes: "Add-Opens: java.base/ja" and " va.lang" join to
        // "java.base/java.lang". After a dropped line the continuation is dropped too, which also
        // keeps last() off an empty list.
        if (line.startsWith(QLatin1Char(' '))) {
            if (continues)
                attributes.last().value += line.mid(1);
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        continues = colon > 0 && attributeName.match(line.left(colon)).hasMatch();
        if (continues)
            attributes.append({ line.left(colon), line.mid(colon + 2) });
    }
    return attributes;
}

// Searched from the end, so the last of several equal names wins. A missing attribute gives a null
// string, which callers tell apart from a value.
QString manifestAttribute(const QList<ManifestAttribute> &attributes, QLatin1StringView name)
{
    for (auto attribute = attributes.crbegin(); attribute != attributes.crend(); ++attribute) {
        if (attribute->name.compare(name, Qt::CaseInsensitive) == 0)
            return attribute->value;
    }
    return QString();
}

// "m/p m/q" as the options "--add-opens=m/p=ALL-UNNAMED", ...; false for an entry that is not
// MODULE/PACKAGE.
static bool appendPackageOptions(const QString &value, const QString &option, QStringList *options)
{
    // Takes "java.base/java.lang", but neither "java.base" nor "a/b/c".
    static const QRegularExpression packageOfModule(QStringLiteral("^[^/\\s]+/[^/\\s]+$"));
    for (const QString &entry : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!packageOfModule.match(entry).hasMatch())
            return false;
        options->append(QStringLiteral("%1=%2=ALL-UNNAMED").arg(option, entry));
    }
    return true;
}

// Version 17 gets the --add-opens and --add-exports options but skips Enable-Native-Access; 0
// passes the first check and not the second.
ManifestOptions manifestJvmOptions(const QList<ManifestAttribute> &attributes, int featureVersion)
{
    ManifestOptions result;
    if (featureVersion == 0 || featureVersion >= 9) {
        for (const auto &[attribute, option] : { std::pair{ QLatin1StringView("Add-Opens"), QStringLiteral("--add-opens") },
                                                 std::pair{ QLatin1StringView("Add-Exports"), QStringLiteral("--add-exports") } }) {
            const QString value = manifestAttribute(attributes, attribute);
            // A missing attribute has no entries and passes. A bad entry may follow good ones
            // already appended, hence the clearing below.
            if (!appendPackageOptions(value, option, &result.options)) {
                result.error = QStringLiteral("its %1 \"%2\" is not a list of MODULE/PACKAGE").arg(attribute, value.trimmed());
                result.options.clear();
                return result;
            }
        }
    }
    const QString nativeAccess = manifestAttribute(attributes, QLatin1StringView("Enable-Native-Access")).trimmed();
    if (featureVersion >= 22 && !nativeAccess.isNull()) {
        if (nativeAccess != QLatin1String("ALL-UNNAMED")) {
            result.error = QStringLiteral("its Enable-Native-Access \"%1\" is not ALL-UNNAMED").arg(nativeAccess);
            result.options.clear();
            return result;
        }
        result.options.append(QStringLiteral("--enable-native-access=ALL-UNNAMED"));
    }
    // Noted whatever the version, without failing the result.
    if (!manifestAttribute(attributes, QLatin1StringView("Launcher-Agent-Class")).isNull())
        result.unsupported.append(QStringLiteral("Launcher-Agent-Class"));
    return result;
}
