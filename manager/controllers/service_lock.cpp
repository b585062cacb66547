/*
 * Checks a typed service ID and password against Setup.INI, where an empty value gives way to its
 * default, and turns plain values there into hashes. Both jobs take their key names from kKeys,
 * whose order Matches relies on: ID first, password second.
 */
#include "controllers/service_lock.h"

#include "config/mod_setup.h"
#include "data/user_password.h"

namespace ServiceLock {

namespace {

const QString kSection = QStringLiteral("SERVICE");

struct Key {
    const char* name;
    const QString& fallback;
};
const Key kKeys[] = {{"ID", kDefaultId}, {"PASSWORD", kDefaultPassword}};

QString Stored(const Key& key) {
    const QString value = Mod_Setup::ReadIniSetup(kSection, QLatin1String(key.name));
    return value.isEmpty() ? key.fallback : value;
}

}  // namespace

bool HashPlainValues() {
    bool ok = true;
    for (const Key& key : kKeys) {
        const QString value = Mod_Setup::ReadIniSetup(kSection, QLatin1String(key.name));
        if (value.isEmpty() || UserPassword::IsHashed(value)) continue;
        const QString hashed = UserPassword::Hash(value);
        // ok comes last so that a failure with ID does not short-circuit the write of PASSWORD; an
        // empty hash is not written.
        ok = !hashed.isEmpty() &&
             Mod_Setup::WriteIniSetup(kSection, QLatin1String(key.name), hashed) && ok;
    }
    return ok;
}

bool Matches(const QString& id, const QString& password) {
    const bool id_ok = UserPassword::Matches(Stored(kKeys[0]), id);
    const bool password_ok = UserPassword::Matches(Stored(kKeys[1]), password);
    return id_ok && password_ok;
}

}  // namespace ServiceLock
