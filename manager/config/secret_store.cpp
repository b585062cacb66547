/*
 * Seals secrets into text for settings files and opens them again. Protect makes the key file if
 * needed, encrypts under a fresh nonce and writes prefix plus base64; Reveal reverses this but
 * only reads the key, since a new one could open nothing. Both wipe their copy of the key after
 * use.
 */
#include "config/secret_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <array>
#include <cerrno>

#include "config/program_folder.h"
#include "platform/regular_file.h"

namespace SecretStore {

namespace {

// Reveal returns text without this prefix unchanged, so altering it would make values already
// stored come back still encrypted.
const QString kPrefix = QStringLiteral("ENC1:");
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool ReadKey(const QString& path, Key* key) {
    const QByteArray name = path.toLocal8Bit();
    const int fd = platform::OpenRegularFile(name.constData(), O_RDONLY);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, key->data(), key->size());
    ::close(fd);
    // A file shorter than the key counts as unreadable, so a partial key is not used.
    return n == static_cast<ssize_t>(key->size());
}

bool ReadOrCreateKey(const QString& path, Key* key) {
    if (ReadKey(path, key)) return true;
    const QByteArray name = path.toLocal8Bit();
    // O_EXCL keeps an existing key from being overwritten, which would make the secrets sealed
    // with it unreadable. If another process creates the file first, its key is read instead.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST && ReadKey(path, key);
    randombytes_buf(key->data(), key->size());
    const bool ok = ::write(fd, key->data(), key->size()) == static_cast<ssize_t>(key->size()) &&
                    ::fsync(fd) == 0;
    // The descriptor is closed in either case. A file that was not fully written is removed,
    // because it would block every later attempt to create the key.
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        return false;
    }
    return true;
}

bool Ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

QString KeyFile() {
    return ProgramFolder::Join(ProgramFolder::Join(ProgramFolder::Get(), "SystemSetup"),
                               "Setup.key");
}

bool IsProtected(const QString& stored) {
    return stored.startsWith(kPrefix);
}

std::optional<QString> Protect(const QString& plain, const QString& key_file) {
    Key key;
    if (!Ready() || !ReadOrCreateKey(key_file, &key)) return std::nullopt;
    const QByteArray message = plain.toUtf8();
    // The box holds nonce, authentication tag and ciphertext in that order: 24 + 16 + 6 = 46 bytes
    // for a secret of six bytes, or 64 base64 characters.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), 0);
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), out, key.data());
    sodium_memzero(key.data(), key.size());
    return kPrefix + QString::fromLatin1(box.toBase64());
}

std::optional<QString> Reveal(const QString& stored, const QString& key_file) {
    if (!IsProtected(stored)) return stored;
    const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    Key key;
    // The length check keeps the size of plain below from going negative; invalid base64 decodes
    // to nothing and stops here too. An empty secret has exactly kOverhead bytes and passes.
    if (!Ready() || box.size() < kOverhead || !ReadKey(key_file, &key)) return std::nullopt;
    QByteArray plain(box.size() - kOverhead, 0);
    const auto* in = reinterpret_cast<const unsigned char*>(box.constData());
    const int r = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), in, key.data());
    sodium_memzero(key.data(), key.size());
    // Opening fails when the text was altered or sealed under another key.
    if (r != 0) return std::nullopt;
    return QString::fromUtf8(plain);
}

}  // namespace SecretStore
