#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The icon and the version information that Explorer shows for a Windows program, as stamp
// writes them into it. Composing them is the same everywhere; writing them into the program
// differs per operating system (programresources_windows.cpp, programresources_unix.cpp).

// What the user gives: the icon file and the fields of jpackage's names, each unset or a text.
struct ProgramIdentity
{
    std::optional<QString> iconPath;      // --icon: an .ico file
    std::optional<QString> version;       // --app-version: one to four numbers, "1.2.3"
    std::optional<QString> name;          // --name
    std::optional<QString> vendor;        // --vendor
    std::optional<QString> description;   // --description
    std::optional<QString> copyright;     // --copyright

    bool hasVersionInfo() const { return version || name || vendor || description || copyright; }
    bool isEmpty() const { return !iconPath && !hasVersionInfo(); }
};

// Resource types and the language of every resource written.
constexpr quint16 IconResourceType = 3;        // RT_ICON
constexpr quint16 GroupIconResourceType = 14;  // RT_GROUP_ICON
constexpr quint16 VersionResourceType = 16;    // RT_VERSION
constexpr quint16 ResourceLanguage = 0;        // LANG_NEUTRAL, SUBLANG_NEUTRAL

struct ProgramResource
{
    quint16 type = 0;
    quint16 id = 0;
    QByteArray data;
};

// The resources for the identity of the program written to outputFileName: the icon's images
// (RT_ICON 1 to n) and their group (RT_GROUP_ICON 1), and a VS_VERSIONINFO (RT_VERSION 1).
// Missing fields default as jpackage's do: the version 1.0, the name the program's file name
// without its suffix, the description the name. False, with *error, for an icon file that is
// no icon or a version that is no version.
bool composeProgramResources(const ProgramIdentity &identity, const QString &outputFileName,
                             QList<ProgramResource> *resources, QString *error);

// The RT_ICON resources of the images of an .ico file's contents and their RT_GROUP_ICON,
// appended to *resources; false, with *reason, when the contents are no usable icon file.
bool iconResources(const QByteArray &file, QList<ProgramResource> *resources, QString *reason);

// Writes the resources into the image read from imagePath, which must be a PE image, and
// points its header at its symbol tables again, which the system's updater moves. False, with
// *error, where that cannot be done.
bool addProgramResources(QByteArray *image, const QString &imagePath,
                         const QList<ProgramResource> &resources, QString *error);

// Writes the resources into the PE image, replacing those of the same type and identifier.
// Only Windows can: elsewhere it fails with a line that says so.
bool writeProgramResources(QByteArray *image, const QList<ProgramResource> &resources,
                           QString *error);
