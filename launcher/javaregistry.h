#pragma once

#include "javaprobe.h"
#include "platform.h"

#include <QList>
#include <QString>

// The Java homes that installers record in the Windows registry: below Software\JavaSoft, and
// under the OpenJDK vendors' own keys. Elsewhere the registry reader reads no keys.

// The path in a Java home variable or registry value as people write them: without surrounding
// white space, a trailing path-list separator (copied from PATH) or one pair of enclosing double
// quotes. JAVA_HOME="C:\jdk17"; names C:\jdk17.
QString pathInValue(const QString &value);

// The Java home recorded below Software\JavaSoft, empty when no key yields an absolute one: the
// subkey named by the minimum version, or else the one CurrentVersion names, if that version is
// not below the minimum. The version is the one its subkey stands for. The homes of a
// CurrentVersion below the minimum go to `older`.
FoundJava registryJava(const RegistryReader &registry, qint64 minimumVersion,
                       QList<FoundJava> *older = nullptr);

// Whether the registry result is an existing directory with a java launcher below it.
bool acceptsRegistryResult(const QString &registryResult);

// The Java homes that the OpenJDK vendors' installers record under their own keys, of the
// machine and then of the user, highest version first; among equal versions, in the order of
// the keys. The version comes from the subkey's name ("17.0.2.8", "zulu-21"), or else from the
// home's release file; homes without a version are left out.
QList<FoundJava> vendorJavas(const RegistryReader &registry);
