#pragma once

#include "fileassociations.h"
#include "executableimage.h"

#include <QList>
#include <QString>
#include <QStringList>

// The installers package makes of an application folder: an MSI for Windows (msiinstaller.cpp)
// and a Debian package (debinstaller.cpp). What they share, choosing one and placing its file,
// is here (installer.cpp).

struct PackageRequest;

// jpackage's installer flags, as given.
struct InstallerOptions
{
    QString appImage;              // --app-image: a finished folder instead of --input
    bool perUserInstall = false;   // --win-per-user-install
    bool menu = false;             // --win-menu
    QString menuGroup;             // --win-menu-group; empty: the vendor
    bool desktopShortcut = false;  // --win-shortcut
    QString upgradeUuid;           // --win-upgrade-uuid; empty: derived from vendor and name
    QStringList fileAssociations;  // --file-associations FILE, repeatable
    bool linuxShortcut = false;    // --linux-shortcut
    QString linuxPackageName;      // empty: the name in lower case
    QString linuxAppCategory;      // the Debian section; empty: "misc"
    QString aboutUrl;              // --about-url
};

// The folder an installer installs, and what the installer says of it.
struct InstallerSource
{
    QString folder;                // absolute
    QString name;                  // NAME
    QString programName;           // NAME.exe or NAME
    ImageMachine program;          // its format and processor
    QString version;               // the installer's form of --app-version
    QString vendor;                // --vendor, or "Unknown" as jpackage's
    QString description;           // --description, or the name
    QString icon;                  // --icon FILE.ico, or empty
    QList<FileAssociation> associations;
};

// The external programs an installer is built with, by absolute path.
struct InstallerTools
{
    QString first;                 // wixl, or dpkg-deb
    QString second;                // msibuild, or dpkg-shlibdeps
};

// Makes DEST/NAME-VERSION-ARCH.msi or .deb: from the folder that package makes of --input
// (in a temporary folder, removed at the end), or from --app-image. Returns false, with *error
// (one line), having left DEST as it was.
bool packageInstaller(const PackageRequest &request, QString *error);

// MSI: msiinstaller.cpp.
QString msiVersion(const QString &version, QString *why);
QString msiArchitecture(const ImageMachine &program);
bool findMsiTools(InstallerTools *tools, QString *error);
bool checkMsiOptions(const InstallerOptions &options, QString *error);
bool buildMsi(const InstallerSource &source, const InstallerOptions &options, const InstallerTools &tools,
              const QString &output, const QString &workDirectory, QString *error);

// Debian package: debinstaller.cpp.
QString debVersion(const QString &version, QString *why);
QString debArchitecture(const ImageMachine &program);
bool findDebTools(InstallerTools *tools, QString *error);
bool checkDebOptions(const InstallerOptions &options, const QString &name, QString *error);
bool buildDeb(const InstallerSource &source, const InstallerOptions &options, const InstallerTools &tools,
              const QString &output, const QString &workDirectory, QString *error);
