#include "javadiscovery.h"

QString findInstalledJavaHome(qint64)
{
    return QString();
}
