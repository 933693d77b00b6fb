#pragma once

#include <QString>

// The Java home of an installed Java of at least the given version, empty when none is found.
QString findInstalledJavaHome(qint64 minimumVersion);
