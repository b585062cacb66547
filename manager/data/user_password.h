// Operator passwords: stored only as a libsodium password hash (Argon2id,
// crypto_pwhash_str). Values stored before hashing are compared as plain text once and
// replaced by a hash at the next successful login.
#pragma once

#include <QString>
#include <QStringList>

namespace UserPassword {

// What a user created without an explicit password holds: it never matches.
inline const QString kNoPassword = QStringLiteral("None");

// The stored form of a typed password; empty when hashing failed (out of memory).
QString Hash(const QString& plain);

// True when the stored text is a libsodium password hash.
bool IsHashed(const QString& stored);

// True when the typed password matches. An empty stored value and kNoPassword never match.
bool Matches(const QString& stored, const QString& typed);

// The first of the stored values (in their order) that the typed password matches, -1 for
// none, and a fresh hash for it when it is plain or outdated (empty when none is due, or hashing
// failed). Reads only what it is given: it runs off the window's thread, each check being slow.
struct FirstMatch {
    int position = -1;
    QString rehash;
};
FirstMatch FindFirstMatch(const QStringList& stored, const QString& typed);

}  // namespace UserPassword

namespace Mod_Database {

// The login's check of user `index` (1 to UserTableCount): true when `typed` matches. After a
// match against a plain or outdated value, the entry and its Member row get a fresh hash; when
// that write fails the entry keeps its old value (the login still succeeds).
bool fnc_CheckUserPassword(int index, const QString& typed);

// Puts the fresh hash of a matched password into entry `index` and its Member row, when the entry
// still holds `stored`; when the write fails the entry keeps `stored`.
void StoreRehash(int index, const QString& stored, const QString& rehash);

}  // namespace Mod_Database
