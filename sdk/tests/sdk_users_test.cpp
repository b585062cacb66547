// Connecting, users and enrolment records end to end against the fake terminal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/byte_order.h"
#include "records.h"
#include "sdk_test_util.h"

namespace {

using namespace sdktest;
using fake::Fault;

constexpr uint32_t kMachine = ConnectedTerminal::kMachine;

class SdkUsers : public ConnectedTerminal {};

TEST_F(SdkUsers, ConnectEnableAndDisconnect) {
    EXPECT_EQ(LastError(kMachine), 0);
    // A second connect on the machine number is refused; the first keeps working.
    EXPECT_EQ(station.Connect(), 0);
    EXPECT_EQ(_EnableDevice(kMachine, 0), 1);
    EXPECT_FALSE(device.Enabled());
    EXPECT_EQ(_EnableDevice(kMachine, 1), 1);
    EXPECT_TRUE(device.Enabled());
    EXPECT_EQ(_Disconnect(kMachine), 1);
    EXPECT_EQ(_Disconnect(kMachine), 0);
    int32_t code = 0;
    EXPECT_EQ(_GetLastError(kMachine, &code), 0);
    EXPECT_EQ(code, 501);
    EXPECT_EQ(_EnableDevice(kMachine, 1), 0);
    ASSERT_EQ(station.Connect(), 1);
}

TEST_F(SdkUsers, EnableAcceptsAnyResult) {
    terminal.SetHandler(0x102, fake::Scripted(fake::Script{1, {{fake::Phase::Exe, 0, 0, {}, 0}}}));
    EXPECT_EQ(_EnableDevice(kMachine, 0), 1);
    EXPECT_EQ(LastError(kMachine), 0);
}

TEST(SdkConnect, FailedConnectKeepsItsReason) {
    Station s{9, "127.0.0.2", 55};
    struct Case {
        const char16_t* address;
        uint16_t port;
        uint32_t password;
        int32_t code;
    };
    const Case cases[] = {
        {u"127.0.0.2", s.port, 56, 7},  // password refused
        {u"127.0.0.2", 1, 55, 5},       // nothing listens
        {u"10.1", s.port, 55, 103},     // not an address
        {u"127.0.0.256", s.port, 55, 103},
    };
    for (const Case& c : cases) {
        Text address(c.address);
        EXPECT_EQ(_ConnectTcpip(9, address.get(), c.port, static_cast<int32_t>(c.password)), 0);
        int32_t code = 0;
        EXPECT_EQ(_GetLastError(9, &code), 0);  // no terminal registered
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(s.terminal.Connections(), 1);  // the bad addresses never reached the link
    ASSERT_EQ(s.Connect(), 1);
    EXPECT_EQ(LastError(9), 0);
    _Disconnect(9);
    EXPECT_EQ(LastError(9), 501);
}

TEST(SdkConnect, FailedSerialConnectIsTriedAfresh) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(_ConnectSerial(11, 99, 9600), 0);
        EXPECT_EQ(LastError(11), 1);  // the port cannot be opened
    }
    EXPECT_EQ(_Disconnect(11), 0);
}

TEST_F(SdkUsers, EnrollRecordRoundTrip) {
    const Bytes record = Pattern(2864, 1);
    Bytes copy = record;
    EXPECT_EQ(_SetEnrollData(kMachine, 12345678, copy.data()), 1);
    EXPECT_EQ(device.Enroll(12345678), record);
    Bytes back(2864 + 16, 0xEE);
    EXPECT_EQ(_GetEnrollData(kMachine, 12345678, back.data()), 1);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 2864), record);
    EXPECT_EQ(Bytes(back.begin() + 2864, back.end()), Bytes(16, 0xEE));

    // A user the terminal does not hold: refused, and the caller's record stays as it was.
    Bytes untouched(2864, 0x11);
    EXPECT_EQ(_GetEnrollData(kMachine, 42, untouched.data()), 0);
    EXPECT_EQ(LastError(kMachine), 101);
    EXPECT_EQ(untouched, Bytes(2864, 0x11));
}

TEST_F(SdkUsers, EnrollWriteRefusals) {
    struct Case {
        uint32_t reason;
        int32_t code;
    };
    for (const Case c :
         {Case{1, 503}, Case{3, 503}, Case{5, 503}, Case{2, 104}, Case{4, 104}, Case{7, 501}}) {
        device.RefuseNextEnroll(c.reason);
        Bytes record = Pattern(2864, 2);
        EXPECT_EQ(_SetEnrollData(kMachine, 5, record.data()), 0);
        EXPECT_EQ(LastError(kMachine), c.code) << c.reason;
    }
    EXPECT_FALSE(device.HasUser(5));
}

TEST_F(SdkUsers, ArgumentChecksSendNothing) {
    Bytes record(2864);
    const size_t before = terminal.Events().size();
    struct Case {
        const char* what;
        int32_t result;
    };
    const Case cases[] = {
        {"delete 100000000", _DeleteEnrollData(kMachine, 100000000)},
        {"get 100000000", _GetEnrollData(kMachine, 100000000, record.data())},
        {"privilege 2", _ModifyPrivilege(kMachine, 1, 2)},
        {"write 0", _WriteAllEnrollData(kMachine, 0, nullptr, 0)},
        {"write 2001", _WriteAllEnrollData(kMachine, 2001, nullptr, 0)},
        {"name without pointer", _SetUserName(kMachine, 1, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(terminal.Events().size(), before);
}

TEST_F(SdkUsers, TextForm) {
    Bytes stored;
    terminal.SetHandler(0x104, [&](fake::Session& s, const fake::Command&) {
        if (!s.Ack()) return;
        if (auto text = s.RecvBig(2884)) {
            stored = *text;
            s.Exe(1, 0);
        }
    });
    terminal.SetHandler(0x103, [&](fake::Session& s, const fake::Command&) {
        if (s.Ack()) s.SendBig(stored);
    });
    const Bytes record = Pattern(2864, 3);
    Bytes copy = record;
    Text card(u"0012345678");
    EXPECT_EQ(_SetEnrollDataString(kMachine, 77, copy.data(), card.ptr()), 1);
    ASSERT_EQ(stored.size(), 2884u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 32),
              Bytes(record.begin(), record.begin() + 32));
    EXPECT_EQ(std::string(stored.begin() + 32, stored.begin() + 43),
              std::string("0012345678\0", 11));
    EXPECT_EQ(Bytes(stored.begin() + 49, stored.begin() + 2881),
              Bytes(record.begin() + 32, record.end()));

    Bytes back(2864);
    BSTR text = nullptr;
    EXPECT_EQ(_GetEnrollDataString(kMachine, 77, back.data(), &text), 1);
    EXPECT_EQ(back, record);
    EXPECT_EQ(Take(text), u"0012345678");
}

TEST_F(SdkUsers, UserInfo) {
    int32_t info[4] = {1, 2, 1, 5};
    EXPECT_EQ(_SetUserInfo(kMachine, 300, info), 1);
    EXPECT_EQ(device.InfoWord(300), 0x002C0401u);
    int32_t back[4] = {};
    EXPECT_EQ(_GetUserInfo(kMachine, 300, back), 1);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(info, info + 4));

    const size_t sets = CommandsSeen(terminal, 0x106);
    for (const auto& bad : {std::vector<int32_t>{258, 0, 0, 0}, std::vector<int32_t>{0, 0, 0, 601},
                            std::vector<int32_t>{513, 0, 0, 0}}) {
        EXPECT_EQ(_SetUserInfo(kMachine, 300, const_cast<int32_t*>(bad.data())), 0);
        EXPECT_EQ(LastError(kMachine), 104);
    }
    EXPECT_EQ(CommandsSeen(terminal, 0x106), sets);
    EXPECT_EQ(device.InfoWord(300), 0x002C0401u);

    // A user the terminal does not hold.
    EXPECT_EQ(_GetUserInfo(kMachine, 301, back), 0);
    EXPECT_EQ(LastError(kMachine), 501);
}

TEST_F(SdkUsers, UserInfoTextForm) {
    uint8_t record[40] = {};
    record[0] = 0x99;
    EXPECT_EQ(_GetUserInfoString(kMachine, 5, record, nullptr), 1);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(_GetUserInfoString(kMachine, 100000000, record, nullptr), 0);
    EXPECT_EQ(record[0], 19);
    EXPECT_EQ(CommandsSeen(terminal, 0x105), 0u);

    Bytes sent;
    terminal.SetHandler(0x106, [&](fake::Session& s, const fake::Command&) {
        if (!s.Ack() || !s.Exe(1, 0)) return;
        if (auto data = s.RecvBig(40)) {
            sent = *data;
            s.Exe(1, 0);
        }
    });
    uint8_t in[33] = {};
    for (int i = 0; i < 16; ++i) in[i] = static_cast<uint8_t>(0xA0 + i);
    platform::PutLe32(in + 16, 1);
    platform::PutLe32(in + 20, 2);
    platform::PutLe32(in + 24, 1);
    platform::PutLe32(in + 28, 5);
    in[32] = 0x5C;
    uint8_t value[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(_SetUserInfoString(kMachine, 5, in, value), 1);
    ASSERT_EQ(sent.size(), 40u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 16), Bytes(in, in + 16));
    EXPECT_EQ(Bytes(sent.begin() + 16, sent.begin() + 25),
              (Bytes{0x01, 0x04, 0x2C, 0x00, 0x5C, 0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST_F(SdkUsers, NamesAndPrivilege) {
    struct Case {
        std::u16string name;
        std::u16string stored;
    };
    const Case cases[] = {{u"  Kim Minji  ", u"Kim Minji"},
                          {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", u"ABCDEFGHIJKLMNOPQRSTUV"}};
    for (const Case& c : cases) {
        Text name(c.name);
        EXPECT_EQ(_SetUserName(kMachine, 12, name.ptr()), 1);
        EXPECT_EQ(device.Name(12), c.stored);
    }
    BSTR none = nullptr;
    EXPECT_EQ(_SetUserName(kMachine, 12, &none), 1);
    EXPECT_EQ(device.Name(12), u"");

    device.PutUser(13, Pattern(2864, 4));
    device.SetName(13, u"\uD64D\uAE38\uB3D9");
    BSTR got = nullptr;
    EXPECT_EQ(_GetUserName(kMachine, 13, &got), 1);
    EXPECT_EQ(Take(got), u"\uD64D\uAE38\uB3D9");

    EXPECT_EQ(_ModifyPrivilege(kMachine, 13, 1), 1);
    EXPECT_EQ(device.Privilege(13), 1);
    EXPECT_EQ(_DeleteEnrollData(kMachine, 13), 1);
    EXPECT_FALSE(device.HasUser(13));
    EXPECT_EQ(_DeleteEnrollData(kMachine, 13), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    device.PutUser(14, Bytes(2864));
    EXPECT_EQ(_EmptyEnrollData(kMachine), 1);
    EXPECT_EQ(device.UserCount(), 0u);
}

Bytes Entry(uint32_t id, uint8_t privilege, uint8_t flags) {
    Bytes e(8, 0);
    platform::PutLe32(e.data(), id);
    e[4] = privilege;
    e[5] = flags;
    return e;
}

TEST_F(SdkUsers, UserList) {
    uint32_t id = 0;
    Bytes record(2864);
    // Empty terminal: 1 with 502, and the walk has nothing.
    EXPECT_EQ(_ReadAllUserID(kMachine), 1);
    EXPECT_EQ(LastError(kMachine), 502);
    EXPECT_EQ(_GetAllUserID(kMachine, &id, record.data()), 0);
    EXPECT_EQ(LastError(kMachine), 502);

    device.SetRawUserList(
        std::vector<Bytes>{Entry(5, 0, 0x01), Entry(9, 0, 0x10), Entry(5, 1, 0x08)});
    EXPECT_EQ(_ReadAllUserID(kMachine), 1);
    EXPECT_EQ(LastError(kMachine), 0);
    EXPECT_EQ(_GetAllUserID(kMachine, &id, record.data()), 1);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(platform::GetLe32(&record[4]), 1u);   // card
    EXPECT_EQ(platform::GetLe32(&record[8]), 1u);   // finger 1
    EXPECT_EQ(platform::GetLe32(&record[20]), 1u);  // the later entry's privilege
    EXPECT_EQ(_GetAllUserID(kMachine, &id, record.data()), 1);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(platform::GetLe32(&record[0]), 1u);  // temporary ID
    EXPECT_EQ(_GetAllUserID(kMachine, &id, record.data()), 0);
    EXPECT_EQ(LastError(kMachine), 502);
}

TEST_F(SdkUsers, CachesBelongToTheirTerminal) {
    Station other{8, "127.0.0.3"};
    ASSERT_EQ(other.Connect(), 1);
    device.PutUser(21, Bytes(2864));
    device.PutUser(22, Bytes(2864));
    other.device.PutUser(31, Bytes(2864));
    uint32_t id = 0;
    Bytes record(2864);
    // A terminal that never read its list has none to walk.
    EXPECT_EQ(_GetAllUserID(8, &id, record.data()), 0);
    EXPECT_EQ(LastError(8), 103);
    ASSERT_EQ(_ReadAllUserID(kMachine), 1);
    EXPECT_EQ(_GetAllUserID(kMachine, &id, record.data()), 1);
    EXPECT_EQ(id, 21u);
    // Reading the other terminal's list leaves this walk where it was.
    ASSERT_EQ(_ReadAllUserID(8), 1);
    EXPECT_EQ(_GetAllUserID(kMachine, &id, record.data()), 1);
    EXPECT_EQ(id, 22u);
    EXPECT_EQ(_GetAllUserID(8, &id, record.data()), 1);
    EXPECT_EQ(id, 31u);
    _Disconnect(8);
}

std::vector<std::vector<int32_t>> g_progress;
int32_t Progress(int32_t user, int32_t direction, int32_t percent, int32_t id) {
    g_progress.push_back({user, direction, percent, id});
    return 0;
}

TEST_F(SdkUsers, BulkReadOfAThousandRecords) {
    for (uint32_t id = 1; id <= 1000; ++id) device.PutUser(id * 10, Pattern(2864, id));
    g_progress.clear();
    int32_t count = -1;
    EXPECT_EQ(_ReadAllEnrollData(kMachine, &count, &Progress, 77), 1);
    EXPECT_EQ(count, 1000);
    ASSERT_EQ(g_progress.size(), 1000u);
    EXPECT_EQ(g_progress[0], (std::vector<int32_t>{77, 0, 0, 10}));
    EXPECT_EQ(g_progress[999], (std::vector<int32_t>{77, 0, 99, 10000}));
    EXPECT_EQ(g_progress[500][2], 50);
    uint32_t id = 0;
    Bytes record(2864);
    for (int32_t i : {0, 499, 999}) {
        EXPECT_EQ(_GetEnrollDataFromIndex(kMachine, i, &id, record.data()), 1);
        EXPECT_EQ(id, static_cast<uint32_t>(i + 1) * 10);
        EXPECT_EQ(record, Pattern(2864, static_cast<uint32_t>(i + 1)));
    }
    EXPECT_EQ(_GetEnrollDataFromIndex(kMachine, 1000, &id, record.data()), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(_GetEnrollDataFromIndex(kMachine, -1, &id, record.data()), 0);
    EXPECT_EQ(LastError(kMachine), 103);
}

TEST_F(SdkUsers, BulkReadOfAnEmptyTerminal) {
    int32_t count = -1;
    EXPECT_EQ(_ReadAllEnrollData(kMachine, &count, nullptr, 0), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LastError(kMachine), 0);
}

TEST_F(SdkUsers, BulkWrite) {
    Bytes record = Pattern(2864, 9);
    EXPECT_EQ(_SetEnrollDataToIndex(kMachine, 0, 100, record.data()), 1);
    EXPECT_EQ(_SetEnrollDataToIndex(kMachine, 2, 300, record.data()), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(_SetEnrollDataToIndex(kMachine, 0, 100, record.data()), 1);  // a new 0 restarts
    EXPECT_EQ(_SetEnrollDataToIndex(kMachine, 1, 200, record.data()), 1);
    EXPECT_EQ(_SetEnrollDataToIndex(kMachine, 2, 300, record.data()), 1);
    g_progress.clear();
    EXPECT_EQ(_WriteAllEnrollData(kMachine, 3, &Progress, 5), 1);
    ASSERT_EQ(g_progress.size(), 3u);
    EXPECT_EQ(g_progress[2], (std::vector<int32_t>{5, 1, 66, 300}));
    for (uint32_t id : {100u, 200u, 300u}) {
        ASSERT_TRUE(device.HasUser(id));
        Bytes expected = record;
        platform::PutLe32(&expected[32], id);  // the user ID travels over the first finger bytes
        EXPECT_EQ(device.Enroll(id), expected);
    }
    // The write restarts the fill sequence.
    EXPECT_EQ(_SetEnrollDataToIndex(kMachine, 3, 400, record.data()), 0);
}

TEST_F(SdkUsers, OversizeCountsAreRefused) {
    struct Case {
        uint16_t code;
        uint32_t count;
    };
    for (const Case c : {Case{0x109, 60002}, Case{0x120, 30002}, Case{0x120, 0xFFFFFFFF}}) {
        device.AnnounceOnce(c.code, c.count);
        int32_t count = 0;
        const int ok = c.code == 0x109 ? _ReadAllUserID(kMachine)
                                       : _ReadAllEnrollData(kMachine, &count, nullptr, 0);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(LastError(kMachine), 102);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(_EnableDevice(kMachine, 1), 1);  // the next operation works
    }
}

TEST_F(SdkUsers, LinkFailures) {
    int32_t info[4];
    device.PutUser(1, Bytes(2864));
    // The terminal closes instead of answering: the receive fails.
    terminal.InjectFault({Fault::None});
    terminal.InjectFault({Fault::Close});
    EXPECT_EQ(_GetUserInfo(kMachine, 1, info), 0);
    EXPECT_EQ(LastError(kMachine), 102);
    // The command is refused, and refused again after the reopen.
    terminal.InjectFault({Fault::Refuse});
    terminal.InjectFault({Fault::None});
    terminal.InjectFault({Fault::None});
    terminal.InjectFault({Fault::Refuse});
    EXPECT_EQ(_GetUserInfo(kMachine, 1, info), 0);
    EXPECT_EQ(LastError(kMachine), 101);
    // A corrupted data frame.
    terminal.InjectFault({Fault::None});
    terminal.InjectFault({Fault::None});
    terminal.InjectFault({Fault::WrongSum});
    EXPECT_EQ(_GetUserInfo(kMachine, 1, info), 0);
    EXPECT_EQ(LastError(kMachine), 102);
    EXPECT_EQ(_GetUserInfo(kMachine, 1, info), 1);
}

// The command frame on the wire, read by a bare socket standing in for the terminal.
TEST(SdkWire, EnrollReadCommandFrame) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000005);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Bytes command(16);
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::close(listener);  // nothing to reconnect to once the frame is read
        uint8_t login[16];
        ::recv(fd, login, 16, MSG_WAITALL);
        const uint8_t answer[] = {0x5A, 0xA5, 0x07, 0x00, 0x01, 0x00, 0x07, 0x01,  // vACK
                                  0xAA, 0x55, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x07, 0x01};  // vEXE result 1
        ::send(fd, answer, sizeof answer, 0);
        ::recv(fd, command.data(), 16, MSG_WAITALL);
        ::close(fd);
    });
    Text address(u"127.0.0.5");
    ASSERT_EQ(_ConnectTcpip(7, address.get(), ntohs(a.sin_port), 0), 1);
    Bytes record(2864);
    _GetEnrollData(7, 12345678, record.data());
    peer.join();
    _Disconnect(7);
    EXPECT_EQ(command, (Bytes{0x55, 0xAA, 0x07, 0x00, 0x79, 0x19, 0x03, 0x01, 0x4E, 0x61, 0xBC,
                              0x00, 0x00, 0x00, 0x07, 0x03}));
}

}  // namespace
