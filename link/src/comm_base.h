// One physical link to one terminal and the frames that travel over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "frames.h"
#include "transport.h"

namespace qz {

using TranseiveCallback = int (*)(int done, int total);

// Process-wide, per library file: read by every transfer, set by exports.
extern std::atomic<uint32_t> CompanyMark;
extern std::atomic<TranseiveCallback> CurrentTranseiveCallback;
int DefaultTranseiveCallback(int done, int total);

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

    // The backend of the open link, chosen by the open; the link's type is the backend's.
    Transport* CurrentTransport() const { return transport_.get(); }
    LinkType Type() const { return transport_ ? transport_->Type() : LinkType::None; }
    // The backend when it is a T, else null.
    template <typename T>
    T* TransportAs() const {
        return dynamic_cast<T*>(transport_.get());
    }
    // Keeps the backend when it is a T already, so that a reopen runs inside it; else a new T.
    template <typename T>
    T& Use() {
        if (T* t = TransportAs<T>()) return *t;
        auto made = std::make_unique<T>(*this);
        T& t = *made;
        transport_ = std::move(made);
        return t;
    }

    uint16_t MachineId() const { return machineId_.load(std::memory_order_relaxed); }
    void SetMachineId(uint16_t id) { machineId_.store(id, std::memory_order_relaxed); }
    double Progress() const { return progress_.load(std::memory_order_relaxed); }
    // Stores the percentage and runs the process-wide callback; false when it asks to stop.
    bool ReportProgress(uint32_t moved, uint32_t requested);

    uint32_t dwPassword = 0;

  private:
    uint32_t ScrambleKey() const;
    bool ReadDataFrame(uint8_t* out, uint32_t length, Marker marker, int timeoutMs);
    bool WriteDataFrame(const uint8_t* payload, uint32_t length, int timeoutMs);

    std::unique_ptr<Transport> transport_;
    std::atomic<uint16_t> machineId_;
    std::atomic<double> progress_{0.0};
    uint8_t sendBuf_[kMaxDataFrame];  // pSendBuff
    uint8_t recBuf_[kMaxDataFrame];   // pRecBuff
    std::vector<uint8_t> bigBuf_;     // the frames of a big send or read on a streamed link
    // A batched send or read of big data in bigBuf_: its progress is reported per frame, as
    // a frame at a time would report it, and a read's frames are checked as they come.
    struct Batch {
        bool running = false;
        bool reading = false;
        uint32_t left = 0;  // payload from the first frame not yet taken whole
        size_t walked = 0;  // bytes of the frames taken whole (in a read, that checked)
    } batch_;
    // Takes the batch's frames whose last byte is among the first `moved`, reporting them when
    // `report`; false once a read's frame is bad or the callback asks to stop.
    bool WalkFrames(size_t moved, bool report);
    bool Report(uint32_t moved, uint32_t requested);
};

class CComm final : public CCommBase {
  public:
    CComm(uint16_t machineId, uint32_t password);
    int Probe() override;
    int Login(int mode) override;
};

}  // namespace qz
