// The search for the record that ends a zip file, which package makes in a jar that jdeps
// cannot read, to name it.

#include "jarfiles.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray tail(reinterpret_cast<const char *>(data), qsizetype(qMin<size_t>(size, largestZipEndRecord)));
    const qsizetype at = zipEndRecordOffset(tail);
    if (at < -1)
        std::abort();
    // A record found starts with the signature, and its comment ends the bytes exactly.
    if (at >= 0
        && (!tail.mid(at).startsWith(QByteArray("PK\x05\x06", 4))
            || at + 22 + qFromLittleEndian<quint16>(tail.constData() + at + 20) != tail.size()))
        std::abort();
    return 0;
}
