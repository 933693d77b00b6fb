// The reading of a Windows image's import directory, which package does for a Windows
// launcher and for every file it takes for one of the DLLs it imports.

#include "executableimage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList names;
    QString error;
    const bool read = readImportedDlls(image, &names, &error);
    // One outcome or the other, and the reason only for a failure.
    if (read == !error.isEmpty() || (read && !isPeImage(image)) || (!read && !names.isEmpty()))
        std::abort();
    // Each name is one the image holds, ending with a zero byte, of a length a file name can have.
    for (const QString &name : std::as_const(names)) {
        if (name.isEmpty() || name.size() > 260 || !image.contains(name.toLatin1() + '\0'))
            std::abort();
    }
    return 0;
}
