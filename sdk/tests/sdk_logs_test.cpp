// Logs, access photos and the clock end to end against the fake terminal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/log_keeper.h"
#include "records.h"
#include "sdk_test_util.h"
#include "seconds2000.h"

namespace {

using namespace sdktest;

// Runs log reads, photos, the clock and simple commands through the SDK against a fake terminal
// and checks both what the caller gets and what the terminal saw. A read fetches the unread
// records, offers them to the thread's keeper if one is set, and acknowledges them; the walk
// functions then hand the records out one per call until they return 0 with error 502. Each
// terminal has its own walk, which a failed read leaves alone. After failures, a successful
// _EnableDevice shows that the connection is still in step.
constexpr uint32_t kMachine = ConnectedTerminal::kMachine;

// Seconds since 2000, ID and packed details, each little-endian. In an access word bit 0 is
// granted, the method starts at bit 1, the door mode at bit 9, and bit 25 marks a photo.
Bytes Record(uint32_t seconds, uint32_t id, uint32_t word) {
    Bytes r(12);
    platform::PutLe32(r.data(), seconds);
    platform::PutLe32(r.data() + 4, id);
    platform::PutLe32(r.data() + 8, word);
    return r;
}

class SdkLogs : public ConnectedTerminal {
  protected:
    // The twelve values of the access-log walk.
    struct Access {
        // User ID, granted, method and door mode are at 0 to 3; the date and time fill 6 to 11,
        // year first, with 256 added to the second when there is a photo.
        int32_t v[12] = {};
    };
    int NextAccess(uint32_t machine, Access* a) {
        int32_t* v = a->v;
        return _GetGeneralLogData(machine, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                  &v[8], &v[9], &v[10], &v[11]);
    }
};

TEST_F(SdkLogs, AccessLogReadAcknowledgedAndWalked) {
    for (uint32_t i = 0; i < 1000; ++i)
        device.AddAccessRecord(Record(789004747u + i, 1000 + i, (i % 2) | (3u << 9) | (1u << 25)));
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 1);
    EXPECT_EQ(LastError(kMachine), 0);
    // The acknowledgement carries the number of records taken, 1000 in one go, and the terminal
    // then counts them as read.
    EXPECT_EQ(AcknowledgementsAfter(device, 1), std::vector<uint32_t>{1000});
    EXPECT_EQ(device.UnreadAccess(), 0u);

    Access a;
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(NextAccess(kMachine, &a), 1) << i;
        ASSERT_EQ(a.v[0], 1000 + i);
        ASSERT_EQ(a.v[1], i % 2);
    }
    // The last one: 2024-12-31 23:59:07 + 999 s = 2025-01-01 00:15:46, photo flag set.
    EXPECT_EQ(std::vector<int32_t>(a.v + 3, a.v + 12),
              (std::vector<int32_t>{3, 0, 0, 2025, 1, 1, 0, 15, 46 + 256}));
    EXPECT_EQ(NextAccess(kMachine, &a), 0);
    EXPECT_EQ(LastError(kMachine), 502);

    // Nothing new: 0 with 502, and the walk is empty too.
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 0);
    EXPECT_EQ(LastError(kMachine), 502);
    EXPECT_EQ(NextAccess(kMachine, &a), 0);
    EXPECT_EQ(LastError(kMachine), 502);

    // Rewind: the next read returns every record again.
    EXPECT_EQ(_StartReadGeneralLogData(kMachine), 1);
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 1);
    // Two entries for three reads: the read that found nothing sent no acknowledgement.
    EXPECT_EQ(AcknowledgementsAfter(device, 2), (std::vector<uint32_t>{1000, 1000}));
    EXPECT_EQ(_DeleteReadGeneralLogData(kMachine), 1);
    EXPECT_EQ(_EmptyGeneralLogData(kMachine), 1);
}

TEST_F(SdkLogs, ManagementLog) {
    // Flag in bit 0 and code 0x45 from bit 1; the walk gives them after the ID, then the six parts
    // of the date and time.
    device.AddSuperRecord(Record(5140800u, 12, 1u | (0x45u << 1)));
    EXPECT_EQ(_ReadSuperLogData(kMachine), 1);
    int32_t v[9] = {};
    EXPECT_EQ(
        _GetSuperLogData(kMachine, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
        1);
    EXPECT_EQ(std::vector<int32_t>(v, v + 9),
              (std::vector<int32_t>{12, 1, 0x45, 2000, 2, 29, 12, 0, 0}));
    EXPECT_EQ(
        _GetSuperLogData(kMachine, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
        0);
    EXPECT_EQ(LastError(kMachine), 502);
    EXPECT_EQ(_StartReadSuperLogData(kMachine), 1);
    EXPECT_EQ(_DeleteReadSuperLogData(kMachine), 1);
    EXPECT_EQ(_EmptySuperLogData(kMachine), 1);
    // In the order of the calls: 0x10D rewinds, 0x10C deletes what was read, 0x10E empties the
    // log.
    EXPECT_EQ(device.SimpleCommands(), (std::vector<uint16_t>{0x10D, 0x10C, 0x10E}));
}

// The calling thread's keeper sees a read's records before the terminal is told they were read;
// records it cannot keep stay on the terminal, and the next exchange is clean.
TEST_F(SdkLogs, AReadIsKeptBeforeItIsAcknowledged) {
    struct Keeper {
        bool keep = true;
        std::vector<std::pair<int, std::vector<int32_t>>> seen;  // log, values
        std::vector<size_t> acks_before;
        const fake::FakeDevice* device = nullptr;
        // PlatformSetLogKeeper takes a plain function and a pointer that comes back as self, hence
        // static. One call gets a whole read: count records of 12 values each for the access log,
        // 9 for the management log.
        static int Keep(void* self, int access, const int32_t* values, uint32_t count) {
            auto* k = static_cast<Keeper*>(self);
            k->seen.emplace_back(access,
                                 std::vector<int32_t>(values, values + count * (access ? 12 : 9)));
            // Taken inside the call, this tells whether the acknowledgement had already gone out.
            k->acks_before.push_back(k->device->Acknowledgements().size());
            return k->keep ? 1 : 0;
        }
    };
    Keeper keeper;
    keeper.device = &device;
    // 2024-12-31 23:59:07, door mode 3, photo; then 2000-02-29 12:00:00, code 0x45.
    device.AddAccessRecord(Record(789004747u, 1000, 1u | (3u << 9) | (1u << 25)));
    device.AddAccessRecord(Record(789004748u, 1001, 6u << 1));
    device.AddSuperRecord(Record(5140800u, 12, 1u | (0x45u << 1)));
    // Method 6 goes in as 6 << 1 and shows up at index 2 of the second record; the first one's
    // photo makes its last value 7 + 256 = 263.
    const std::vector<int32_t> access = {1000, 1, 0, 3, 0, 0, 2024, 12, 31, 23, 59, 7 + 256,
                                         1001, 0, 6, 0, 0, 0, 2024, 12, 31, 23, 59, 8};
    const std::vector<int32_t> system = {12, 1, 0x45, 2000, 2, 29, 12, 0, 0};
    PlatformSetLogKeeper(&Keeper::Keep, &keeper);

    // A refused read fails with 501 and is acknowledged with a count of 0, so the terminal keeps 2
    // access records and 1 management record unread.
    keeper.keep = false;
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    EXPECT_EQ(_ReadSuperLogData(kMachine), 0);
    EXPECT_EQ(AcknowledgementsAfter(device, 2), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(device.UnreadAccess(), 2u);
    EXPECT_EQ(device.UnreadSuper(), 1u);
    EXPECT_EQ(_EnableDevice(kMachine, 1), 1);

    keeper.keep = true;
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 1);
    EXPECT_EQ(_ReadSuperLogData(kMachine), 1);
    // Cleared while the keeper object still exists; the last read below must run without one.
    PlatformSetLogKeeper(nullptr, nullptr);
    EXPECT_EQ(AcknowledgementsAfter(device, 4), (std::vector<uint32_t>{0, 0, 2, 1}));
    EXPECT_EQ(device.UnreadAccess(), 0u);
    ASSERT_EQ(keeper.seen.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keeper.seen[i].first, i % 2 == 0 ? 1 : 0);
        EXPECT_EQ(keeper.seen[i].second, i % 2 == 0 ? access : system);
        // Calls 0 and 1 were refused and 2 and 3 kept; call i must find exactly i earlier
        // acknowledgements, so its own had not gone yet.
        EXPECT_EQ(keeper.acks_before[i], i) << "kept only before its acknowledgement";
    }
    Access a;
    ASSERT_EQ(NextAccess(kMachine, &a), 1);
    EXPECT_EQ(std::vector<int32_t>(a.v, a.v + 12),
              std::vector<int32_t>(access.begin(), access.begin() + 12));
    int32_t v[9] = {};
    ASSERT_EQ(
        _GetSuperLogData(kMachine, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
        1);
    EXPECT_EQ(std::vector<int32_t>(v, v + 9), system);

    // No keeper on this thread: read and acknowledged as before.
    device.AddAccessRecord(Record(0, 3, 1));
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 1);
    EXPECT_EQ(keeper.seen.size(), 4u);
}

// The walk hands out the last read that succeeded, whether its thread had a keeper (the values
// it was handed) or not (unpacked by the walk), and a read that failed leaves it where it was.
TEST_F(SdkLogs, TheWalkHandsOutTheLastReadWithOrWithoutAKeeper) {
    enum class Keeper { None, Keeps, Refuses };
    struct Held {
        bool keep = true;
        std::vector<int32_t> values;
        static int Keep(void* self, int, const int32_t* values, uint32_t count) {
            auto* h = static_cast<Held*>(self);
            h->values.assign(values, values + 12 * count);
            return h->keep ? 1 : 0;
        }
    };
    // Each step builds on the one before. After the read of 7 and 8 the walk gives 7; the refused
    // read of 9 leaves it there, so 8 is next. Record 9 stays unread and comes with 10 in the next
    // kept read. A read with nothing new returns 0 as well, yet it empties the walk.
    const struct {
        const char* what;
        Keeper keeper;
        std::vector<uint32_t> added;  // user IDs of the records added before the read
        int32_t result;
        std::vector<int32_t> walked;  // user IDs handed out next, two at most
    } steps[] = {
        {"no keeper", Keeper::None, {1, 2, 3}, 1, {1}},
        {"kept", Keeper::Keeps, {4, 5, 6}, 1, {4, 5}},
        {"no keeper after a kept read", Keeper::None, {7, 8}, 1, {7}},
        {"refused: the walk goes on with the last read", Keeper::Refuses, {9}, 0, {8}},
        {"kept after a refusal", Keeper::Keeps, {10}, 1, {9, 10}},
        {"nothing new", Keeper::None, {}, 0, {}},
        {"kept after nothing", Keeper::Keeps, {11}, 1, {11}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // 2024-12-31 23:59:07, door mode 3, photo.
        for (uint32_t id : step.added)
            device.AddAccessRecord(Record(789004747u, id, 1u | (3u << 9) | (1u << 25)));
        Held held;
        held.keep = step.keeper == Keeper::Keeps;
        if (step.keeper != Keeper::None) PlatformSetLogKeeper(&Held::Keep, &held);
        EXPECT_EQ(_ReadGeneralLogData(kMachine), step.result);
        PlatformSetLogKeeper(nullptr, nullptr);
        // Values reach a refusing keeper too; they stay away only where none was set.
        EXPECT_EQ(held.values.empty(), step.keeper == Keeper::None);
        Access a;
        for (size_t i = 0; i < step.walked.size(); ++i) {
            ASSERT_EQ(NextAccess(kMachine, &a), 1) << i;
            EXPECT_EQ(std::vector<int32_t>(a.v, a.v + 12),
                      (std::vector<int32_t>{step.walked[i], 1, 0, 3, 0, 0, 2024, 12, 31, 23, 59,
                                            7 + 256}));
            // After a kept read the walk must give the very values the keeper saw; record i starts
            // at 12 * i.
            if (step.keeper == Keeper::Keeps) {
                EXPECT_EQ(std::vector<int32_t>(a.v, a.v + 12),
                          std::vector<int32_t>(held.values.begin() + 12 * i,
                                               held.values.begin() + 12 * (i + 1)));
            }
        }
        if (step.walked.empty()) {
            EXPECT_EQ(NextAccess(kMachine, &a), 0);
            EXPECT_EQ(LastError(kMachine), 502);
        }
        EXPECT_EQ(_EnableDevice(kMachine, 1), 1);
    }
}

// The acknowledgement cannot leave: between the keeping and the acknowledgement the PC's
// descriptor of its connection comes to name a socket that cannot send (one the link does not
// take for a closed connection to open again). The read fails, and the walk goes on with the
// records before it.
TEST_F(SdkLogs, AReadWhoseAcknowledgementCannotLeaveLeavesTheWalk) {
    for (uint32_t id : {1, 2, 3}) device.AddAccessRecord(Record(0, id, 1));
    ASSERT_EQ(_ReadGeneralLogData(kMachine), 1);
    Access a;
    ASSERT_EQ(NextAccess(kMachine, &a), 1);
    EXPECT_EQ(a.v[0], 1);

    // Record 4 is the one at stake: it reaches the keeper, but the failed acknowledgement must
    // keep it out of the walk.
    device.AddAccessRecord(Record(0, 4, 1));
    struct Cut {
        uint16_t port = 0;
        bool cut = false;
        static int Keep(void* self, int, const int32_t*, uint32_t) {
            auto* c = static_cast<Cut*>(self);
            // The descriptors are collected first, because the loop below opens and closes some,
            // which would change the directory while it is read.
            std::vector<int> fds;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
                fds.push_back(std::stoi(entry.path().filename().string()));
            for (const int fd : fds) {
                sockaddr_in peer{};
                socklen_t length = sizeof peer;
                // The fake terminal's sockets are in this process too, but its end of the
                // connection has the PC's port as peer. Matching the terminal's port picks the
                // PC's end.
                if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
                    peer.sin_family != AF_INET || ntohs(peer.sin_port) != c->port)
                    continue;
                // An unconnected datagram socket: a send fails, and nothing is there to read.
                const int unsent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                // dup2 closes the TCP socket and puts the datagram one under the same number, so
                // the SDK's stored descriptor now names a socket that cannot send.
                c->cut = unsent >= 0 && dup2(unsent, fd) == fd;
                close(unsent);
            }
            // The records count as kept, so the read's failure comes from the sending and not from
            // a refusal.
            return 1;
        }
    } cut{station.port};
    PlatformSetLogKeeper(&Cut::Keep, &cut);
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 0);
    PlatformSetLogKeeper(nullptr, nullptr);
    ASSERT_TRUE(cut.cut);
    EXPECT_EQ(LastError(kMachine), 101);
    // 2 and 3 are left from the first read, which had given out 1.
    for (int32_t id : {2, 3}) {
        ASSERT_EQ(NextAccess(kMachine, &a), 1) << id;
        EXPECT_EQ(a.v[0], id);
    }
    EXPECT_EQ(NextAccess(kMachine, &a), 0);
    EXPECT_EQ(LastError(kMachine), 502);
}

TEST_F(SdkLogs, ReadingAnotherTerminalKeepsThisWalk) {
    Station other{8, "127.0.0.3"};
    ASSERT_EQ(other.Connect(), 1);
    device.AddAccessRecord(Record(0, 1, 1));
    device.AddAccessRecord(Record(0, 2, 1));
    other.device.AddAccessRecord(Record(0, 9, 1));
    Access a;
    EXPECT_EQ(NextAccess(8, &a), 0);
    EXPECT_EQ(LastError(8), 103);  // never read
    ASSERT_EQ(_ReadGeneralLogData(kMachine), 1);
    ASSERT_EQ(NextAccess(kMachine, &a), 1);
    EXPECT_EQ(a.v[0], 1);
    // Reading machine 8 between the two steps must not disturb the place in the other walk.
    ASSERT_EQ(_ReadGeneralLogData(8), 1);
    ASSERT_EQ(NextAccess(kMachine, &a), 1);
    EXPECT_EQ(a.v[0], 2);  // acknowledged by the terminal, still here
    ASSERT_EQ(NextAccess(8, &a), 1);
    EXPECT_EQ(a.v[0], 9);
    _Disconnect(8);
}

TEST_F(SdkLogs, OversizeLogCountIsRefused) {
    device.AnnounceOnce(0x10F, 300002);
    EXPECT_EQ(_ReadGeneralLogData(kMachine), 0);
    EXPECT_EQ(LastError(kMachine), 102);
    // The count is refused with 102 before anything is acknowledged, so the terminal marks nothing
    // as read.
    EXPECT_TRUE(device.Acknowledgements().empty());
    device.AnnounceOnce(0x10B, 100002);
    EXPECT_EQ(_ReadSuperLogData(kMachine), 0);
    EXPECT_EQ(LastError(kMachine), 102);
    EXPECT_EQ(_EnableDevice(kMachine, 1), 1);
}

TEST_F(SdkLogs, Photos) {
    const Bytes jpeg = Pattern(5000, 3);
    const uint32_t when = sdk::ToSeconds2000({24, 12, 31, 23, 59, 7});
    device.SetPhoto(1234, when, jpeg);
    struct Case {
        const char* what;
        uint32_t user;
        int32_t capacity;
        int32_t result, size, code;
    };
    // A user without a photo gets result 1 with size 0 and error 501, so the result alone does not
    // tell that a photo came.
    const Case cases[] = {
        {"fits", 1234, 6000, 1, 5000, 0},
        {"exactly", 1234, 5000, 1, 5000, 0},
        {"too small", 1234, 4999, 0, 4999, 102},
        {"no photo", 99, 6000, 1, 0, 501},
    };
    for (const Case& c : cases) {
        // The 16 bytes past the capacity are a guard: they must keep 0xEE in each case.
        Bytes buffer(static_cast<size_t>(c.capacity) + 16, 0xEE);
        // Goes in as the room in the buffer and comes back as the photo's length; when the photo
        // does not fit it stays at the capacity, as with 4999.
        int32_t size = c.capacity;
        EXPECT_EQ(_GetPhotoLogData(kMachine, c.user, 2024, 12, 31, 23, 59, 7, &size, buffer.data()),
                  c.result)
            << c.what;
        EXPECT_EQ(size, c.size) << c.what;
        EXPECT_EQ(LastError(kMachine), c.code) << c.what;
        if (c.result && c.size) {
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.size), jpeg);
        }
        if (!c.result) {
            EXPECT_EQ(buffer, Bytes(buffer.size(), 0xEE)) << c.what;
        }
        EXPECT_EQ(Bytes(buffer.end() - 16, buffer.end()), Bytes(16, 0xEE)) << c.what;
        // Whatever happened, the next exchange starts clean.
        EXPECT_EQ(_EnableDevice(kMachine, 1), 1) << c.what;
    }
}

TEST_F(SdkLogs, Clock) {
    device.SetClock(789004799u);
    int32_t v[7] = {};
    EXPECT_EQ(_GetDeviceTime(kMachine, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 1);
    EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{2024, 12, 31, 23, 59, 59, 3}));

    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(_SetDeviceTime(kMachine), 1);
    std::tm local{};
    // The terminal is set to local time, so the expected value is built from local parts, with
    // 2025 becoming 25.
    localtime_r(&before, &local);
    const uint32_t expected =
        sdk::ToSeconds2000({(local.tm_year + 1900) % 100, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour, local.tm_min, local.tm_sec});
    // The difference is unsigned: a clock behind the expected time would wrap to a huge number and
    // fail, one up to 5 s ahead passes.
    EXPECT_LE(device.Clock() - expected, 5u);
}

TEST_F(SdkLogs, SimpleCommands) {
    EXPECT_EQ(_ClearKeeperData(kMachine), 1);
    EXPECT_EQ(_PowerOffDevice(kMachine), 1);
    EXPECT_EQ(_Restart(kMachine), 1);
    EXPECT_EQ(device.SimpleCommands(), (std::vector<uint16_t>{0x113, 0x11F, 0x510}));
    // Replaces the terminal's answer to 0x510 with a result of 0, which the SDK turns into a
    // failed call with 501.
    station.terminal.SetHandler(0x510,
                                fake::Scripted(fake::Script{1, {{fake::Phase::Exe, 0, 0, {}, 0}}}));
    EXPECT_EQ(_Restart(kMachine), 0);
    EXPECT_EQ(LastError(kMachine), 501);
}

// Last: the mode cannot be switched off again.
TEST_F(SdkLogs, DotNetModeReachesBuffersThroughOneMorePointer) {
    device.PutUser(5, Pattern(2864, 5));
    device.SetName(5, u"Lee");
    _DotNET();
    Bytes record(2864);
    // In this mode the call takes the address of a pointer to the buffer instead of the buffer
    // itself.
    uint8_t* pointer = record.data();
    EXPECT_EQ(_GetEnrollData(kMachine, 5, &pointer), 1);
    EXPECT_EQ(record, Pattern(2864, 5));
    BSTR name = nullptr;  // unchanged by the mode
    EXPECT_EQ(_GetUserName(kMachine, 5, &name), 1);
    EXPECT_EQ(Take(name), u"Lee");
}

}  // namespace
