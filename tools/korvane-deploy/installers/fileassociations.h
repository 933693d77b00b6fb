#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A file type that an installer registers for the program, read from a properties file of
// jpackage's form:
//
//   extension=hello
//   mime-type=application/x-hello
//   description=Hello document
//   icon=hello.ico
struct FileAssociation
{
    QStringList extensions;   // without the dot, one or more, separated by spaces in the file
    QString mimeType;
    QString description;      // empty: none given
    QString icon;             // an absolute path, or empty; relative in the file to its directory
};

// Reads the properties (Java's properties syntax, in UTF-8) of `contents`, the file at `path`.
// False, with *error (one line naming the file and the line), for a key other than the four
// (keys for macOS, "mac.*", are passed over), a value that cannot go into the system's
// registry or a desktop entry as it is, or no extension or MIME type.
bool parseFileAssociation(const QByteArray &contents, const QString &path, FileAssociation *association,
                          QString *error);

// Reads and parses the file.
bool readFileAssociation(const QString &path, FileAssociation *association, QString *error);
