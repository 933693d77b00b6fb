#include "jarfiles.h"

#include "cachefingerprint.h"
#include "deployfiles.h"

#include <QFile>

QString firstJarThatIsNoZip(const QStringList &jars)
{
    for (const QString &jar : jars) {
        // Opened as a regular file only: a FIFO would never answer.
        QFile file;
        QString error;
        if (!openRegularFile(&file, jar, &error) || zipDirectoryFingerprint(file).fingerprint.isEmpty())
            return jar;
    }
    return QString();
}
