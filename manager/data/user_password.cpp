#include "data/user_password.h"

#include <sodium.h>

#include <QByteArray>

#include "data/user_table.h"
#include "data/user_table_db.h"

namespace UserPassword {

namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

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
        match =
            plain.size() == bytes.size() && sodium_memcmp(plain.constData(), bytes.constData(),
                                                          static_cast<size_t>(bytes.size())) == 0;
    }
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return match;
}

}  // namespace UserPassword

namespace Mod_Database {

bool fnc_CheckUserPassword(int index, const QString& typed) {
    members::UserTable& t = members::Users();
    if (index < 1 || index > t.UserTableCount) return false;
    const QString stored = t.Password[index];
    if (!UserPassword::Matches(stored, typed)) return false;
    const bool outdated =
        !UserPassword::IsHashed(stored) ||
        crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), UserPassword::kOps,
                                       UserPassword::kMem) != 0;
    if (!outdated) return true;
    const QString hashed = UserPassword::Hash(typed);
    if (hashed.isEmpty()) return true;
    t.Password[index] = hashed;
    if (!fnc_WriteUser(1, index, t.UserID[index])) t.Password[index] = stored;
    return true;
}

}  // namespace Mod_Database
