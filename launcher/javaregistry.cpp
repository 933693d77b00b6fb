/*
 * Finds Java homes recorded in the Windows registry, in two separate ways. registryJava walks the
 * JavaSoft keys and stops at the first home that meets the minimum version, while vendorJavas
 * collects the homes of a whole table of keys and sorts them. Both read values through
 * registryHome, so an empty home means "nothing usable here" and the walk goes on. Neither tests
 * that a home exists on disk; acceptsRegistryResult does that for a path it is given.
 */
#include "javaregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QLatin1String>

#include <algorithm>

// The root is the outer loop: every product key of the machine comes before the user's.
static const char *const registryRoots[] = { "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" };
// Tried in this order below each root, and the first key that yields a home wins, so reordering
// changes which Java is chosen.
static const char *const registryProductKeys[] = { "Java Runtime Environment", "JRE",
                                                   "Java Development Kit", "JDK" };

// The keys that the OpenJDK vendors' installers write, below each root: a subkey per version or
// name, and below it (through `below`, when there is one) the value naming the home.
struct VendorKey
{
    const char *key;
    // Null when the value lies directly in the subkey.
    const char *below;
    const char *value;
};
static const VendorKey vendorKeys[] = {
    { "SOFTWARE\\Eclipse Adoptium\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Adoptium\\JDK", "openj9\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Adoptium\\JRE", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Adoptium\\JRE", "openj9\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JDK", "openj9\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JRE", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\AdoptOpenJDK\\JRE", "openj9\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Foundation\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Eclipse Foundation\\JDK", "openj9\\MSI", "Path" },
    { "SOFTWARE\\Microsoft\\JDK", "hotspot\\MSI", "Path" },
    { "SOFTWARE\\Azul Systems\\Zulu", nullptr, "InstallationPath" },
    { "SOFTWARE\\BellSoft\\Liberica", nullptr, "InstallationPath" },
};

QString pathInValue(const QString &value)
{
    QString path = value.trimmed();
    // The separator stands outside the quotes, so it has to go first or the closing quote would
    // not be the last character. Only one is removed.
    if (path.endsWith(QDir::listSeparator()))
        path = path.chopped(1).trimmed();
    // The size test keeps a lone quote, which is both first and last character, from giving a
    // negative length.
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.sliced(1, path.size() - 2);
    return path;
}

// An absolute path only: a relative one would name a place below wherever the user stands.
static QString registryHome(const RegistryReader &registry, const QString &keyPath,
                            const QString &subkey, const QString &name)
{
    const QString home = pathInValue(registry.value(keyPath, subkey, name));
    return isAbsoluteSearchPath(home) ? home : QString();
}

FoundJava registryJava(const RegistryReader &registry, qint64 minimumVersion,
                       QList<FoundJava> *older)
{
    const QString javaHomeValue = QStringLiteral("JavaHome");
    const QString currentVersionValue = QStringLiteral("CurrentVersion");
    // Plain decimal: a minimum of 8 looks for the subkey "8", and one named "1.8" is reached only
    // through CurrentVersion.
    const QString versionSubkey = QString::number(minimumVersion, 10);
    for (const char *root : registryRoots) {
        for (const char *product : registryProductKeys) {
            const QString keyPath = QStringLiteral("%1\\Software\\JavaSoft\\%2")
                                            .arg(QLatin1String(root), QLatin1String(product));
            FoundJava java{ registryHome(registry, keyPath, versionSubkey, javaHomeValue),
                            minimumVersion, {} };
            // CurrentVersion is a value of the product key itself, hence the empty subkey when it
            // is read.
            if (java.home.isEmpty() && registry.contains(keyPath, currentVersionValue)) {
                // An installer of an older Java may have left its version current: a JRE 8
                // must not stand for the 17 that the application asked for.
                const QString currentVersion =
                        registry.value(keyPath, QString(), currentVersionValue);
                const FoundJava current{
                    registryHome(registry, keyPath, currentVersion, javaHomeValue),
                    javaVersionNumber(currentVersion), {}
                };
                // With a minimum of 17, a CurrentVersion of "1.8" counts as 8 and its home goes to
                // `older`. The test against 0 rejects an unreadable version even when the minimum
                // is negative. A fitting version without a home leaves java.home empty, so the
                // next key is tried.
                if (current.version >= 0 && current.version >= minimumVersion)
                    java = current;
                else if (older && !current.home.isEmpty())
                    older->append(current);
            }
            if (!java.home.isEmpty())
                return java;
        }
    }
    return FoundJava();
}

bool acceptsRegistryResult(const QString &registryResult)
{
    // QDir takes an empty path for the current directory, which would pass the existence test.
    if (registryResult.isEmpty())
        return false;
    const QDir home(registryResult);
    if (!home.exists())
        return false;
    const QStringList launcherPaths = javaHomeLauncherPaths();
    for (const QString &launcherPath : launcherPaths) {
        if (QFileInfo::exists(home.absoluteFilePath(launcherPath)))
            return true;
    }
    return false;
}

// The version in a vendor's subkey name: its first number, "17.0.2.8" and "zulu-21" alike.
static qint64 vendorKeyVersion(const QString &name)
{
    // For "zulu-21" the index is 5 and "21" is read. Without a digit the index equals the size,
    // the slice is empty and the version is -1.
    const qsizetype digit = std::find_if(name.cbegin(), name.cend(),
                                         [](QChar c) { return c >= u'0' && c <= u'9'; })
            - name.cbegin();
    return javaVersionNumber(name.sliced(digit));
}

QList<FoundJava> vendorJavas(const RegistryReader &registry)
{
    QList<FoundJava> javas;
    for (const char *root : registryRoots) {
        for (const VendorKey &vendor : vendorKeys) {
            const QString keyPath = QLatin1String(root) + u'\\' + QLatin1String(vendor.key);
            const QStringList subkeys = registry.subkeys(keyPath);
            for (const QString &subkey : subkeys) {
                const QString below =
                        vendor.below ? subkey + u'\\' + QLatin1String(vendor.below) : subkey;
                FoundJava java{ registryHome(registry, keyPath, below, QLatin1String(vendor.value)),
                                vendorKeyVersion(subkey), {} };
                if (java.home.isEmpty())
                    continue;
                // The release file is read only when the subkey's name gives no number.
                if (java.version < 0) {
                    java.version = releaseFileVersion(QDir(java.home));
                }
                if (java.version >= 0)
                    javas.append(java);
            }
        }
    }
    // Stability keeps the order of the walk among equal versions, machine before user. A home
    // recorded under two keys stays in the list twice.
    std::stable_sort(javas.begin(), javas.end(),
                     [](const FoundJava &a, const FoundJava &b) { return a.version > b.version; });
    return javas;
}
