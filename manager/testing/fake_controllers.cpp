/*
 * Builds the controllers' side of a test: fake terminals listen on loopback, and the site table
 * and device control are filled in to reach them. StartControllers makes its own fakes and
 * connects to the port each one got, while PlaceController connects to a terminal the caller
 * already has. What a terminal received is read back from its event log, so tests can wait on a
 * command code.
 */
#include "testing/fake_controllers.h"

#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/site_tables.h"

namespace managertest {

fake::Bytes AccessRecord(uint32_t seconds, uint32_t user, uint8_t result) {
    fake::Bytes r(12, 0);
    for (int i = 0; i < 4; ++i) {
        // Low byte first: seconds 0x01020304 gives 04 03 02 01 in bytes 0-3. The user follows in
        // bytes 4-7, and bytes 9-11 stay zero.
        r[i] = static_cast<uint8_t>(seconds >> (8 * i));
        r[4 + i] = static_cast<uint8_t>(user >> (8 * i));
    }
    r[8] = result;
    return r;
}

int32_t AnsweringEcho::Echo(uint32_t address, std::string_view, int) {
    // Counted before the answer is chosen, so timed-out pings count too.
    ++pings;
    return answers && !silent.count(address) ? platform::kEchoSuccess : platform::kEchoTimedOut;
}

FakeController::FakeController(int id, const std::string& address, uint32_t password,
                               uint16_t at_port)
    : terminal(fake::Options{static_cast<uint16_t>(id), password}), device(terminal) {
    port = terminal.Listen(address, at_port);
}

std::vector<uint16_t> FakeController::Commands() const {
    std::vector<uint16_t> codes;
    for (const auto& e : terminal.Events())
        if (e.kind == fake::Event::CommandReceived) codes.push_back(e.cmd.code);
    return codes;
}

size_t FakeController::Sent(uint16_t code) const {
    size_t n = 0;
    for (uint16_t c : Commands()) n += c == code;
    return n;
}

bool StartControllers(int n, int first_id, uint32_t password, const QString& name,
                      std::vector<std::unique_ptr<FakeController>>& fakes) {
    site::ControllerTable& t = site::Controllers();
    t.ControllerCount = static_cast<int16_t>(n);
    for (int k = 1; k <= n; ++k) {
        const int id = first_id + k;
        const std::string address = "127.0.0." + std::to_string(id);
        // Appended, so fakes[k - 1] is controller k only if the vector came in empty.
        fakes.push_back(std::make_unique<FakeController>(id, address, password));
        t.ControllerName[k] = name + u' ' + QString::number(k);
        t.ID[k] = QString::number(id);
        t.Address[k] = QString::fromStdString(address);
        t.Port[k] = QString::number(fakes.back()->port);
        t.Password[k] = QString::number(password);
        device::TRV9QPC1().Create(k);
        QString connect_address = t.Address[k];
        // A failure returns at once: earlier controllers stay connected, and ControllerCount is
        // already n.
        if (!device::TRV9QPC1().Element(k)->ConnectTcpip(id, connect_address, fakes.back()->port,
                                                         static_cast<int32_t>(password)))
            return false;
    }
    return true;
}

bool PlaceController(int k, const QString& address, uint16_t port, int id, uint32_t password) {
    site::ControllerTable& t = site::Controllers();
    t.ID[k] = QString::number(id);
    t.Address[k] = address;
    t.Port[k] = QString::number(port);
    t.Password[k] = QString::number(password);
    device::TRV9QPC1().Create(k);
    QString connect_address = address;
    if (!device::TRV9QPC1().Element(k)->ConnectTcpip(id, connect_address, port,
                                                     static_cast<int32_t>(password)))
        return false;
    // Reached only once connected; a failed connect leaves the old state but the new table
    // entries.
    site::Status()[k].ConnectionState = 0;
    return true;
}

}  // namespace managertest
