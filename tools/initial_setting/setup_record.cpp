/*
 * Translates between the settings model and the terminal's fixed-layout record, field by field at
 * the byte offsets below. BuildSetupRecord fills a zeroed record for writing, and ApplySetupRecord
 * reads one back into the model. The two are not mirror images: build number, user limit, device
 * model, firmware version, TCP port and key count are only read, while the clock is only written.
 * Choices such as language or baud rate travel as positions in the lists of value_tables.h.
 */
#include "setup_record.h"

#include <algorithm>
#include <cstring>

#include "address_text.h"
#include "legacy_text.h"
#include "platform/byte_order.h"
#include "value_tables.h"

namespace vmset {

namespace {

// Field offsets and widths.
constexpr int kBuildNumber = 0;
constexpr int kMaxUsers = 4;
constexpr int kDeviceModel = 8;
constexpr int kSerialNumber = 40;
constexpr int kManufacturer = 104;
// Narrower than the other texts: 104 + 22 = 126, where the product name starts.
constexpr int kManufacturerWidth = 22;
constexpr int kProductName = 126;
// Ends at 190; the 32 bytes from there to the firmware version are neither written nor read here.
constexpr int kProductType = 158;
constexpr int kFirmwareVersion = 222;
constexpr int kReleaseDate = 254;
constexpr int kTextWidth = 32;
constexpr int kSensorType = 286;
constexpr int kLanguage = 294;
constexpr int kDateTime = 298;
// Six bytes, 302 to 307, so the machine number follows directly at 308.
constexpr int kMac = 302;
constexpr int kMachineId = 308;
constexpr int kIpAddress = 312;
constexpr int kSubnetMask = 316;
constexpr int kGateway = 320;
constexpr int kPassword = 324;
// Two bytes wide, unlike the 32-bit fields around it.
constexpr int kTcpPort = 328;
constexpr int kBaudrate = 330;
constexpr int kMonitorTamper = 334;
constexpr int kUseFpTouch = 338;
constexpr int kTouchSensor = 342;
constexpr int kUseTcp = 346;
// Byte 348, between this flag and the next, belongs to no field known here.
constexpr int kUseRs485 = 347;
constexpr int kUseUsb = 349;
constexpr int kUseWiegand = 350;
constexpr int kAlarmFunction = 351;
constexpr int kAccessControl = 352;
constexpr int kSimpleLock = 353;
constexpr int kKeyCount = 354;
// A 32-bit flag again, in bytes 355 to 358; the record goes on to byte 482 with nothing else set
// or read.
constexpr int kOutputFailedWiegand = 355;

// Cuts a text that is too long for its field. A shorter one leaves the rest as it was, so it
// depends on the record starting out zeroed.
void PutText(DeviceSetupRecord& r, int at, int width, const QString& text) {
    const QByteArray bytes = ToLegacy(text);
    // A text as long as its field goes without a terminating zero.
    std::memcpy(&r[at], bytes.constData(), std::min<size_t>(bytes.size(), width));
}

// The search for the terminating zero stops at width, so a completely filled field does not run on
// into the next one.
QString GetText(const DeviceSetupRecord& r, int at, int width) {
    const char* p = reinterpret_cast<const char*>(&r[at]);
    return FromLegacy(QByteArray(p, static_cast<int>(strnlen(p, width))));
}

// Stores the position in the table, not the text, so reordering a table changes what the written
// records mean.
void PutIndex(DeviceSetupRecord& r, int at, const QStringList& table, const QString& text) {
    platform::PutLe32(&r[at], static_cast<uint32_t>(IndexOfNoCase(table, text)));
}

// An index outside the table leaves the model's text as it was.
void GetIndex(const DeviceSetupRecord& r, int at, const QStringList& table, QString& text) {
    // Kept unsigned so that a value such as 0xFFFFFFFF fails the range test instead of becoming a
    // negative index.
    const uint32_t i = platform::GetLe32(&r[at]);
    if (i < static_cast<uint32_t>(table.size())) text = table[static_cast<int>(i)];
}

}  // namespace

DeviceSetupRecord BuildSetupRecord(const CVMSetProfile& p, uint32_t seconds) {
    // The zeros serve as text terminators and as the value of each field not set below.
    DeviceSetupRecord r{};
    PutText(r, kSerialNumber, kTextWidth, p.serial_number);
    PutText(r, kManufacturer, kManufacturerWidth, p.manufacturer);
    PutText(r, kProductName, kTextWidth, p.product_name);
    PutText(r, kProductType, kTextWidth, p.product_type);
    PutText(r, kReleaseDate, kTextWidth, p.release_date);
    PutIndex(r, kSensorType, cmostype_string(), p.fp_sensor_type);
    PutIndex(r, kLanguage, language_string(), p.language);
    platform::PutLe32(&r[kDateTime], seconds);
    MacBytes mac{};
    MacAddrFromStr(p.mac_address, mac);  // the grid has checked it
    std::copy(mac.begin(), mac.end(), r.begin() + kMac);
    // Of the settings held as a current and a new value, the new one is written.
    platform::PutLe32(&r[kMachineId], static_cast<uint32_t>(p.machine_id_new));
    platform::PutLe32(&r[kIpAddress], p.ip_address_new);
    platform::PutLe32(&r[kSubnetMask], p.subnet_mask);
    platform::PutLe32(&r[kGateway], p.gateway);
    platform::PutLe32(&r[kPassword], static_cast<uint32_t>(p.password_new));
    PutIndex(r, kBaudrate, baudrate_string(), p.baudrate_new);
    platform::PutLe32(&r[kMonitorTamper], p.monitor_tamper ? 1 : 0);
    platform::PutLe32(&r[kUseFpTouch], p.use_fp_touch ? 1 : 0);
    PutIndex(r, kTouchSensor, touchsensor_string(), p.touch_sensor_type);
    // The single-byte flags take the model's value as it is, cut to eight bits; the 32-bit flags
    // are reduced to 0 or 1.
    r[kUseTcp] = static_cast<uint8_t>(p.use_tcp);
    r[kUseRs485] = static_cast<uint8_t>(p.use_rs485);
    r[kUseUsb] = static_cast<uint8_t>(p.use_usb);
    r[kUseWiegand] = static_cast<uint8_t>(p.use_wiegand);
    r[kAlarmFunction] = static_cast<uint8_t>(p.alarm_function);
    r[kAccessControl] = static_cast<uint8_t>(p.access_control);
    r[kSimpleLock] = static_cast<uint8_t>(p.simple_lock);
    platform::PutLe32(&r[kOutputFailedWiegand], p.output_failed_wiegand ? 1 : 0);
    return r;
}

void ApplySetupRecord(const DeviceSetupRecord& r, CVMSetProfile& p) {
    // Shown as eight hex digits with leading zeros: 0x1234 becomes 00001234.
    p.build_number = QString::asprintf("%08X", platform::GetLe32(&r[kBuildNumber]));
    p.max_user_count =
        QString::asprintf("%d", static_cast<int32_t>(platform::GetLe32(&r[kMaxUsers])));
    p.device_model = GetText(r, kDeviceModel, kTextWidth);
    p.serial_number = GetText(r, kSerialNumber, kTextWidth);
    p.manufacturer = GetText(r, kManufacturer, kManufacturerWidth);
    p.product_name = GetText(r, kProductName, kTextWidth);
    p.product_type = GetText(r, kProductType, kTextWidth);
    p.firmware_version = GetText(r, kFirmwareVersion, kTextWidth);
    p.release_date = GetText(r, kReleaseDate, kTextWidth);
    GetIndex(r, kSensorType, cmostype_string(), p.fp_sensor_type);
    GetIndex(r, kLanguage, language_string(), p.language);
    MacBytes mac{};
    std::copy_n(r.begin() + kMac, mac.size(), mac.begin());
    p.mac_address = MacAddr2Str(mac);
    // Current and new value start out equal, so a record built without further edits writes back
    // what was read. The address, password and baud rate below follow the same pattern.
    p.machine_id_new = p.machine_id = static_cast<int32_t>(platform::GetLe32(&r[kMachineId]));
    p.ip_address_new = p.ip_address = platform::GetLe32(&r[kIpAddress]);
    p.subnet_mask = platform::GetLe32(&r[kSubnetMask]);
    p.gateway = platform::GetLe32(&r[kGateway]);
    p.password_new = p.password = static_cast<int32_t>(platform::GetLe32(&r[kPassword]));
    // Low byte first: the bytes 0x34 0x12 give 0x1234, port 4660.
    p.device_port = p.tcp_port = r[kTcpPort] | r[kTcpPort + 1] << 8;
    const uint32_t baud = platform::GetLe32(&r[kBaudrate]);
    // Does the work of GetIndex for two fields at once; an index outside the table leaves both
    // unchanged.
    if (baud < static_cast<uint32_t>(baudrate_string().size()))
        p.baudrate_new = p.baudrate = baudrate_string()[static_cast<int>(baud)];
    // Any non-zero value on the terminal's side becomes 1, here and in the flags below.
    p.monitor_tamper = platform::GetLe32(&r[kMonitorTamper]) ? 1 : 0;
    p.use_fp_touch = platform::GetLe32(&r[kUseFpTouch]) ? 1 : 0;
    GetIndex(r, kTouchSensor, touchsensor_string(), p.touch_sensor_type);
    p.use_tcp = r[kUseTcp] ? 1 : 0;
    p.use_rs485 = r[kUseRs485] ? 1 : 0;
    p.use_usb = r[kUseUsb] ? 1 : 0;
    p.use_wiegand = r[kUseWiegand] ? 1 : 0;
    p.alarm_function = r[kAlarmFunction] ? 1 : 0;
    p.access_control = r[kAccessControl] ? 1 : 0;
    p.simple_lock = r[kSimpleLock] ? 1 : 0;
    p.key_count = r[kKeyCount];
    p.output_failed_wiegand = platform::GetLe32(&r[kOutputFailedWiegand]) ? 1 : 0;
    // Not in the record: every terminal the tool reads is taken to have these.
    p.udisk = "SD Card";
    p.use_id_card = 1;
}

}  // namespace vmset
