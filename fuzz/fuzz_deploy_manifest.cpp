// The reading of a jar's manifest by korvane-deploy package: whatever the main jar holds as
// META-INF/MANIFEST.MF.

#include "jarmanifest.h"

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
    return 0;
}
