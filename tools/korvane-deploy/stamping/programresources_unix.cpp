#include "programresources.h"

// The resources of a PE image are laid out by the system's own resource updater, which only
// Windows has.
bool writeProgramResources(QByteArray *, const QList<ProgramResource> &, QString *error)
{
    *error = QStringLiteral("writing an icon or version information into a Windows program needs "
                            "korvane-deploy on Windows; here, stamp it without --icon, "
                            "--app-version, --name, --vendor, --description and --copyright");
    return false;
}
