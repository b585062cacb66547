// Profile files: one "key = value" line per setting, 8-bit in the terminals' code page.
#include "cvmsetprofile.h"

#include <sys/stat.h>

#include <QFile>
#include <QMap>
#include <optional>

#include "address_text.h"
#include "identity_text.h"
#include "legacy_text.h"
#include "platform/regular_qfile.h"
#include "value_tables.h"

namespace {

constexpr qint64 kMaxPassword = 99999999;

// A C runtime integer conversion: leading blanks and a sign, digits up to the first other
// character, 0 without digits. Large values saturate instead of wrapping.
qint64 ReadDecimal(const QString& text) {
    int i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    qint64 v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<qint64>(v * 10 + (text[i].unicode() - '0'), 0xFFFFFFFFLL);
    return negative ? -v : v;
}

// Limits compare as unsigned 32-bit numbers, so a negative value fails every upper limit.
bool InRange(const QString& text, quint32 low, quint32 high, int& out) {
    const quint32 v = static_cast<quint32>(ReadDecimal(text));
    if (v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

int Check(const QString& text) {
    return ReadDecimal(text) != 0 ? 1 : 0;
}

void FromTable(const QStringList& table, const QString& text, QString& field,
               Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    for (const QString& entry : table)
        if (entry.compare(text, cs) == 0) {
            field = entry;
            return;
        }
}

void Address(const QString& text, uint32_t& field) {
    uint32_t a = 0;
    if (vmset::IPAddrFromStr(text, a)) field = a;
}

void Identity(const QString& text, QString& field) {
    if (vmset::CheckIdentityText(text)) field = text;
}

void Refuse(QString* refusal, const QString& path, const char* why, qint64 limit) {
    if (refusal)
        *refusal = QStringLiteral("Not loaded: \"%1\" %2 (%3 KB)!")
                       .arg(path, QString::fromLatin1(why), QString::number(limit / 1024));
}

// The profile's bytes, or nothing (with the reason in `refusal` when the file is too large).
// Its size is taken before a byte is read, and no more than the limit is read should the file
// grow meanwhile.
std::optional<QByteArray> ReadBounded(const QString& path, QString* refusal) {
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes;
    if (file.size() <= CVMSetProfile::kMaxFileBytes) {
        bytes.resize(CVMSetProfile::kMaxFileBytes + 1);
        const qint64 n = file.read(bytes.data(), bytes.size());
        if (n < 0) return std::nullopt;
        bytes.resize(n);
    }
    if (file.size() > CVMSetProfile::kMaxFileBytes || bytes.size() > CVMSetProfile::kMaxFileBytes) {
        Refuse(refusal, path, "is larger than a profile can be", CVMSetProfile::kMaxFileBytes);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

int CVMSetProfile::Save(const QString& path) const {
    using vmset::IPAddr2Str;
    QFile file(path);
    // The file holds the communication passwords in clear: its owner's eyes only.
    if (!platform::OpenRegularFile(file, QIODevice::WriteOnly | QIODevice::Truncate, nullptr, 0600))
        return 0;
    // A file that was there keeps its mode through the open: narrow it too.
    if (::fchmod(file.handle(), 0600) != 0) return 0;
    const auto n = [](int v) { return QString::number(v); };
    const QString lines[] = {
        "=Connect to a terminal using below settings...",
        "",
        "MachineID = " + n(machine_id),
        "Communication Password = " + n(password),
        "Communication Mode = " + mode,
        "Serial Port = " + n(serial_port),
        "Serial Baudrate = " + baudrate,
        "IP Address = " + IPAddr2Str(ip_address),
        "TCP Port = " + n(tcp_port),
        "",
        "=Please set the initial settings",
        "",
        "Firmware Image Path (Used while batch factory set) = " + firmware_path,
        "Update Splash When \"Batch Factory Set\" = " + n(update_splash),
        "Splash Data File Path = " + splash_path,
        "Adjust Sensor When \"Batch Factory Set\" = " + n(adjust_sensor),
        "Increase MAC Address When \"Batch Factory Set\" = " + n(increase_mac),
        "Manufacturer = " + manufacturer,
        "Release Date = " + release_date,
        "Serial Number = " + serial_number,
        "Product Name = " + product_name,
        "Product Type = " + product_type,
        "FP Sensor Type = " + fp_sensor_type,
        "Language = " + language,
        "UDisk Type = " + udisk,
        "MachineID (New) = " + n(machine_id_new),
        "Serial Baudrate (New) = " + baudrate_new,
        "MAC Address = " + mac_address,
        "IP Address (New) = " + IPAddr2Str(ip_address_new),
        "Subnet Mask = " + IPAddr2Str(subnet_mask),
        "Gateway = " + IPAddr2Str(gateway),
        "Communication Password (New) = " + n(password_new),
        "Use FP Touch = " + n(use_fp_touch),
        "FP TouchSensor Type = " + touch_sensor_type,
        "Build Number = " + build_number,
        "Firmware Version = " + firmware_version,
        "Fingerprint Capacity = " + max_user_count,
    };
    QByteArray out;
    for (const QString& line : lines) out += vmset::ToLegacy(line) + '\n';
    return file.write(out) == out.size() && file.flush() ? 1 : 0;
}

int CVMSetProfile::Load(const QString& path, QString* refusal) {
    using namespace vmset;
    const std::optional<QByteArray> bytes = ReadBounded(path, refusal);
    if (!bytes) return 0;
    QMap<QString, QString> values;
    for (QByteArray raw : bytes->split('\n')) {
        if (raw.size() > kMaxLineBytes) {
            Refuse(refusal, path, "has a line longer than a profile's can be", kMaxLineBytes);
            return 0;
        }
        // Profiles made on Windows end their lines with CR LF.
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = FromLegacy(raw);
        if (line.startsWith('=')) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const qsizetype p = eq + 2;
        // "key = " with nothing after it is a key present with an empty value.
        if (p > line.size()) continue;
        values[line.left(p)] = line.mid(p);
    }
    // A key missing from the file reads as an empty value, as a key with nothing after it does
    // (0 for a number, an empty text, and a refusal where 0 or empty fails): a partial profile
    // never carries the previous terminal's serial number or identity texts to the next one.
    const auto apply = [&values](const char* key, const auto& set) {
        set(values.value(QString::fromLatin1(key)));
    };
    apply("MachineID = ", [this](const QString& v) { InRange(v, 1, 255, machine_id); });
    apply("Communication Password = ",
          [this](const QString& v) { InRange(v, 0, kMaxPassword, password); });
    apply("Communication Mode = ",
          [this](const QString& v) { FromTable(mode_string(), v, mode, Qt::CaseInsensitive); });
    apply("Serial Port = ", [this](const QString& v) { InRange(v, 1, 16, serial_port); });
    apply("Serial Baudrate = ",
          [this](const QString& v) { FromTable(baudrate_string(), v, baudrate); });
    apply("IP Address = ", [this](const QString& v) { Address(v, ip_address); });
    apply("TCP Port = ", [this](const QString& v) { InRange(v, 0, 65535, tcp_port); });
    apply("Firmware Image Path (Used while batch factory set) = ",
          [this](const QString& v) { firmware_path = v; });
    apply("Update Splash When \"Batch Factory Set\" = ",
          [this](const QString& v) { update_splash = Check(v); });
    apply("Splash Data File Path = ", [this](const QString& v) { splash_path = v; });
    apply("Adjust Sensor When \"Batch Factory Set\" = ",
          [this](const QString& v) { adjust_sensor = Check(v); });
    apply("Increase MAC Address When \"Batch Factory Set\" = ",
          [this](const QString& v) { increase_mac = Check(v); });
    apply("Manufacturer = ", [this](const QString& v) { Identity(v, manufacturer); });
    apply("Release Date = ", [this](const QString& v) { Identity(v, release_date); });
    apply("Serial Number = ", [this](const QString& v) { Identity(v, serial_number); });
    apply("Product Name = ", [this](const QString& v) { Identity(v, product_name); });
    apply("Product Type = ", [this](const QString& v) { Identity(v, product_type); });
    apply("FP Sensor Type = ",
          [this](const QString& v) { FromTable(cmostype_string(), v, fp_sensor_type); });
    apply("Language = ", [this](const QString& v) { FromTable(language_string(), v, language); });
    apply("UDisk Type = ", [this](const QString& v) { FromTable(udisk_string(), v, udisk); });
    apply("MachineID (New) = ", [this](const QString& v) { InRange(v, 1, 255, machine_id_new); });
    apply("Serial Baudrate (New) = ",
          [this](const QString& v) { FromTable(baudrate_string(), v, baudrate_new); });
    apply("MAC Address = ", [this](const QString& v) {
        MacBytes mac{};
        if (MacAddrFromStr(v, mac)) mac_address = v;
    });
    apply("IP Address (New) = ", [this](const QString& v) { Address(v, ip_address_new); });
    apply("Subnet Mask = ", [this](const QString& v) { Address(v, subnet_mask); });
    apply("Gateway = ", [this](const QString& v) { Address(v, gateway); });
    apply("Communication Password (New) = ",
          [this](const QString& v) { InRange(v, 0, kMaxPassword, password_new); });
    apply("Use FP Touch = ", [this](const QString& v) { use_fp_touch = Check(v); });
    apply("FP TouchSensor Type = ",
          [this](const QString& v) { FromTable(touchsensor_string(), v, touch_sensor_type); });
    return 1;
}
