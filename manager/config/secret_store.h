// Stored secrets (database passwords in settings files) in a protected form: libsodium's
// secret box under a per-installation key kept in a file readable only by its owner.
#pragma once

#include <QString>
#include <optional>

namespace SecretStore {

// The key file of this installation: "SystemSetup/Setup.key" below the program folder.
QString KeyFile();

// True when the text has the protected form (it may still fail to open).
bool IsProtected(const QString& stored);

// The protected form of the secret, creating the key file when it is missing; nothing when the
// key file cannot be read or created.
std::optional<QString> Protect(const QString& plain, const QString& key_file = KeyFile());

// The plain secret. A text not in the protected form is a plain secret already (older files
// hold them so). Nothing when a protected text cannot be opened with this installation's key.
std::optional<QString> Reveal(const QString& stored, const QString& key_file = KeyFile());

}  // namespace SecretStore
