/*
 * Carries settings between QString and the platform's INI functions. Paths go out in the local
 * 8-bit encoding and names and values as UTF-8, while whatever is read comes back through Decode.
 * Read and Write name the file on each call; a Batch is loaded once, worked on in memory and
 * written by Save.
 */
#include "config/settings_file.h"

#include "platform/codepage.h"

namespace SettingsFile {

namespace {
std::string Path(const QString& path) {
    return path.toLocal8Bit().toStdString();
}
std::string Bytes(const QString& text) {
    return text.toUtf8().toStdString();
}
}  // namespace

QString Decode(const std::string& bytes) {
    if (auto text = platform::DecodeText(bytes, kLegacyCodepage))
        return QString::fromStdString(*text);
    // Latin-1 gives every byte a character, so bytes that DecodeText rejects still yield a text.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString Read(const QString& path, const QString& section, const QString& key) {
    return Decode(platform::IniRead(Path(path), Bytes(section), Bytes(key)));
}

bool Write(const QString& path, const QString& section, const QString& key, const QString& value,
           const platform::IniFileOptions& options) {
    return platform::IniWrite(Path(path), Bytes(section), Bytes(key), Bytes(value), options);
}

bool Batch::Load(const QString& path) {
    return platform::IniLoad(Path(path), &doc_);
}

QString Batch::Get(const QString& section, const QString& key) const {
    return Decode(doc_.Get(Bytes(section), Bytes(key)));
}

// Changes only the document in memory; without a later Save the file stays as it was.
bool Batch::Set(const QString& section, const QString& key, const QString& value) {
    return doc_.Set(Bytes(section), Bytes(key), Bytes(value));
}

bool Batch::Save(const QString& path, const platform::IniFileOptions& options) const {
    return platform::IniSave(Path(path), doc_, options);
}

}  // namespace SettingsFile
