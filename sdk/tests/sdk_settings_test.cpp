// Device settings, door, identity texts, rule tables and general operations end to end.
#include <cstring>

#include "platform/byte_order.h"
#include "records.h"
#include "sdk_test_util.h"

namespace {

using namespace sdktest;

constexpr uint32_t kMachine = ConnectedTerminal::kMachine;

class SdkSettings : public ConnectedTerminal {};

TEST_F(SdkSettings, ReadIndexes) {
    device.SetInfo(2, 5);
    device.SetInfo(100, 0x65200001);
    device.SetStatus(7, 1234);
    struct Case {
        bool info;
        int32_t index;
        int32_t result, value, code;
    };
    const Case cases[] = {
        {true, 2, 1, 5, 0},     {true, 100, 1, 0x65200001, 0}, {true, 0, 0, 0, 103},
        {true, 18, 0, 0, 103},  {true, 99, 0, 0, 103},         {true, 101, 0, 0, 103},
        {false, 7, 1, 1234, 0}, {false, 0, 0, 0, 103},         {false, 10, 0, 0, 103},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        const int32_t r = c.info ? _GetDeviceInfo(kMachine, c.index, &value)
                                 : _GetDeviceStatus(kMachine, c.index, &value);
        EXPECT_EQ(r, c.result) << c.index;
        EXPECT_EQ(value, c.value) << c.index;
        EXPECT_EQ(LastError(kMachine), c.code) << c.index;
    }
}

TEST_F(SdkSettings, RefusedReadStillStoresTheValue) {
    terminal.SetHandler(0x117, fake::Scripted(fake::Script{1, {{fake::Phase::Exe, 0, 77, {}, 0}}}));
    int32_t value = 0;
    EXPECT_EQ(_GetDeviceInfo(kMachine, 3, &value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(LastError(kMachine), 501);
}

TEST_F(SdkSettings, WriteRanges) {
    struct Case {
        int32_t index, value, code;
    };
    const Case cases[] = {
        {100, 1, 103},       {0, 1, 103},  {5, 0, 104},  {5, 1, 0},      {14, -1, 104},
        {14, 2147483647, 0}, {16, 0, 104}, {16, 999, 0}, {13, 601, 104}, {13, 600, 0},
        {2, 14, 0},          {2, 15, 104}, {17, 4, 0},   {17, 5, 104},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_SetDeviceInfo(kMachine, c.index, c.value), c.code == 0 ? 1 : 0) << c.index;
        EXPECT_EQ(LastError(kMachine), c.code) << c.index << " " << c.value;
        if (c.code == 0) {
            EXPECT_EQ(device.Info(c.index), c.value) << c.index;
        }
    }
    EXPECT_EQ(device.SimpleCommands().size(), 6u);  // only the accepted ones were sent
}

TEST_F(SdkSettings, Door) {
    device.SetDoor(4, 9);
    int32_t status = 0, value = 0;
    EXPECT_EQ(_GetDoorStatus(kMachine, &status, &value), 1);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(_SetDoorStatus(kMachine, 2, 0), 1);
    EXPECT_EQ(_SetDoorStatus(kMachine, 1, 0), 1);
    EXPECT_EQ(_SetDoorStatus(kMachine, 6, -1), 1);
    EXPECT_EQ(_SetDoorStatus(kMachine, 10, 0), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(device.DoorCommands(),
              (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {1, 0}, {6, -1}}));

    // Refused after the values came: they stay with the caller.
    terminal.SetHandler(0x11B, [](fake::Session& s, const fake::Command&) {
        if (s.Ack() && s.SendFrame({3, 0, 0, 0}) && s.SendFrame({8, 0, 0, 0})) s.Exe(0, 0);
    });
    EXPECT_EQ(_GetDoorStatus(kMachine, &status, &value), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(value, 8);
}

TEST_F(SdkSettings, IdentityTexts) {
    const std::u16string company = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // all 32 units
    device.SetIdentity(std::string(32, 'P'), "SN-\xE9", company, 12, -3);
    BSTR text = nullptr;
    EXPECT_EQ(_GetProductCode(kMachine, &text), 1);
    EXPECT_EQ(Take(text), std::u16string(32, u'P'));
    EXPECT_EQ(_GetSerialNumber(kMachine, &text), 1);
    EXPECT_EQ(Take(text), u"SN-\u00E9");
    int32_t x = 0, y = 0;
    EXPECT_EQ(_GetCompanyName(kMachine, &text, &x, &y), 1);
    EXPECT_EQ(Take(text), company);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -3);
    EXPECT_EQ(_GetCompanyName(kMachine, &text, nullptr, &y), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(_GetMachineIP(nullptr, kMachine, &text), 0);
    EXPECT_EQ(LastError(kMachine), 501);
}

TEST_F(SdkSettings, RuleTablesSentAndReadBack) {
    const size_t ints[] = {0, 1024, 12288, 24, 70, 100, 36, 35, 4};
    for (int kind = 1; kind <= 8; ++kind) {
        std::vector<int32_t> table(ints[kind]);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<int32_t>((i * 7 + kind) % 20);
        EXPECT_EQ(_SetDeviceLongInfo(kMachine, kind, table.data()), 1) << kind;
        const fake::Bytes stored = device.Table(kind);
        EXPECT_FALSE(stored.empty());
        std::vector<int32_t> back(table.size() + 4, -9);
        EXPECT_EQ(_GetDeviceLongInfo(kMachine, kind, back.data()), 1) << kind;
        EXPECT_EQ(std::vector<int32_t>(back.end() - 4, back.end()), std::vector<int32_t>(4, -9));
        // What was read back, written again, is what the terminal held.
        EXPECT_EQ(_SetDeviceLongInfo(kMachine, kind, back.data()), 1) << kind;
        EXPECT_EQ(device.Table(kind), stored) << kind;
    }
    // The holiday {1, 12, 25, 0} as the terminal stores it.
    std::vector<int32_t> holidays(1024, 0);
    holidays[0] = 1;
    holidays[1] = 12;
    holidays[2] = 25;
    ASSERT_EQ(_SetDeviceLongInfo(kMachine, 1, holidays.data()), 1);
    EXPECT_EQ(platform::GetLe32(device.Table(1).data()), 0x339u);
    for (int kind : {0, 9}) {
        EXPECT_EQ(_SetDeviceLongInfo(kMachine, kind, holidays.data()), 0);
        EXPECT_EQ(_GetDeviceLongInfo(kMachine, kind, holidays.data()), 0);
        EXPECT_EQ(LastError(kMachine), 103);
    }
}

// A document built with the adders, as the device control builds the lock-status request.
BSTR LockStatusRequest(uint32_t machine) {
    BSTR doc = PortoraAllocString(u"", 0);
    Text request(u"REQUEST"), lock(u"GetLockStatus"), msgType(u"MSGTYPE"), req(u"request"),
        id(u"MachineID");
    EXPECT_EQ(_XML_AddString(&doc, request.get(), lock.get()), 1);
    EXPECT_EQ(_XML_AddString(&doc, msgType.get(), req.get()), 1);
    EXPECT_EQ(_XML_AddInt(&doc, id.get(), static_cast<int32_t>(machine)), 1);
    return doc;
}

TEST_F(SdkSettings, GeneralOperationLockStatus) {
    device.SetDoorSensor(1);
    BSTR doc = LockStatusRequest(kMachine);
    EXPECT_EQ(_GeneralOperationXML(kMachine, &doc), 1);
    Text sensor(u"DoorSensor");
    EXPECT_EQ(_XML_ParseInt(&doc, sensor.get()), 1);
    PortoraFreeString(doc);
    const auto requests = device.XmlRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              "<REQUEST>GetLockStatus</REQUEST>\r\n<MSGTYPE>request</MSGTYPE>\r\n"
              "<MachineID>7</MachineID>\r\n");
    // Its command frame carries the document's even length.
    bool seen = false;
    for (const auto& e : terminal.Events())
        if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x200) {
            EXPECT_EQ(e.cmd.p32, 88u);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(SdkSettings, GeneralOperationRefusals) {
    struct Case {
        const char16_t* doc;
        int32_t code;
    };
    const Case cases[] = {
        {u"<REQUEST>X</REQUEST>\r\n", 501},
        {u"<REQUEST>X</REQUEST>\r\n<MachineID>0</MachineID>\r\n", 501},
        {u"<REQUEST>X</REQUEST>\r\n<MachineID>1000</MachineID>\r\n", 501},
    };
    for (const Case& c : cases) {
        BSTR doc = PortoraAllocString(c.doc, static_cast<uint32_t>(std::u16string(c.doc).size()));
        BSTR before = doc;
        EXPECT_EQ(_GeneralOperationXML(kMachine, &doc), 0);
        EXPECT_EQ(doc, before);  // unchanged
        EXPECT_EQ(LastError(kMachine), c.code);
        PortoraFreeString(doc);
    }
    EXPECT_TRUE(device.XmlRequests().empty());

    // An answer longer than a document can be is refused without reading it.
    terminal.SetHandler(0x200, [](fake::Session& s, const fake::Command& c) {
        if (s.Ack() && s.Exe(1, 0) && s.RecvBig(c.p32) && s.Exe(1, 0)) s.Exe(1, 600000);
    });
    BSTR doc = LockStatusRequest(kMachine);
    EXPECT_EQ(_GeneralOperationXML(kMachine, &doc), 0);
    EXPECT_EQ(LastError(kMachine), 102);
    PortoraFreeString(doc);
    EXPECT_EQ(_EnableDevice(kMachine, 1), 1);
}

TEST_F(SdkSettings, ScriptedGeneralOperationAndOddLength) {
    device.SetXmlAnswer(
        [](const std::string&) { return std::string("<Value>&lt;ok&gt;</Value>\r\n"); });
    // 29 characters: sent as 30 bytes, the last a zero.
    BSTR doc = PortoraAllocString(u"<MachineID>7</MachineID>\r\n<A>", 29);
    ASSERT_EQ(_GeneralOperationXML(kMachine, &doc), 1);
    Text value(u"Value");
    BSTR out = nullptr;
    EXPECT_EQ(_XML_ParseString(&doc, value.get(), &out), 1);
    EXPECT_EQ(Take(out), u"<ok>");
    PortoraFreeString(doc);
    size_t p32 = 0;
    for (const auto& e : terminal.Events())
        if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x200) p32 = e.cmd.p32;
    EXPECT_EQ(p32, 30u);
}

TEST(SdkXml, AddersAndReaders) {
    BSTR doc = nullptr;
    Text name(u"Name"), value(u"1 < 2 > 0"), flag(u"On"), bin(u"Bin"), uni(u"Uni"),
        missing(u"Card");
    EXPECT_EQ(_XML_AddString(nullptr, name.get(), value.get()), 0);
    ASSERT_EQ(_XML_AddString(&doc, name.get(), value.get()), 1);
    ASSERT_EQ(_XML_AddBoolean(&doc, flag.get(), 5), 1);
    uint8_t bytes[] = {0x0A, 0xFF};
    ASSERT_EQ(_XML_AddBinaryByte(&doc, bin.get(), bytes, 2), 1);
    Text hangul(u"\uD55C");
    ASSERT_EQ(_XML_AddBinaryUnicode(&doc, uni.get(), hangul.ptr()), 1);
    EXPECT_EQ(
        std::u16string(doc, PortoraStringLength(doc)),
        u"<Name>1 &lt; 2 &gt; 0</Name>\r\n<On>1</On>\r\n<Bin>0AFF</Bin>\r\n<Uni>5CD5</Uni>\r\n");

    BSTR text = nullptr;
    EXPECT_EQ(_XML_ParseString(&doc, name.get(), &text), 1);
    EXPECT_EQ(Take(text), u"1 < 2 > 0");
    EXPECT_EQ(_XML_ParseBoolean(&doc, flag.get()), 1);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(_XML_ParseBinaryByte(&doc, bin.get(), out, 2), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x0A, 0xFF, 0xEE, 0xEE}));
    // The caller's capacity is the limit, and 0 or less reads nothing.
    EXPECT_EQ(_XML_ParseBinaryByte(&doc, bin.get(), out, 1), 0);
    EXPECT_EQ(_XML_ParseBinaryByte(&doc, bin.get(), out, 0), 0);
    EXPECT_EQ(_XML_ParseBinaryUnicode(&doc, uni.get(), &text, 2), 1);
    EXPECT_EQ(Take(text), u"\uD55C");
    EXPECT_EQ(_XML_ParseBinaryUnicode(&doc, uni.get(), &text, 0), 0);
    // A missing element is a failure, never an exception across the boundary.
    EXPECT_EQ(_XML_ParseInt(&doc, missing.get()), 0);
    EXPECT_EQ(_XML_ParseString(&doc, missing.get(), &text), 0);
    EXPECT_EQ(_XML_ParseBinaryLong(&doc, missing.get(), out, 4), 0);
    PortoraFreeString(doc);
}

TEST(SdkXml, FailedAppendLeavesTheDocument) {
    std::u16string big(524280, u'x');
    BSTR doc = PortoraAllocString(big.data(), static_cast<uint32_t>(big.size()));
    BSTR before = doc;
    Text tag(u"Tag"), value(u"does not fit");
    EXPECT_EQ(_XML_AddString(&doc, tag.get(), value.get()), 0);
    EXPECT_EQ(doc, before);
    EXPECT_EQ(PortoraStringLength(doc), 524280u);
    PortoraFreeString(doc);
}

}  // namespace
