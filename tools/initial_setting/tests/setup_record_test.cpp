// The settings record against byte vectors laid out by hand from the record's field table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rtc_seconds.h"
#include "setup_record.h"

namespace {

using vmset::DeviceSetupRecord;

// The bytes every written field should hold; all others must stay zero.
std::map<int, std::vector<uint8_t>> Text(int at, const std::string& s) {
    // A map of one entry, so that merge() can add it to the expected fields. No terminating zero
    // is included: the byte after the text is checked as an uncovered one, or as the start of the
    // next field.
    return {{at, std::vector<uint8_t>(s.begin(), s.end())}};
}

// Compares the listed bytes, then requires zero everywhere else, so a field written at a wrong
// offset fails even if nobody listed that offset. Listed fields must lie inside the record, as the
// indexes are not checked here.
void ExpectRecord(const DeviceSetupRecord& r, const std::map<int, std::vector<uint8_t>>& fields) {
    std::vector<bool> covered(r.size(), false);
    for (const auto& [at, bytes] : fields) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_EQ(r[at + i], bytes[i]) << "offset " << at + i;
            covered[at + i] = true;
        }
    }
    for (size_t i = 0; i < r.size(); ++i) {
        if (!covered[i]) {
            EXPECT_EQ(r[i], 0) << "offset " << i;
        }
    }
}

TEST(BuildSetupRecord, DefaultModel) {
    const uint32_t at = vmset::Seconds2000(QDateTime(QDate(2026, 1, 15), QTime(8, 30, 0)));
    const DeviceSetupRecord r = vmset::BuildSetupRecord(CVMSetProfile{}, at);
    std::map<int, std::vector<uint8_t>> want;
    want.merge(Text(40, "VM6000-0001"));
    want.merge(Text(104, "Velmora"));
    want.merge(Text(126, "VM6000"));
    want.merge(Text(158, "TR/AC"));
    want.merge(Text(254, "2012.02.09"));
    want[294] = {0x01, 0x00, 0x00, 0x00};
    // Seconds since the start of 2000, low byte first: 9511 days x 86400 + 30600 = 821781000 =
    // 0x30FB6208.
    want[298] = {0x08, 0x62, 0xFB, 0x30};
    // The MAC address keeps the order of its text, while the IP settings below are numbers stored
    // low byte first: the mask 0xFFFFFF00 becomes 00 FF FF FF.
    want[302] = {0x02, 0x5A, 0x3C, 0x71, 0x0E, 0x94};
    want[308] = {0x01, 0x00, 0x00, 0x00};
    want[312] = {0xE0, 0x01, 0xA8, 0xC0};
    want[316] = {0x00, 0xFF, 0xFF, 0xFF};
    want[320] = {0x01, 0x01, 0xA8, 0xC0};
    // The baud rate is stored as its place in a table, counted from 0, not as a number: 4 stands
    // for the default 115200.
    want[330] = {0x04, 0x00, 0x00, 0x00};
    want[334] = {0x01, 0x00, 0x00, 0x00};
    want[342] = {0x01, 0x00, 0x00, 0x00};
    want[346] = {0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01};
    ExpectRecord(r, want);
}

TEST(BuildSetupRecord, CutsTextsAndMarksUnknownListTexts) {
    CVMSetProfile p;
    p.manufacturer = QString(30, 'M');  // passes the identity check, cut to the 22-byte field
    p.serial_number = QString(32, 'S');
    p.language = "language16";  // any case
    // A text outside its table is stored as 0xFFFFFFFF, as the checks at 342 and 330 show for this
    // one and for the baud rate 4800.
    p.touch_sensor_type = "Nowhere";
    p.fp_sensor_type = "HRK563 (WT5182)";
    p.baudrate_new = "4800";
    // Both bytes of 6000 and of 7000 are non-zero, so either port would show up in the bytes
    // checked at 328.
    p.tcp_port = 6000;
    p.device_port = 7000;
    p.password_new = 12345678;
    p.output_failed_wiegand = 1;
    p.use_fp_touch = 1;
    const DeviceSetupRecord r = vmset::BuildSetupRecord(p, 0);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(r[104 + i], 'M');
    EXPECT_EQ(r[126], 'V');  // the product name follows at once, no terminating zero
    for (int i = 0; i < 32; ++i) EXPECT_EQ(r[40 + i], 'S');
    EXPECT_EQ(r[72], 0);
    // Copied bytewise because fields such as the one at 355 are not aligned for a 32-bit read. The
    // value comes out in the host's byte order, so the expected numbers hold on a little-endian
    // machine.
    const auto get32 = [&r](int at) {
        uint32_t v;
        std::memcpy(&v, &r[at], 4);
        return v;
    };
    // List places count from 0, so the sixteenth language is 15.
    EXPECT_EQ(get32(294), 15u);
    EXPECT_EQ(get32(342), 0xFFFFFFFFu);
    EXPECT_EQ(get32(286), 1u);
    EXPECT_EQ(get32(330), 0xFFFFFFFFu);
    EXPECT_EQ(r[328], 0);  // the port is never written
    EXPECT_EQ(r[329], 0);
    EXPECT_EQ(get32(324), 12345678u);
    EXPECT_EQ(get32(338), 1u);
    EXPECT_EQ(get32(355), 1u);
}

// A record as a terminal sends it, field by field.
DeviceSetupRecord TerminalRecord() {
    // Starts as all zeros, so each text shorter than its field is ended by the zeros after it.
    DeviceSetupRecord r{};
    const auto put = [&r](int at, std::vector<uint8_t> bytes) {
        std::memcpy(&r[at], bytes.data(), bytes.size());
    };
    const auto text = [&r](int at, const std::string& s) {
        std::memcpy(&r[at], s.data(), s.size());
    };
    // Low byte first, so this is 0x12345678. The build number is shown in hex as "12345678", while
    // the next field, 0x07D0, is shown in decimal as "2000".
    put(0, {0x78, 0x56, 0x34, 0x12});
    put(4, {0xD0, 0x07, 0x00, 0x00});
    text(8, "MODEL-X");
    text(40, std::string(32, 'N'));  // full: no zero before the next field
    text(72, "NEXT");
    // Fills all 22 bytes up to the product name at 126. Reading must stop at the field's width, or
    // the manufacturer would run on into "PNAME".
    text(104, std::string(22, 'F'));
    text(126, "PNAME");
    text(158, "PTYPE");
    text(222, "FW 2.1");
    text(254, "2020.01.02");
    put(286, {0x01, 0, 0, 0});
    put(294, {0x05, 0, 0, 0});
    put(302, {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03});
    put(308, {0x07, 0, 0, 0});
    put(312, {0x05, 0x00, 0x00, 0x7F});
    put(316, {0x00, 0x00, 0xFF, 0xFF});
    put(320, {0x01, 0x00, 0x00, 0x7F});
    // 0x3039 = 12345. The port below is two bytes wide, 0x138D = 5005.
    put(324, {0x39, 0x30, 0, 0});
    put(328, {0x8D, 0x13});
    put(330, {0x02, 0, 0, 0});
    put(334, {0x05, 0, 0, 0});
    put(338, {0x01, 0, 0, 0});
    put(342, {0x03, 0, 0, 0});  // no such touch sensor type
    // A flag counts as set for a non-zero byte, so the 0x02 must read as 1. The last byte is no
    // flag but the key count, 0x0C = 12.
    put(346, {0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C});
    // This is 256 with a first byte of 0: looking at that byte alone would take the setting for
    // off, so all four must count.
    put(355, {0x00, 0x01, 0, 0});
    return r;
}

TEST(ApplySetupRecord, TakesEveryReadField) {
    CVMSetProfile p;
    vmset::ApplySetupRecord(TerminalRecord(), p);
    EXPECT_EQ(p.build_number, "12345678");
    EXPECT_EQ(p.max_user_count, "2000");
    EXPECT_EQ(p.device_model, "MODEL-X");
    EXPECT_EQ(p.serial_number, QString(32, 'N'));
    EXPECT_EQ(p.manufacturer, QString(22, 'F'));
    EXPECT_EQ(p.product_name, "PNAME");
    EXPECT_EQ(p.product_type, "PTYPE");
    EXPECT_EQ(p.firmware_version, "FW 2.1");
    EXPECT_EQ(p.release_date, "2020.01.02");
    EXPECT_EQ(p.fp_sensor_type, "HRK563 (WT5182)");
    EXPECT_EQ(p.language, "Language06");
    EXPECT_EQ(p.mac_address, "AA-BB-CC-01-02-03");
    // One number in the record fills both the current and the new setting. The address, password,
    // port and baud rate pairs below work the same way.
    EXPECT_EQ(p.machine_id, 7);
    EXPECT_EQ(p.machine_id_new, 7);
    EXPECT_EQ(p.ip_address, 0x7F000005u);
    EXPECT_EQ(p.ip_address_new, 0x7F000005u);
    EXPECT_EQ(p.subnet_mask, 0xFFFF0000u);
    EXPECT_EQ(p.gateway, 0x7F000001u);
    EXPECT_EQ(p.password, 12345);
    EXPECT_EQ(p.password_new, 12345);
    EXPECT_EQ(p.tcp_port, 5005);
    EXPECT_EQ(p.device_port, 5005);
    EXPECT_EQ(p.baudrate, "38400");
    EXPECT_EQ(p.baudrate_new, "38400");
    EXPECT_EQ(p.monitor_tamper, 1);
    EXPECT_EQ(p.use_fp_touch, 1);
    EXPECT_EQ(p.touch_sensor_type, "Onboard");  // index 3 is out of the table: kept
    EXPECT_EQ(p.use_tcp, 0);
    EXPECT_EQ(p.use_rs485, 1);
    EXPECT_EQ(p.use_usb, 0);
    EXPECT_EQ(p.use_wiegand, 1);
    EXPECT_EQ(p.alarm_function, 0);
    EXPECT_EQ(p.access_control, 0);
    EXPECT_EQ(p.simple_lock, 0);
    EXPECT_EQ(p.key_count, 12);
    EXPECT_EQ(p.output_failed_wiegand, 1);
    // Set by every read, whatever the record says.
    EXPECT_EQ(p.udisk, "SD Card");
    EXPECT_EQ(p.use_id_card, 1);
}

TEST(ApplySetupRecord, KeepsListTextsOutsideTheirTables) {
    DeviceSetupRecord r{};
    // 0xFFFFFFFF is also what BuildSetupRecord writes for a text it does not know, so reading it
    // back must change nothing.
    for (int at : {286, 294, 330, 342}) std::memset(&r[at], 0xFF, 4);
    CVMSetProfile p;
    // Values other than the defaults, so that keeping the text can be told from resetting it.
    p.language = "Language09";
    p.baudrate = "9600";
    vmset::ApplySetupRecord(r, p);
    EXPECT_EQ(p.fp_sensor_type, "HRW562 (QL2719)");
    EXPECT_EQ(p.language, "Language09");
    EXPECT_EQ(p.baudrate, "9600");
    EXPECT_EQ(p.baudrate_new, "115200");
    EXPECT_EQ(p.touch_sensor_type, "Onboard");
}

}  // namespace
