// Address, identity and clock helpers against values worked out by hand.
#include <gtest/gtest.h>

#include "address_text.h"
#include "identity_text.h"
#include "rtc_seconds.h"

namespace {

using vmset::IPAddrFromStr;
using vmset::MacAddrFromStr;

TEST(IPAddrFromStr, Table) {
    struct Case {
        const char* text;
        int ok;
        uint32_t value;
    } const cases[] = {
        {"192.168.1.224", 1, 0xC0A801E0},
        {"1..3.4", 1, 0x01000304},
        {"0.0.0.0", 1, 0},
        {"255.255.255.255", 1, 0xFFFFFFFF},
        {"...", 1, 0},
        {"1.2.3", 0, 0},
        {"1.2.3.4.5", 0, 0},
        {"1.2.3.0004", 0, 0},
        {"1.2.3.256", 0, 0},  // would carry into the next octet: 1.2.4.0
        {"1.999.3.4", 0, 0},
        {"1.2.3.4 ", 0, 0},
        {"1.2.-3.4", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t a = 0x12345678;
        EXPECT_EQ(IPAddrFromStr(c.text, a), c.ok);
        EXPECT_EQ(a, c.ok ? c.value : 0x12345678u);  // untouched on refusal
    }
}

TEST(IPAddr2Str, HighByteFirst) {
    EXPECT_EQ(vmset::IPAddr2Str(0xC0A801E0), "192.168.1.224");
    EXPECT_EQ(vmset::IPAddr2Str(0x01000304), "1.0.3.4");
}

// Either case of hex digit is taken, but only dashes in their exact places: "025A-3C-71-0E-94-"
// has the right length and is still refused.
TEST(MacAddrFromStr, Table) {
    struct Case {
        const char* text;
        int ok;
        vmset::MacBytes bytes;
    } const cases[] = {
        {"02-5A-3C-71-0E-94", 1, {0x02, 0x5A, 0x3C, 0x71, 0x0E, 0x94}},
        {"02-5a-3c-71-0e-94", 1, {0x02, 0x5A, 0x3C, 0x71, 0x0E, 0x94}},
        {"FF-00-ff-10-Ab-cD", 1, {0xFF, 0x00, 0xFF, 0x10, 0xAB, 0xCD}},
        {"02:5A:3C:71:0E:94", 0, {}},
        {"02-5A-3C-71-0E-9", 0, {}},
        {"02-5A-3C-71-0E-944", 0, {}},
        {"02-5A-3C-71-0E-9G", 0, {}},
        {"025A-3C-71-0E-94-", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // On refusal only the return value is checked, not these bytes.
        vmset::MacBytes mac{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(MacAddrFromStr(c.text, mac), c.ok);
        if (c.ok) {
            EXPECT_EQ(mac, c.bytes);
            EXPECT_EQ(vmset::MacAddr2Str(mac), QString(c.text).toUpper());
        }
    }
}

TEST(CheckIdentityText, Table) {
    struct Case {
        QString text;
        int ok;
    } const cases[] = {
        {"", 1},
        {"Velmora", 1},
        {QString(32, 'x'), 1},
        {QString(33, 'x'), 0},
        {QString::fromUtf8("Velm\u00f6ra"), 0},  // above 127, although CP1252 has it
        {QString(1, QChar(127)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(vmset::CheckIdentityText(c.text), c.ok);
    }
}

// The March dates cross a leap day. 2000-03-01 is 31 + 29 = 60 days, times 86400 gives 5184000;
// 2004-03-01 is 1461 + 60 = 1521 days, giving 131414400.
TEST(Seconds2000, TerminalCalendar) {
    struct Case {
        QDateTime at;
        uint32_t seconds;
    } const cases[] = {
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), 0},
        {QDateTime(QDate(2000, 3, 1), QTime(0, 0, 0)), 5184000},
        {QDateTime(QDate(2004, 3, 1), QTime(0, 0, 0)), 131414400},
        {QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56)), 762525296},
        {QDateTime(QDate(2026, 1, 15), QTime(8, 30, 0)), 0x30FB6208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(vmset::Seconds2000(c.at), c.seconds);
    }
}

TEST(Seconds2000, ReadsTheInjectedClock) {
    // The clock is a process-wide callable handed out by reference. It is put back at the end, or
    // later tests would go on seeing the fixed time.
    auto saved = vmset::CurrentLocalClock();
    vmset::CurrentLocalClock() = [] { return QDateTime(QDate(2000, 3, 1), QTime(0, 0, 1)); };
    EXPECT_EQ(vmset::RtcGetSecondsForWindows(), 5184001u);
    vmset::CurrentLocalClock() = saved;
}

}  // namespace
