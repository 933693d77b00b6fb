#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

// A jar's META-INF/MANIFEST.MF, as the JDK reads it: lines of "Name: value", each at most 72
// bytes, a longer value going on in lines that begin with one space; the main section ends at
// the first empty line. Only the main section is read here.

struct ManifestAttribute
{
    QString name;    // as written; names are compared without regard to case
    QString value;   // without the space after the colon, continuation lines joined
};

// In the order written; a line that is no attribute is passed over, as the JDK's java -jar
// would refuse the jar for it anyway.
QList<ManifestAttribute> mainSectionAttributes(const QByteArray &manifest);

// The value of the last attribute of that name, as the JDK takes it; null when there is none.
QString manifestAttribute(const QList<ManifestAttribute> &attributes, QLatin1StringView name);

// What the main section asks of java -jar, as JVM options for the runtime of that feature
// version (0: not known): --add-opens and --add-exports for Add-Opens and Add-Exports (Java 9
// and later), --enable-native-access=ALL-UNNAMED for Enable-Native-Access (Java 22 and later).
// An attribute that has no option (Launcher-Agent-Class) is named in *unsupported.
struct ManifestOptions
{
    QStringList options;
    QStringList unsupported;
    QString error;   // a value java -jar refuses; then no options
};
ManifestOptions manifestJvmOptions(const QList<ManifestAttribute> &attributes, int featureVersion);
