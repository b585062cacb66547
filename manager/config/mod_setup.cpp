/*
 * Moves SetupConfig to and from Setup.INI by walking the SetupKeys() table, where a row names a
 * section and key and carries the functions that load and save its value. Loading visits every
 * row, so that a missing value still reaches the row's load function; saving visits the rows of
 * one SetupWriter group. Whole-file changes are made in a batch in memory and reach the disk in
 * one final save. Secret rows pass through SecretStore in both directions, and a load may itself
 * write the file, when it is missing or holds a secret in clear.
 */
#include "config/mod_setup.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>

#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/secret_store.h"
#include "config/settings_file.h"
#include "config/setup_keys.h"

namespace Mod_Setup {

namespace {

// Setup.INI holds the protected database password: its owner alone reads it.
const platform::IniFileOptions kOwnerOnly{.owner_only = true};

bool Write(const SetupConfig& config, SetupWriter writer) {
    std::vector<const SetupKey*> keys;
    for (const SetupKey& k : SetupKeys()) {
        if (k.writer == writer) keys.push_back(&k);
    }
    // Rows of equal save_rank keep their table order: ranks 2, 1, 2 are written as the 1, then the
    // first 2, then the second.
    std::stable_sort(keys.begin(), keys.end(), [](const SetupKey* a, const SetupKey* b) {
        return a->save_rank < b->save_rank;
    });
    const QString path = SetupFilePath();
    SettingsFile::Batch file;
    // Loading first carries over the keys that this writer does not own. A missing file loads as
    // an empty batch, which LoadSetup relies on to create it.
    if (!file.Load(path)) return false;
    for (const SetupKey* k : keys) {
        QString value = k->save(config);
        if (k->secret) {
            const auto protected_value = SecretStore::Protect(value);
            if (!protected_value) return false;  // never written in clear instead
            value = *protected_value;
        }
        if (!file.Set(k->section, k->key, value)) return false;
    }
    return file.Save(path, kOwnerOnly);
}

// A secret an older file (or an installer) holds in clear is taken once and then stored in the
// protected form; the file's other lines stay as they are.
void SealClearSecrets(const SetupConfig& config) {
    const QString path = SetupFilePath();
    SettingsFile::Batch file;
    if (!file.Load(path)) return;
    for (const SetupKey& k : SetupKeys()) {
        if (!k.secret) continue;
        const QString stored = file.Get(k.section, k.key);
        if (stored.isEmpty() || SecretStore::IsProtected(stored)) continue;
        // The value comes from the record, which LoadSetup has just filled from this same row. A
        // failure leaves the file untouched, and the next LoadSetup meets the clear value and
        // tries again.
        const auto sealed = SecretStore::Protect(k.save(config));
        if (!sealed || !file.Set(k.section, k.key, *sealed)) return;
    }
    file.Save(path, kOwnerOnly);
}

}  // namespace

QString SetupFilePath() {
    return ProgramFolder::SystemSetupFile(QStringLiteral("Setup.INI"));
}

QString ReadIniSetup(const QString& section, const QString& key) {
    return SettingsFile::Read(SetupFilePath(), section, key);
}

bool WriteIniSetup(const QString& section, const QString& key, const QString& value) {
    return SettingsFile::Write(SetupFilePath(), section, key, value, kOwnerOnly);
}

bool LoadSetup(SetupConfig& config) {
    const QString path = SetupFilePath();
    SettingsFile::Batch file;
    // Kept for the end instead of returning here: the loop must still hand each row an empty text,
    // from which its load function sets the default.
    const bool readable = file.Load(path);
    bool clear_secret = false;
    for (const SetupKey& k : SetupKeys()) {
        QString text = readable ? file.Get(k.section, k.key) : QString();
        if (k.secret && !text.isEmpty()) {
            clear_secret = clear_secret || !SecretStore::IsProtected(text);
            const auto plain = SecretStore::Reveal(text);
            if (!plain) {
                qWarning("Setup.INI: [%s] %s cannot be opened with this installation's key",
                         qUtf8Printable(k.section), qUtf8Printable(k.key));
            }
            text = plain.value_or(QString());
        }
        k.load(config, text);
    }
    // Built from the loaded fields, so it has to follow the loop.
    config.IntegrationConnectionText = IntegrationConnectionText(config);
    if (!readable) return false;
    if (!QFileInfo::exists(path)) return SaveSetup(config);
    if (clear_secret) SealClearSecrets(config);
    return true;
}

QString SetupFileProblem() {
    const QString path = SetupFilePath();
    const QFileInfo info(path);
    if (!info.exists()) return {};
    if (!info.isFile()) return QStringLiteral("it is not a file");
    QFile file(path);
    QString error;
    if (!OpenRegularFile(file, QIODevice::ReadOnly, &error)) return error;
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) return QStringLiteral("it is empty");
    // Every writer ends the file with a line end; a file without one lost its end.
    if (!bytes.endsWith('\n')) return QStringLiteral("it is cut short");
    // One known key with a value is enough. A file with only foreign sections passes the checks
    // above and is caught here.
    SettingsFile::Batch batch;
    if (!batch.Load(path)) return QStringLiteral("it cannot be read");
    for (const SetupKey& k : SetupKeys())
        if (!batch.Get(k.section, k.key).isEmpty()) return {};
    return QStringLiteral("it holds no known setting");
}

QString SetupFileProblemText(const QString& problem) {
    return QStringLiteral("The settings file ") + SetupFilePath() +
           QStringLiteral(" could not be read (") + problem +
           QStringLiteral(
               "). The program runs on the default settings: serial communication "
               "(no controller is polled over TCP/IP) and database type 0. The file "
               "is left as it is; correct it in Configuration or replace it.");
}

bool SaveSetup(const SetupConfig& config) {
    return Write(config, SetupWriter::SaveSetup);
}

bool SaveMapSetup(const SetupConfig& config) {
    return Write(config, SetupWriter::SaveMapSetup);
}

}  // namespace Mod_Setup
