// A relay server for tests: TCP and UDP on one loopback port, scripted answers to the relay
// client, the relayed path bridged to a fake terminal, faults on the messages it sends, and a
// log of every packet with its time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/fake_terminal.h"

namespace fake {

// Applies to the next message the server sends, one queued fault per message.
enum class RelayFault {
    None,
    Split,        // the message goes out in two pieces, 30 ms apart
    UnknownType,  // a 4-byte message of type 99 goes out in its place
    Silence,      // the message is not sent
    Close,        // the client's connection is closed in its place
};

struct RelayScript {
    uint32_t registration = 0x5151;  // RegisterPeerRes value; 0 refuses
    // Answer to FindPeerPkt (NewUserLogin).
    bool answerFind = true;
    uint32_t pairing = 77;  // 0: peer not found
    std::string peerText = "127.0.0.1";
    uint32_t peerPort = 0;  // the terminal's TCP port for the direct path
    uint16_t machineId = 1;
    uint32_t password = 0;
    // Answer to the UdpFindPeerPkt numbered answerUdpAt (1 = the first since the script was
    // set); 0: no answer.
    int answerUdpAt = 1;
    uint32_t udpFound = 1;
    std::string udpText = "127.0.0.1";
    uint16_t udpPort = 0;  // the terminal's reliable-UDP port
    // Answer to FindPeerUnlockPkt: two dates of eight characters.
    uint32_t unlockPairing = 1;
    std::string date1 = "20140610";
    std::string date2 = "20150102";
    // Answer to ToRelayPkt: NewUserLoginRelayedRes, then the connection is handed to this
    // terminal; null: no answer.
    FakeTerminal* relayTerminal = nullptr;
};

struct RelayPacket {
    int64_t atMs = 0;  // since the server started
    bool udp = false;
    bool fromClient = true;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    uint16_t udpSourcePort = 0;  // UDP from a client: the port it came from
};

class FakeRelayServer {
  public:
    FakeRelayServer();
    ~FakeRelayServer();
    FakeRelayServer(const FakeRelayServer&) = delete;
    FakeRelayServer& operator=(const FakeRelayServer&) = delete;

    // Listens on 127.0.0.1 (TCP and UDP on the same port); the port, or 0.
    uint16_t Start();
    void Stop();

    void SetScript(const RelayScript& script);
    void InjectFault(RelayFault fault);
    // Every message to the clients goes out in two pieces.
    void SetSplitAll(bool on);
    // Bytes sent as they stand to every connected client, in pieces of the given sizes
    // (30 ms apart); empty pieces: whole.
    void SendRaw(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces = {});

    std::vector<RelayPacket> Log() const;
    // Packets of this type from the clients (TCP and UDP).
    size_t CountFromClients(uint32_t type) const;
    bool WaitFor(const std::function<bool(const std::vector<RelayPacket>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    int Connections() const;
    int OpenConnections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake
