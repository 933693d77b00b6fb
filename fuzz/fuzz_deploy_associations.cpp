// korvane-deploy's reader of --file-associations files on arbitrary bytes: an accepted file
// holds only values that go into the registry and a desktop entry as they are.

#include "fileassociations.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    FileAssociation association;
    QString error;
    if (!parseFileAssociation(contents, QStringLiteral("/fuzz/types.properties"), &association, &error)) {
        if (error.isEmpty() || error.contains(QLatin1Char('\n')))
            std::abort();
        return 0;
    }
    if (association.extensions.isEmpty() || association.mimeType.isEmpty())
        std::abort();
    for (const QString &extension : association.extensions) {
        if (extension.contains(QLatin1Char('.')) || extension.contains(QLatin1Char('\\')) || extension.contains(QLatin1Char('/')))
            std::abort();
    }
    if (association.description.contains(QLatin1Char('\n')) || association.mimeType.contains(QLatin1Char('\\')))
        std::abort();
    return 0;
}
