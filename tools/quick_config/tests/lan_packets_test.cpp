// The LAN packets against bytes worked out by hand from the protocol's layout.
#include "lan_packets.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentrim {
namespace {

using Bytes = std::vector<uint8_t>;

// A search reply as a terminal sends it: unique ID 0x0A0B0C0D/1, machine 7, 192.168.1.50,
// 255.255.255.0, gateway 192.168.1.1, port 4370, language 2, server 10.0.0.9:5060, printer
// 10.0.0.7, firmware "FW 2.31".
Bytes HandReply() {
    // Room for the whole reply first: GCC 12 misreads the growth of a vector that began as a
    // 24-byte list as a copy past its bounds (-Warray-bounds).
    Bytes b;
    b.reserve(136);
    b.assign({0x84, 0xCB, 0x8F, 0xAA, 0x87, 0xCE, 0xFE, 0x05, 0x78, 0x52, 0x4D, 0x56,
              0x00, 0x00, 0x00, 0x80, 0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x00, 0x00, 0x00});
    b.resize(32, 0xEE);  // bytes 24-31, not interpreted
    for (uint8_t v :
         {0x07, 0x00, 0x00, 0x00, 0x32, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x01,
          0xA8, 0xC0, 0x12, 0x11, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x02, 0x00, 0x00, 0x00})
        b.push_back(v);
    b.resize(92, 0x44);  // bytes 60-91
    for (uint8_t v : {0x09, 0x00, 0x00, 0x0A, 0xC4, 0x13, 0x00, 0x00, 0x07, 0x00, 0x00, 0x0A})
        b.push_back(v);
    for (char c : std::string("FW 2.31")) b.push_back(static_cast<uint8_t>(c));
    b.resize(136, 0);
    return b;
}

TEST(LanPackets, RequestsAreTheHandVectors) {
    const Bytes search = {0x0D, 0x38, 0x58, 0x0C, 0xB2, 0x42, 0x8B, 0xEA,
                          0x78, 0x52, 0x4D, 0x56, 0x00, 0x00, 0x00, 0x00};
    const SearchRequestBytes s = EncodeSearchRequest();
    EXPECT_EQ(Bytes(s.begin(), s.end()), search);

    DeviceSetRequest r;
    r.UniqueIdLow = 0x0A0B0C0D;
    r.UniqueIdHigh = 1;
    r.MachineId = 7;
    r.IpAddress = 0xC0A80132;
    r.SubnetMask = 0xFFFFFF00;
    r.Gateway = 0xC0A80101;
    r.Port = 4370;
    r.Language = 2;
    const Bytes set = {0x0D, 0x38, 0x58, 0x0C, 0xB2, 0x42, 0x8B, 0xEA, 0x78, 0x52, 0x4D, 0x56,
                       0x01, 0x00, 0x00, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x00, 0x00, 0x00,
                       0x07, 0x00, 0x00, 0x00, 0x32, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF,
                       0x01, 0x01, 0xA8, 0xC0, 0x12, 0x11, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    const SetRequestBytes e = EncodeSetRequest(r);
    EXPECT_EQ(Bytes(e.begin(), e.end()), set);
}

TEST(LanPackets, ReplyFieldsAndTheirTexts) {
    const Bytes b = HandReply();
    const auto r = DecodeDiscoverResponse(b.data(), b.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(UniqueIdText(r->UniqueIdLow, r->UniqueIdHigh), "0A0B0C0D-00000001");
    EXPECT_EQ(r->MachineId, 7u);
    EXPECT_EQ(AddressText(r->IpAddress), "192.168.001.050");
    EXPECT_EQ(AddressText(r->SubnetMask), "255.255.255.000");
    EXPECT_EQ(AddressText(r->Gateway), "192.168.001.001");
    EXPECT_EQ(r->Port, 4370u);
    EXPECT_EQ(r->Language, 2u);
    EXPECT_EQ(AddressText(r->ServerIp), "010.000.000.009");
    EXPECT_EQ(r->ServerPort, 5060u);
    EXPECT_EQ(AddressText(r->PrinterIp), "010.000.000.007");
    EXPECT_EQ(FirmwareText(*r), "FW 2.31");
    // The record kept for the device operations carries the uninterpreted bytes along.
    const DiscoverBytes again = EncodeDiscoverResponse(*r);
    EXPECT_EQ(Bytes(again.begin(), again.end()), b);
}

TEST(LanPackets, RepliesAreCheckedByLengthAndLeadingWords) {
    const Bytes good = HandReply();
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    Bytes wrongFirst = good;
    wrongFirst[0] = 0x85;
    Bytes wrongMarker = good;
    wrongMarker[11] = 0x57;
    Bytes longer = good;
    longer.resize(200, 0x33);
    Bytes otherCommand = good;
    otherCommand[12] = 0x05;  // a search reply's command word is not examined
    const Case cases[] = {
        {"exact", good, true},
        {"100 bytes", Bytes(good.begin(), good.begin() + 100), false},
        {"135 bytes", Bytes(good.begin(), good.begin() + 135), false},
        {"200 bytes", longer, true},
        {"first word", wrongFirst, false},
        {"marker", wrongMarker, false},
        {"command word", otherCommand, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = DecodeDiscoverResponse(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.has_value(), c.accepted);
        if (r) {
            EXPECT_EQ(FirmwareText(*r), "FW 2.31");
        }
    }
}

TEST(LanPackets, FirmwareTextStaysWithinItsField) {
    Bytes b = HandReply();
    for (size_t i = 104; i < 136; ++i) b[i] = 'A';
    b.resize(200, 'B');  // bytes past the record must never join the text
    const auto r = DecodeDiscoverResponse(b.data(), b.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(FirmwareText(*r), std::string(32, 'A'));
}

TEST(LanPackets, SetAcknowledgement) {
    const Bytes ack = {0x84, 0xCB, 0x8F, 0xAA, 0x87, 0xCE, 0xFE, 0x05, 0x78, 0x52, 0x4D, 0x56,
                       0x01, 0x00, 0x00, 0x80, 1,    2,    3,    4,    5,    6,    7,    8};
    EXPECT_TRUE(IsSetAck(ack.data(), ack.size()));
    EXPECT_FALSE(IsSetAck(ack.data(), 23));
    Bytes search = ack;
    search[12] = 0x00;  // a search reply is no acknowledgement
    EXPECT_FALSE(IsSetAck(search.data(), search.size()));
}

}  // namespace
}  // namespace zentrim
