// Sending 1000 users with two fingers each to one fake controller on loopback, against the
// link moving the same enrolment records with SendBigDataX alone; prints the ratio.
// Target: the program adds at most 50%.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "data/template_file.h"
#include "data/user_table.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "timing.h"
#include "transfer/enrolled_users.h"
#include "trv9qcom.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kUsers = 1000;
// Both sides are timed once per round, and the fastest of the three rounds is kept for each.
constexpr int kRounds = 3;

}  // namespace

// Everything up to the first clock reading is set-up: the fake controller is listening and
// connected, and the user table and template files are filled. Connecting and writing files are
// therefore charged to neither side.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    ProgramFolder::Set(folder.path());
    QDir(folder.path()).mkpath("FingerTemplete");
    QDir(folder.path()).mkpath("FingerTemplete1");
    managertest::AnsweringEcho echo;
    Mod_PingTest::SetIcmpEchoer(&echo);
    Setup().ISCommTypeTcpIp = 1;

    // The device is built on the terminal, so the terminal is declared first and destroyed last.
    fake::FakeTerminal terminal(fake::Options{81, 0});
    fake::FakeDevice device(terminal);
    const uint16_t port = terminal.Listen("127.0.0.81");
    // The same records moved by the link alone: one command, then the bulk sends.
    terminal.SetHandler(0x7C, [](fake::Session& s, const fake::Command& c) {
        // After the acknowledgement the handler waits for as many 2864-byte records as the
        // command's p32 says. The timed link loop must send exactly that many, or one end is left
        // waiting or out of step.
        if (!s.Ack()) return;
        for (uint32_t i = 0; i < c.p32; ++i)
            if (!s.RecvBig(2864)) return;
    });

    site::ControllerTable& t = site::Controllers();
    t.ControllerCount = 1;
    t.ID[1] = "81";
    t.Address[1] = "127.0.0.81";
    t.Port[1] = QString::number(port);
    device::TRV9QPC1().Create(1);
    QString address = t.Address[1];
    if (!device::TRV9QPC1().Element(1)->ConnectTcpip(81, address, port, 0)) return 1;

    users::UserTable& u = users::Users();
    u.Reserve(kUsers);
    std::vector<uint8_t> raw(1404);
    for (int i = 1; i <= kUsers; ++i) {
        // The number is padded to eight digits, so user 7 becomes "00000007". The same text names
        // the user's template files below, so the table and the files must agree on it.
        const QString id = QString("%1").arg(i, 8, 10, QChar('0'));
        u.UserID[i] = id;
        u.CardType[i] = "0";
        u.CardID[i] = QString::number(1000 + i);
        u.FacilityCode[i] = "1";
        u.UserClass[i] = "0";
        u.UserMode[i] = "0";
        u.TimeZoneNo1[i] = "1";
        u.TimeZoneNo2[i] = "2";
        u.TempId[i] = "0";
        u.TempIdNumber[i] = "0";
        // The cast keeps the low eight bits: user 1 starts 1, 2, 3, while user 255 starts 255, 0,
        // 1. Neighbouring users thus get different data.
        for (size_t b = 0; b < raw.size(); ++b) raw[b] = static_cast<uint8_t>(i + b);
        const auto record =
            TemplateFile::BuildTemplateRecord(std::span<const uint8_t, 1404>(raw.data(), 1404));
        for (auto finger : {TemplateFile::Finger::First, TemplateFile::Finger::Second})
            TemplateFile::WriteTemplateFile(
                *TemplateFile::TemplateFilePath(folder.path().toStdString(), finger,
                                                id.toStdString()),
                record);
    }
    u.UserTableCount = kUsers;

    // Start values in seconds, far above a real round, so that the first round replaces both.
    double program = 1e9, link = 1e9;
    std::vector<uint8_t> record(2864, 0x5A);
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        // The results of these calls are not looked at here; the user count after the rounds shows
        // whether the users arrived.
        for (int i = 1; i <= kUsers; ++i) Mod_Database::fnc_SendEnrollUser(1, u.UserID[i]);
        program = std::min(program, Seconds(start));

        start = Clock::now();
        // The link calls that follow take no machine number, so the machine is chosen first.
        SetMachineIDX(81);
        if (!SendCommandX(0x7C, 0, kUsers)) return 1;
        for (int i = 0; i < kUsers; ++i)
            if (!SendBigDataX(record.data(), 2864)) return 1;
        link = std::min(link, Seconds(start));
    }
    // Each round sends the same 1000 ids, so the device must hold 1000 users after three rounds,
    // not 3000.
    if (device.UserCount() != static_cast<size_t>(kUsers)) {
        std::fprintf(stderr, "only %zu users arrived\n", device.UserCount());
        return 1;
    }
    Mod_TQ7000::fnc_DisconnectAll();
    // The percentage is the excess over the link: 30 ms against 20 ms gives 100 x (1.5 - 1) = 50%.
    // Missing the target changes only the printed figure, not the exit code.
    std::printf(
        "send 1000 users  program %.1f ms, link alone %.1f ms, program adds %.0f%% "
        "(target <= 50%%)\n",
        program * 1e3, link * 1e3, 100.0 * (program / link - 1));
    return 0;
}
