// The terminal side of the link protocol, for tests and the demo: a loopback TCP peer
// that checks every frame as a terminal would and answers from a table of handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fake {

using Bytes = std::vector<uint8_t>;

// Faults apply to the frames the terminal sends, one queued fault per frame, in order.
enum class Fault {
    None,      // send this frame as it is (lets a test skip frames in the queue)
    Refuse,    // an acknowledgement goes out with result 0 (vACK) or as a negative one (staff),
               // and the handler's phase reports failure, so it does nothing more
    Delay,     // wait delayMs, then send the frame
    Drop,      // do not send the frame
    Truncate,  // send only the first half of the frame
    WrongSum,  // send the frame with a wrong byte sum
    OtherId,   // send the frame under another machine id (sum kept correct)
    Close,     // close the connection instead of sending the frame
    // send the frame and close the connection, its close reaching the PC with the frame's last
    // bytes: the PC sees the close before it can answer
    CloseAfter,
    // send the frame with its two marker bytes swapped (sum kept correct)
    WrongMarker,
};

struct FaultSpec {
    Fault kind = Fault::None;
    int delayMs = 0;
};

// One command as received from the PC.
struct Command {
    uint16_t code = 0;
    uint16_t p16 = 0;
    uint32_t p32 = 0;
    bool extended = false;  // came as a 12-byte staff packet
};

// What the terminal saw, in order; tests wait for and inspect these.
struct Event {
    enum Kind {
        Connected,
        Disconnected,
        CommandReceived,  // a valid vCMD or extended staff command (see cmd)
        DataReceived,     // a valid data frame or extended raw block; size = payload bytes
        BadFrame,         // a frame that failed a check (marker, machine id, sum) and was ignored
        LoginAccepted,
        LoginRefused,
    } kind;
    Command cmd;
    size_t size = 0;
};

// The phases a handler runs for one command. Each returns false when the connection failed
// or the PC's frame did not check; the handler should then return.
class Session {
  public:
    virtual ~Session() = default;
    // Classic exchange.
    virtual bool Ack(uint16_t result = 1) = 0;             // 8-byte vACK
    virtual bool Exe(int16_t result, uint32_t value) = 0;  // 14-byte vEXE
    virtual bool SendFrame(
        const Bytes& payload) = 0;  // one data frame, marker A5 5A (PC's RecDataX)
    virtual bool SendBig(
        const Bytes& payload) = 0;  // 1020-byte chunks, marker 5A A5 (PC's RecBigDataX)
    virtual std::optional<Bytes> RecvBig(size_t length) = 0;  // PC's SendDataX / SendBigDataX
    // Extended exchange (scrambled with password + company mark).
    virtual bool AckExt(uint32_t value) = 0;
    virtual bool NackExt(uint32_t value) = 0;
    virtual bool SendDataExt(const Bytes& block) = 0;
    virtual std::optional<Bytes> RecvDataExt(size_t length) = 0;
};

using Handler = std::function<void(Session&, const Command&)>;

// A table row: the acknowledgement and then phases in order.
struct Phase {
    enum Kind { Exe, SendFrame, SendBig, RecvBig } kind;
    int16_t result = 0;  // Exe
    uint32_t value = 0;  // Exe
    Bytes bytes;         // SendFrame, SendBig
    size_t length = 0;   // RecvBig
};
struct Script {
    uint16_t ack = 1;  // not 1: refuse, no phase runs
    std::vector<Phase> phases;
};
Handler Scripted(Script script);

struct Options {
    uint16_t machineId = 1;
    uint32_t password = 0;
    uint32_t companyMark = 0;
    bool scrambleWithPassword =
        true;  // TCP and relay links: key = password + mark; false: key = mark
};

class FakeTerminal {
  public:
    explicit FakeTerminal(Options options = {});
    ~FakeTerminal();
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    // Accept PCs on address:port (port 0 picks a free one), one connection at a time, and
    // serve them until Stop. Returns the port, or 0 when it cannot listen.
    uint16_t Listen(const std::string& address = "127.0.0.1", uint16_t port = 0);
    // Connect to a PC that listens (the PC's listen mode), retrying for up to retryMs.
    // Serves that connection in the background. False when it could not connect.
    bool ConnectTo(const std::string& address, uint16_t port, int retryMs = 5000);
    // Serves a connected stream socket (taken over) in the background, as a connection.
    bool ServeSocket(int fd);
    void Stop();

    // Built in: 0x51 probe (ack), 0x52 classic login (ack, then vEXE 1 or 0 by password),
    // extended 0x52 login (ack, 4-byte password block, ack or nack). Other commands without a
    // handler are refused with a vACK of result 0.
    void SetHandler(uint16_t code, Handler handler);
    void SetExtHandler(uint16_t code, Handler handler);

    void InjectFault(FaultSpec fault);   // queued for the next frame the terminal sends
    void SetRefuseConnections(bool on);  // accept, then close at once
    void SetCompanyMark(uint32_t mark);
    // After each answer, watches for the next command busily for this long before it sleeps,
    // as a terminal of its own is awake for it: the PC's pauses between commands then cost no
    // wake-up of the fake's thread. 0 (the default) sleeps at once. A stop waits out an awake
    // time in progress.
    void SetAwake(std::chrono::microseconds awake);

    std::vector<Event> Events() const;
    void ClearEvents();
    // Waits until pred(events) holds or the time runs out; returns whether it held.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    int Connections() const;  // connections accepted or made so far
    uint16_t MachineId() const;
    // Where it last began to listen (address in host order, first octet in the high byte);
    // 0 before it listens.
    uint32_t ListenAddress() const;
    uint16_t ListenPort() const;

  private:
    friend class SerialLine;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A serial line: the far end of a pseudo-terminal (its master side), with terminals on it. Each
// answers only frames that carry its machine id and passes over the others' in silence; the
// wake-up filler is skipped. Served in the background until Stop or destruction. The caller
// keeps the descriptor (made non-blocking here) and the terminals, which must outlive the line.
class SerialLine {
  public:
    SerialLine(int fd, const std::vector<FakeTerminal*>& terminals);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake
