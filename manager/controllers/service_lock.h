// The service lock of the controller service screen: [SERVICE] ID and PASSWORD of Setup.INI,
// kept only as libsodium password hashes; absent, they are "ctrlid" and "ctrlpw".
#pragma once

#include <QString>

namespace ServiceLock {

inline const QString kDefaultId = QStringLiteral("ctrlid");
inline const QString kDefaultPassword = QStringLiteral("ctrlpw");

// Replaces a plain value that an installer typed into the file by its hash; run at start-up.
// False when a value could not be hashed or written back.
bool HashPlainValues();

// True when both match. Both are always checked, so that a refusal takes as long whichever
// of the two was wrong.
bool Matches(const QString& id, const QString& password);

}  // namespace ServiceLock
