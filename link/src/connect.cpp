// Opening, selecting and ending connections.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "link_api.h"
#include "platform/byte_order.h"
#include "registry.h"
#include "relay_transport.h"
#include "serial_transport.h"
#include "tcp_transport.h"
#include "usb_transport.h"

namespace qz::api {

namespace {

// Relay keys sit just above the 16-bit machine ids. Their bits 16 to 23 hold 1, which is no drive
// letter, and their top byte is 0, so SetMachineIDX finds a relay link by exact key alone.
// Starting at 0x10001 keeps the low half, which becomes the thread's machine id, from being 0.
constexpr uint32_t kFirstRelayKey = 0x10001;
constexpr uint32_t kLastRelayKey = 0x1FFFF;

int ErrorFor(OpenStep step) {
    switch (step) {
        case OpenStep::PortOpen:
            return kLinkComOpen;
        case OpenStep::PortSettings:
            return kLinkComSettings;
        case OpenStep::Socket:
            return kLinkSocket;
        case OpenStep::SocketOption:
            return kLinkSocketOption;
        case OpenStep::Login:
            return kLinkLogin;
        default:
            return kLinkConnect;
    }
}

// The drive letter of a USB link, else 0.
char DriveOf(const CComm& c) {
    const UsbTransport* usb = c.TransportAs<UsbTransport>();
    return usb ? usb->DriveLetter() : 0;
}

// Re-keys the first connection that matches to key and makes it the thread's current one.
template <typename Match>
void AdoptFirst(LinkThreadContext& t, uint32_t key, Match match) {
    // The caller holds the registry lock. The pointer is copied before the erase, which would
    // otherwise drop the map's reference, and the function returns at once because the iterator is
    // dead by then. With no match the thread's connection stays as it was.
    CommMap& map = Id2Comm();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!match(*it->second)) continue;
        auto conn = it->second;
        map.erase(it);
        map[key] = conn;
        t.connection = conn;
        return;
    }
}

// The steps a machine-keyed connect starts with; a result when the connect ends there.
std::optional<int> BeginConnect(ThreadGuard& guard) {
    // An empty optional means the caller goes on to open a link. With machine id 0 there is
    // nothing to register under, so the answer is just whether the thread already has a
    // connection.
    if (!guard.Took()) return 0;
    LinkThreadContext& t = guard.context;
    t.lastError = kLinkOk;
    if (t.machineId == 0) return t.connection ? 1 : 0;
    return std::nullopt;
}

// A new connection object; the thread's last error tells when none can be made.
std::shared_ptr<CComm> MakeComm(LinkThreadContext& t, uint16_t machineId, uint32_t password) {
    auto conn = qz::MakeComm(machineId, password);
    if (!conn) t.lastError = kLinkNoMemory;
    return conn;
}

}  // namespace

// Selects the thread's connection in three steps: the exact key, then a TCP link by address, then
// a USB link by drive letter. A link found by address or drive is moved to this key, so the next
// selection finds it directly. If nothing matches, the thread is left without a connection and a
// start call can open one.
void SetMachineIDX(uint32_t key) {
    ThreadGuard guard;
    if (!guard.Took() || key == 0) return;
    LinkThreadContext& t = guard.context;
    // The whole key counts: an address whose low half equals our machine id is another key.
    if (key == t.lastKey) return;

    std::lock_guard lock(RegistryMutex());
    // Only the low 16 bits are kept: 0xC0A801C9 gives 0x01C9, or 457. A pure drive key such as
    // 0x430000 gives 0, so a later start call opens nothing and only reports whether a link was
    // found here.
    t.machineId = static_cast<uint16_t>(key);
    t.lastKey = key;
    t.connection.reset();

    CommMap& map = Id2Comm();
    if (const auto it = map.find(key); it != map.end()) {
        const Transport* transport = it->second->CurrentTransport();
        // Terminals on a shared line use one connection object, and its frames carry the object's
        // machine id, so the id must follow the selection.
        if (transport && transport->SharedLine()) it->second->SetMachineId(t.machineId);
        t.connection = it->second;
        return;
    }
    // A non-zero top byte marks an address. This is tested before the drive letter, since an
    // address may have a letter's value in bits 16 to 23.
    if (key >> 24) {
        AdoptFirst(t, key, [&](const CComm& c) {
            const TcpTransport* tcp = c.TransportAs<TcpTransport>();
            return tcp && tcp->IpAddress() == key;
        });
        return;
    }
    const char drive = static_cast<char>((key >> 16) & 0xFF);
    if (drive >= 'A' && drive <= 'Z') {
        AdoptFirst(t, key, [&](const CComm& c) { return DriveOf(c) == drive; });
    }
}

int StartComX(int portNumber, int baudRate) {
    ThreadGuard guard;
    // The optional is tested, not the number in it, so a result of 0 ends the call too.
    if (auto done = BeginConnect(guard)) return *done;
    LinkThreadContext& t = guard.context;

    // Held through the open: a second thread must find the port shared, not open it twice.
    std::lock_guard lock(RegistryMutex());
    if (t.connection) return 1;
    for (const auto& [key, conn] : Id2Comm()) {
        const SerialTransport* serial = conn->TransportAs<SerialTransport>();
        if (!serial || serial->PortNumber() != portNumber) continue;
        // A port already open at another speed is refused, because changing it would disturb the
        // terminals using it.
        if (serial->BaudRate() != baudRate) {
            t.lastError = kLinkComOpen;
            return 0;
        }
        // The open connection gets one more key, so a connection can be registered several times.
        // The return below leaves the loop before it steps on through the changed map.
        Id2Comm()[t.machineId] = conn;
        conn->SetMachineId(t.machineId);
        t.connection = conn;
        return 1;
    }
    auto conn = MakeComm(t, t.machineId, 0);
    if (!conn) return 0;
    OpenStep failed = OpenStep::None;
    // Registered only after a successful open, so a failure leaves the map untouched.
    if (!OpenSerial(*conn, portNumber, baudRate, &failed)) {
        t.lastError = ErrorFor(failed);
        return 0;
    }
    Id2Comm()[t.machineId] = conn;
    t.connection = conn;
    return 1;
}

int StartUsbX(uint32_t driveMask, int volumeCheck, const char* label, int probe, char* driveOut,
              int keyByDrive) {
    ThreadGuard guard;
    if (auto done = BeginConnect(guard)) return *done;
    LinkThreadContext& t = guard.context;

    std::lock_guard lock(RegistryMutex());
    if (t.connection) return 1;
    for (const auto& entry : Id2Comm()) {
        const char drive = DriveOf(*entry.second);
        // Bit 0 stands for A. With C in use, bit 2 is cleared and a mask of 0x1C becomes 0x18.
        if (drive >= 'A' && drive <= 'Z') driveMask &= ~(1u << (drive - 'A'));
    }
    auto conn = MakeComm(t, t.machineId, 0);
    if (!conn) return 0;
    if (!OpenUsbDisk(*conn, driveMask, volumeCheck, label, probe)) return 0;
    const char drive = DriveOf(*conn);
    if (driveOut) *driveOut = drive;
    // Drive C gives 0x430000, the form SetMachineIDX takes apart.
    const uint32_t key =
        keyByDrive ? static_cast<uint32_t>(static_cast<uint8_t>(drive)) << 16 : t.machineId;
    Id2Comm()[key] = conn;
    t.connection = conn;
    return 1;
}

// Works in two locked parts with the connect between them, so a slow terminal does not block other
// threads' use of the registry.
int StartTcpX(uint32_t ipAddress, uint16_t port, uint32_t password, int loginMode, int keyByIp) {
    ThreadGuard guard;
    if (auto done = BeginConnect(guard)) return *done;
    LinkThreadContext& t = guard.context;

    std::shared_ptr<CComm> conn;
    TcpTransport* tcp = nullptr;
    {
        std::lock_guard lock(RegistryMutex());
        if (t.connection) return 1;
        for (const auto& entry : Id2Comm()) {
            // One connection per address in a process; other threads reach it by selection.
            const TcpTransport* other = entry.second->TransportAs<TcpTransport>();
            // The port is not compared: a second connect to the same address is refused even on
            // another port.
            if (other && other->IpAddress() == ipAddress) {
                t.lastError = kLinkConnect;
                return 0;
            }
        }
        conn = MakeComm(t, t.machineId, password);
        if (!conn) return 0;
        tcp = &conn->Use<TcpTransport>();
        // Set before it is entered: other threads match the address while this one connects.
        tcp->SetPeer(ipAddress, port);
        // Entered before it connects, so that a second connect to the address is refused.
        Id2Comm()[keyByIp ? ipAddress : t.machineId] = conn;
    }

    OpenStep failed = OpenStep::None;
    const int ok = tcp->Start(loginMode, &failed);

    std::lock_guard lock(RegistryMutex());
    if (ok) {
        t.connection = conn;
        return 1;
    }
    t.lastError = ErrorFor(failed);
    // Removed by connection and not by key, since another thread may have re-keyed the entry by
    // selecting the address during the connect.
    UnregisterAll(conn);
    return 0;
}

// Returns the key the link is registered under, or 0 on failure. Unlike the other start calls it
// needs no machine id, and on success it replaces any connection the thread already has.
uint32_t StartP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t password, uint32_t key1,
                   uint32_t key2, int* status) {
    if (status) *status = 0;
    ThreadGuard guard;
    if (!guard.Took()) return 0;
    LinkThreadContext& t = guard.context;
    t.lastError = kLinkOk;

    std::shared_ptr<CComm> conn;
    RelayTransport* relay = nullptr;
    uint32_t myId = 0;
    {
        std::lock_guard lock(RegistryMutex());
        CommMap& map = Id2Comm();
        for (const auto& entry : map) {
            const RelayTransport* other = entry.second->TransportAs<RelayTransport>();
            if (other && other->Client().key1 == key1 && other->Client().key2 == key2) {
                t.lastError = kLinkConnect;
                return 0;
            }
        }
        // Takes the lowest free key, so the key of an ended link is used again.
        for (uint32_t k = kFirstRelayKey; k <= kLastRelayKey && !myId; ++k)
            if (!map.contains(k)) myId = k;
        if (!myId) {
            t.lastError = kLinkConnect;
            return 0;
        }
        conn = MakeComm(t, 0, password);
        if (!conn) return 0;
        relay = &conn->Use<RelayTransport>();
        relay->Client().key1 = key1;
        relay->Client().key2 = key2;
        // Entered under the same lock as the duplicate check and the key search, so two threads
        // cannot get the same key or open the same key pair twice.
        map[myId] = conn;
        relay->Client().serverAddress = serverAddress;
        relay->Client().serverPort = serverPort;
    }

    const int ok = relay->Open(status);

    std::lock_guard lock(RegistryMutex());
    if (ok) {
        t.connection = conn;
        return myId;
    }
    t.lastError = kLinkConnect;
    UnregisterAll(conn);
    return 0;
}

// Reads eight hex digits as decimal ones: "20240315" parses to 0x20240315, whose digits give 2024,
// 3 and 15. Nothing checks that the result is a real date.
void DecodeServerDate(const char* text, int* year, int* month, int* day) {
    char strdate[9];
    // The field has no terminator of its own; in the login data the second date follows the first
    // directly, and strtoul would run on into it.
    std::memcpy(strdate, text, 8);
    strdate[8] = '\0';
    char* endchar = nullptr;
    const unsigned long n = std::strtoul(strdate, &endchar, 16);
    const auto digit = [n](int i) { return static_cast<int>((n >> (4 * i)) & 0xF); };
    *year = digit(7) * 1000 + digit(6) * 100 + digit(5) * 10 + digit(4);
    *month = digit(3) * 10 + digit(2);
    *day = digit(1) * 10 + digit(0);
}

// The six date pointers must be valid, while status may be null. If the guard is refused, the
// dates are left unwritten.
int PrepareP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t key1, uint32_t key2,
                int* year1, int* month1, int* day1, int* year2, int* month2, int* day2,
                int* status) {
    if (status) *status = 0;
    ThreadGuard guard;
    if (!guard.Took()) return 0;
    *year1 = *month1 = *day1 = *year2 = *month2 = *day2 = 0;

    // Belongs to no thread and is never registered. Its relay worker runs on between calls and
    // ends with the library, so that no thread outlives the code it runs.
    static CComm prepareComm(0, 0);
    RelayTransport& backend = prepareComm.Use<RelayTransport>();
    CCommP2P& relay = backend.Client();
    // Compared before the new values are stored. A changed server stops the relay; a changed key
    // pair alone does not.
    if (relay.serverAddress != serverAddress || relay.serverPort != serverPort) relay.Stop();
    relay.key1 = key1;
    relay.key2 = key2;
    relay.serverAddress = serverAddress;
    relay.serverPort = serverPort;
    if (!backend.Prepare(status)) return 0;

    const uint8_t* login = relay.LastLogin();
    DecodeServerDate(reinterpret_cast<const char*>(login + 52), year1, month1, day1);
    DecodeServerDate(reinterpret_cast<const char*>(login + 60), year2, month2, day2);
    // The dates are filled in even when this word is 0 and the call returns 0.
    return platform::GetLe32(login + 40) != 0 ? 1 : 0;
}

// Ends the link for every thread that shares it, not just the caller. Other threads' pointers keep
// the object alive, but its transport has been told to close.
void EndX() {
    ThreadGuard guard;
    if (!guard.Took()) return;
    LinkThreadContext& t = guard.context;
    std::lock_guard lock(RegistryMutex());
    if (!t.connection) return;
    UnregisterAll(t.connection);
    t.connection->Close();
    t.connection.reset();
}

}  // namespace qz::api
