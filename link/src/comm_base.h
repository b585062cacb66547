// One physical link to one terminal and the frames that travel over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "frames.h"
#include "transport.h"
#include "usb_request.h"

namespace qz {

enum class LinkType : int32_t { None = 0, Serial = 1, Usb = 2, Tcp = 3, Relay = 5 };

// Which step of an open failed; the connect exports turn it into the thread's last error.
enum class OpenStep {
    None,
    PortOpen,      // serial port cannot be opened
    PortSettings,  // serial line settings or time-outs refused
    Socket,        // no socket
    SocketOption,  // a socket option refused
    Connect,       // connect or listen failed
    Login,         // the link stands but the login was refused
};

using TranseiveCallback = int (*)(int done, int total);

// Process-wide, per library file: read by every transfer, set by exports.
extern std::atomic<uint32_t> CompanyMark;
extern std::atomic<TranseiveCallback> CurrentTranseiveCallback;
int DefaultTranseiveCallback(int done, int total);

class CCommP2P;

class CCommBase {
  public:
    CCommBase(uint16_t machineId, uint32_t password);
    virtual ~CCommBase();
    CCommBase(const CCommBase&) = delete;
    CCommBase& operator=(const CCommBase&) = delete;

    virtual int Probe() = 0;
    virtual int Login(int mode) = 0;

    // Frame operations: 1 on success, 0 on any failure. Time-outs are idle time-outs in ms.
    int SendCommand(uint16_t command, uint16_t p16, uint32_t p32, int timeoutMs);
    int RecExeResult(int16_t* result, int32_t* value, int timeoutMs);
    int SendData(const void* data, uint32_t length, int timeoutMs);
    int RecData(void* buffer, uint32_t length, int timeoutMs);
    int SendBigData(const void* data, uint32_t length, int timeoutMs);
    int RecBigData(void* buffer, uint32_t length, int timeoutMs);
    int SendCommandExt(uint16_t command, int timeoutMs);
    int SendAckExt(uint16_t value, int timeoutMs);
    int RecvAckExt(uint32_t* value, int timeoutMs);
    int RecvAckCheckExt(int timeoutMs);
    int SendDataExt(void* data, uint32_t length, int timeoutMs);
    int RecvDataExt(void* buffer, uint32_t length, int timeoutMs);
    int Reopen();
    void Close();

    // Transfer primitives: bytes moved, 0 to length.
    uint32_t ReadRaw(void* buffer, uint32_t length, int timeoutMs);
    uint32_t WriteRaw(const void* data, uint32_t length, int timeoutMs);
    // Scrambled forms for the extended exchange; Write restores the caller's bytes.
    uint32_t Read(void* buffer, uint32_t length, int timeoutMs);
    uint32_t Write(void* data, uint32_t length, int timeoutMs);

    // Serial transport.
    int OpenSerial(int portNumber, int baudRate, OpenStep* failed);
    uint32_t SerialRead(void* buffer, uint32_t length, int timeoutMs);
    uint32_t SerialWrite(const void* data, uint32_t length, int timeoutMs);
    int WakeUp();
    void CloseSerial();
    // USB disk transport.
    int OpenUsbDisk(uint32_t driveMask, int volumeCheck, const char* label, int probe);
    uint32_t UsbRead(void* buffer, uint32_t length, int timeoutMs);
    uint32_t UsbWrite(const void* data, uint32_t length, int timeoutMs);
    // length when every byte moved, else 0; requests of at most 65536 bytes.
    uint32_t UsbTransfer(void* buffer, uint32_t length, int timeoutMs, UsbDirection direction);
    // One request of 1 to 65536 bytes: length when the device took it whole, else 0.
    uint32_t ScsiCommand(void* buffer, uint32_t length, int timeoutMs, UsbDirection direction);
    void CloseUsbDisk();
    // TCP transport.
    int StartTcp(uint32_t ipAddress, uint16_t port, int loginMode, OpenStep* failed);
    int TcpConnect(OpenStep* failed);
    void TcpAbort();
    int TcpNeedsReconnect();
    uint32_t TcpRead(void* buffer, uint32_t length, int timeoutMs);
    uint32_t TcpWrite(const void* data, uint32_t length, int timeoutMs);
    int SetSocketTimeout(uint32_t ms);
    void CloseTcp();
    // Relay transport.
    int OpenRelay(int* status);
    int PrepareRelay(int* status);
    uint32_t RelayRead(void* buffer, uint32_t length, int timeoutMs);
    uint32_t RelayWrite(const void* data, uint32_t length, int timeoutMs);

    // The backend of the open link; links opened by the connect exports choose it.
    void SetTransport(LinkType type, std::unique_ptr<Transport> transport);
    // Keeps the backend when it is of this kind already: a reopen runs inside it.
    void UseTransport(LinkType type, std::unique_ptr<Transport> (*make)(CCommBase&));
    Transport* CurrentTransport() const { return transport_.get(); }

    uint16_t MachineId() const { return machineId_.load(std::memory_order_relaxed); }
    void SetMachineId(uint16_t id) { machineId_.store(id, std::memory_order_relaxed); }
    double Progress() const { return progress_.load(std::memory_order_relaxed); }
    // Stores the percentage and runs the process-wide callback; false when it asks to stop.
    bool ReportProgress(uint32_t moved, uint32_t requested);

    // Fields of the link, by transport.
    LinkType linkType = LinkType::None;
    uint32_t dwPassword = 0;
    int serialFd = -1;
    bool modemRefusalTraced = false;  // a device without modem lines is reported once per open
    int portNumber = 0;
    int baudRate = 0;
    int volumeFd = -1;
    char driveLetter = 0;
    int broken = 0;
    int sock = -1;
    uint32_t ipAddress = 0;  // host order; 0 = listen
    uint16_t tcpPort = 0;
    uint32_t socketTimeout = 0;
    std::unique_ptr<CCommP2P> relay;

  private:
    void SetSerialLine(int line, bool on);
    uint32_t ScrambleKey() const;
    bool ReadDataFrame(uint8_t* out, uint32_t length, Marker marker, int timeoutMs);
    bool WriteDataFrame(const uint8_t* payload, uint32_t length, int timeoutMs);

    std::unique_ptr<Transport> transport_;
    std::atomic<uint16_t> machineId_;
    std::atomic<double> progress_{0.0};
    uint8_t sendBuf_[kMaxDataFrame];  // pSendBuff
    uint8_t recBuf_[kMaxDataFrame];   // pRecBuff
};

class CComm final : public CCommBase {
  public:
    CComm(uint16_t machineId, uint32_t password);
    int Probe() override;
    int Login(int mode) override;
};

}  // namespace qz
