// The reading of a jar's manifest by korvane-deploy package: whatever the main jar holds as
// META-INF/MANIFEST.MF, and the splash image it names, which package writes into the folder.

#include "jarmanifest.h"
#include "splashimage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray manifest(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<ManifestAttribute> attributes = mainSectionAttributes(manifest);
    for (const ManifestAttribute &attribute : attributes) {
        // A name is one token of the line before its colon; no line end survives the joining.
        if (attribute.name.isEmpty() || attribute.name.contains(QLatin1Char(':'))
            || attribute.name.contains(QLatin1Char(' ')) || attribute.value.contains(QLatin1Char('\n'))
            || attribute.value.contains(QLatin1Char('\r')))
            std::abort();
        if (manifestAttribute(attributes, QLatin1StringView(attribute.name.toLatin1())).isNull())
            std::abort();
    }
    for (const int featureVersion : { 0, 8, 17, 25 }) {
        const ManifestOptions options = manifestJvmOptions(attributes, featureVersion);
        if (!options.error.isEmpty() && !options.options.isEmpty())
            std::abort();
        for (const QString &option : options.options) {
            if (!option.startsWith(QLatin1String("--")) || option.contains(QLatin1Char(' ')))
                std::abort();
        }
        if (featureVersion == 8 && !options.options.isEmpty())
            std::abort();
    }
    const QString image = manifestAttribute(attributes, QLatin1StringView("SplashScreen-Image"));
    QString why;
    const QString entry = splashImageEntry(image, &why);
    // An entry accepted is a relative path that stays inside, of parts Windows takes too; the
    // variants found for it are beside it.
    if (!entry.isEmpty()) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        if (!why.isEmpty() || entry.startsWith(QLatin1Char('/')) || entry.contains(QLatin1Char('\\'))
            || entry.contains(QLatin1Char(':')) || parts.contains(QLatin1String("..")) || parts.contains(QString())
            || splashFileName(entry).isEmpty() || splashFileName(entry).contains(QLatin1Char('/')))
            std::abort();
        QStringList names;
        for (const ManifestAttribute &attribute : attributes)
            names.append(attribute.value);
        for (const QString &variant : scaledVariants(entry, names)) {
            if (variant.left(variant.lastIndexOf(QLatin1Char('/')) + 1) != entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1)
                || !splashFileName(variant).contains(QLatin1Char('@')))
                std::abort();
        }
    } else if (!image.trimmed().isEmpty() && why.isEmpty()) {
        std::abort();
    }
    return 0;
}
