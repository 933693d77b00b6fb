// korvane-deploy's readers of a Windows program's parts, on arbitrary bytes: the .ico file that
// --icon names, and the PE headers that stamp reads (whether an image is one, whether it
// carries a signature, where its symbol tables went once the resource updater moved what
// follows its sections). Whatever the bytes, the readers stay within them, and an icon they
// accept makes resources that agree with one another.

#include "executableimage.h"
#include "programresources.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

// n images as RT_ICON 1 to n, then their group: its header counts n, and its entry for image i
// records that image's size and names RT_ICON i.
void checkIconResources(const QList<ProgramResource> &resources)
{
    if (resources.size() < 2 || resources.last().type != GroupIconResourceType)
        std::abort();
    const qsizetype count = resources.size() - 1;
    const QByteArray &group = resources.last().data;
    if (group.size() != 6 + 14 * count || qFromLittleEndian<quint16>(group.constData() + 4) != count)
        std::abort();
    for (qsizetype index = 0; index < count; ++index) {
        const ProgramResource &image = resources.at(index);
        const char *entry = group.constData() + 6 + 14 * index;
        if (image.type != IconResourceType || image.id != index + 1 || image.data.isEmpty()
            || qFromLittleEndian<quint32>(entry + 8) != quint32(image.data.size())
            || qFromLittleEndian<quint16>(entry + 12) != image.id)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QList<ProgramResource> resources;
    QString reason;
    if (iconResources(bytes, &resources, &reason))
        checkIconResources(resources);
    else if (reason.isEmpty() || !resources.isEmpty())
        std::abort();

    if (carriesSignature(bytes) && !isPeImage(bytes))
        std::abort();
    // As the resource updater leaves an image: bytes added before what follows the sections.
    QByteArray updated = bytes;
    updated.insert(qMin(bytes.size(), qsizetype(1024)), QByteArray(512, 'u'));
    repointSymbolTable(bytes, &updated);
    if (updated.size() != bytes.size() + 512)
        std::abort();
    return 0;
}
