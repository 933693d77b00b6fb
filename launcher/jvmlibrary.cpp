#include "jvmlibrary.h"

#include "messages.h"

QLibrary *jvmLibrarySlot = nullptr;

QFileInfo locateJvmLibrary(const QString &javaHome)
{
    return QFileInfo(javaHome);
}

void searchJvmLibrary(const QDir &, QFileInfo &, const QString &)
{
}

bool loadJvmLibrary(const QFileInfo &, JvmEntryPoints &)
{
    printMessage("Unable to load JVM: %s\n", QByteArrayLiteral("not built yet"));
    return false;
}

void releaseJvmLibrary()
{
    delete jvmLibrarySlot;
    jvmLibrarySlot = nullptr;
}
