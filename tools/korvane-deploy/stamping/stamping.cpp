#include "stamping.h"

#include "deployblock.h"
#include "deployfiles.h"
#include "executableimage.h"
#include "parameterjson.h"

#include <QFileInfo>

namespace {

bool refuseSignedLauncher(const QByteArray &image, const QString &launcherPath, QString *error)
{
    if (!carriesSignature(image))
        return true;
    *error = QStringLiteral("%1 carries a signature, which stamping would break: stamp the "
                            "unsigned launcher, then sign the stamped program").arg(launcherPath);
    return false;
}

// The launcher image with the block written; false, with *error, when IN is not a launcher
// as built.
bool stampImage(QByteArray *image, const QString &launcherPath, const QByteArray &encoding,
                QString *error)
{
    const ParameterBlocks blocks = findParameterBlocks(*image);
    const QList<qsizetype> &markers = blocks.markers;
    if (markers.isEmpty() && !blocks.writtenBlocks.isEmpty()) {
        *error = QStringLiteral("%1 was stamped already: its parameter block marker is gone; "
                                "stamp the launcher as built").arg(launcherPath);
        return false;
    }
    if (markers.isEmpty()) {
        *error = QStringLiteral("%1 holds no parameter block marker \"%2\"")
                         .arg(launcherPath, QString::fromLatin1(launcherBlockMarker()));
        return false;
    }
    if (markers.size() > 1) {
        *error = QStringLiteral("%1 holds the parameter block marker %2 times; a launcher holds it once")
                         .arg(launcherPath).arg(markers.size());
        return false;
    }
    if (markers.first() + parameterBlockSize > image->size()) {
        *error = QStringLiteral("%1 ends inside its parameter block").arg(launcherPath);
        return false;
    }
    image->replace(markers.first(), parameterBlockSize, composeWrittenBlock(encoding));
    return true;
}

} // namespace

bool stampLauncher(const StampRequest &request, QString *error)
{
    if (isSameFile(request.launcherPath, request.outputPath)) {
        *error = QStringLiteral("the output %1 is the launcher itself, which stamp never changes").arg(request.outputPath);
        return false;
    }
    const QByteArray encoding = encodeParameters(request.parameters);
    if (encoding.size() > largestEncodingSize) {
        *error = QStringLiteral("the parameters encode to %1 bytes, over the limit of %2 "
                                "(the %3-byte block less the %4-byte trailer)")
                         .arg(encoding.size()).arg(largestEncodingSize)
                         .arg(parameterBlockSize).arg(trailerSize);
        return false;
    }

    QList<ProgramResource> resources;
    if (!composeProgramResources(request.identity, request.outputPath, &resources, error))
        return false;

    QByteArray image;
    if (!readWholeFile(request.launcherPath, &image, error)
        || !refuseSignedLauncher(image, request.launcherPath, error)
        || !stampImage(&image, request.launcherPath, encoding, error))
        return false;
    if (!resources.isEmpty() && !addProgramResources(&image, request.launcherPath, resources, error))
        return false;
    const QFileDevice::Permissions permissions = QFileInfo(request.launcherPath).permissions()
            | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    return writeFileAtomically(request.outputPath, image, permissions, error);
}

bool readStampedParameters(const QString &path, QCborMap *parameters, bool *neverWritten, QString *error)
{
    QByteArray image;
    if (!readWholeFile(path, &image, error))
        return false;
    const ParameterBlocks blocks = findParameterBlocks(image);
    const QList<qsizetype> &markers = blocks.markers;
    if (markers.size() > 1) {
        *error = QStringLiteral("%1 holds the parameter block marker %2 times; a launcher holds it once")
                         .arg(path).arg(markers.size());
        return false;
    }
    if (markers.size() == 1) {
        *neverWritten = true;
        *error = QStringLiteral("%1: the parameter block was never written").arg(path);
        return false;
    }
    const QList<WrittenBlock> &writtenBlocks = blocks.writtenBlocks;
    if (writtenBlocks.isEmpty()) {
        *error = QStringLiteral("%1 holds no parameter block written by korvane-deploy").arg(path);
        return false;
    }
    if (writtenBlocks.size() > 1) {
        *error = QStringLiteral("%1 holds %2 parameter blocks written by korvane-deploy; a launcher holds one")
                         .arg(path).arg(writtenBlocks.size());
        return false;
    }
    *parameters = writtenBlocks.first().parameters;
    return true;
}
