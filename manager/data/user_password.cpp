/*
 * Hashes and checks passwords with libsodium and upgrades old stored values. fnc_CheckUserPassword
 * reads the entry, FindFirstMatch compares and makes a new hash when one is due, and StoreRehash
 * puts it into the table and the database. FindFirstMatch works on copies of the stored values, so
 * StoreRehash needs the value that matched to recognise the entry again.
 */
#include "data/user_password.h"

#include <sodium.h>

#include <QByteArray>

#include "data/user_table.h"
#include "data/user_table_db.h"

namespace UserPassword {

namespace {

bool SodiumReady() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure; the answer is kept for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Hash and the outdated check share these limits: changing them makes hashes created with the old
// ones due for replacement at their next match.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

QString Hash(const QString& plain) {
    if (!SodiumReady()) return {};
    QByteArray bytes = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, bytes.constData(),
                                     static_cast<unsigned long long>(bytes.size()), kOps, kMem);
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return rc == 0 ? QString::fromLatin1(out) : QString();
}

bool IsHashed(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

bool Matches(const QString& stored, const QString& typed) {
    if (stored.isEmpty() || stored == kNoPassword || !SodiumReady()) return false;
    QByteArray bytes = typed.toUtf8();
    bool match = false;
    if (IsHashed(stored)) {
        const QByteArray hash = stored.toLatin1();
        match = crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                         static_cast<unsigned long long>(bytes.size())) == 0;
    } else {
        const QByteArray plain = stored.toUtf8();
        // sodium_memcmp takes a single length, so the sizes must agree first.
        match =
            plain.size() == bytes.size() && sodium_memcmp(plain.constData(), bytes.constData(),
                                                          static_cast<size_t>(bytes.size())) == 0;
    }
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return match;
}

FirstMatch FindFirstMatch(const QStringList& stored, const QString& typed) {
    FirstMatch found;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!Matches(stored[i], typed)) continue;
        found.position = static_cast<int>(i);
        const bool outdated =
            !IsHashed(stored[i]) ||
            crypto_pwhash_str_needs_rehash(stored[i].toLatin1().constData(), kOps, kMem) != 0;
        if (outdated) found.rehash = Hash(typed);
        break;
    }
    return found;
}

}  // namespace UserPassword

namespace Mod_Database {

bool fnc_CheckUserPassword(int index, const QString& typed) {
    const members::UserTable& t = members::Users();
    if (index < 1 || index > t.UserTableCount) return false;
    const QString stored = t.Password[index];
    const UserPassword::FirstMatch found = UserPassword::FindFirstMatch({stored}, typed);
    if (found.position < 0) return false;
    StoreRehash(index, stored, found.rehash);
    return true;
}

void StoreRehash(int index, const QString& stored, const QString& rehash) {
    members::UserTable& t = members::Users();
    // A deletion moves later users down one index, so an entry that no longer holds the matched
    // value is left alone.
    if (rehash.isEmpty() || index < 1 || index > t.UserTableCount || t.Password[index] != stored)
        return;
    // Set before the write because fnc_WriteUser takes the row from the table in memory.
    t.Password[index] = rehash;
    if (!fnc_WriteUser(1, index, t.UserID[index])) t.Password[index] = stored;
}

}  // namespace Mod_Database
