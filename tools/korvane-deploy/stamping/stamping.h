#pragma once

#include "programresources.h"

#include <QCborMap>
#include <QString>

// What a stamp writes: a copy of a launcher as built, with the parameters in its block.
// The subcommands that make a program (stamp, package) all write it through stampLauncher.
struct StampRequest
{
    QString launcherPath;
    QString outputPath;
    QCborMap parameters;
    // The icon and version information for a Windows program; none when empty.
    ProgramIdentity identity;
};

// Writes the output through a temporary file beside it and a rename, with the launcher's
// permissions and executable. Returns false, with *error (one line), having written nothing,
// when the launcher is not one as built or carries a signature, the parameters do not fit its
// block, the icon or version information cannot be written, the output is the launcher itself
// or cannot be written.
bool stampLauncher(const StampRequest &request, QString *error);

// The parameters in the one block that stamp wrote into the file at path, as `korvane-deploy
// show` prints them. False, with *error (one line), when the file cannot be read or holds not
// exactly one such block; *neverWritten then tells whether it is a launcher whose block still
// holds the marker.
bool readStampedParameters(const QString &path, QCborMap *parameters, bool *neverWritten, QString *error);
