#include "comm_base.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/pump.h"

namespace qz {

std::atomic<uint32_t> CompanyMark{0};
std::atomic<TranseiveCallback> CurrentTranseiveCallback{&DefaultTranseiveCallback};

int DefaultTranseiveCallback(int, int) {
    PlatformPump();
    return PlatformCancelled() ? 0 : 1;
}

namespace {
constexpr int kLoginTimeoutMs = 5000;
constexpr int kProbeTimeoutMs = 1000;
constexpr int kSerialLoginTimeoutMs = 200;
// Frames of a big send joined into one write on a streamed link: 16 KB.
constexpr size_t kFramesPerWrite = 16;
}  // namespace

CCommBase::CCommBase(uint16_t machineId, uint32_t password)
    : dwPassword(password), machineId_(machineId) {}

CCommBase::~CCommBase() {
    Close();
    // A relay backend ends its worker here, while the link it works on still stands.
    transport_.reset();
}

bool CCommBase::ReportProgress(uint32_t moved, uint32_t requested) {
    if (batch_.running) return WalkFrames(moved, true);
    return Report(moved, requested);
}

bool CCommBase::Report(uint32_t moved, uint32_t requested) {
    progress_.store(requested ? 100.0 * moved / requested : 100.0, std::memory_order_relaxed);
    TranseiveCallback cb = CurrentTranseiveCallback.load(std::memory_order_relaxed);
    return !cb || cb(static_cast<int>(moved), static_cast<int>(requested)) != 0;
}

bool CCommBase::WalkFrames(size_t moved, bool report) {
    // Each frame of the batch that moved on is taken as a frame at a time would take it: a whole
    // frame is reported at 100 and, in a read, checked at once, so that a bad frame ends the read
    // as soon as it is in and not when the batch is; then the frame under way is reported with
    // what of it has moved. A quiet slice reports the frame under way again, so the host still
    // runs its window events and may cancel.
    bool any = false;
    while (batch_.left > 0 && moved >= batch_.walked) {
        const uint32_t chunk = std::min<uint32_t>(batch_.left, kMaxDataPayload);
        const auto frame = static_cast<uint32_t>(chunk + kDataOverhead);
        const size_t in = moved - batch_.walked;
        if (in < frame) {
            if (report && (in > 0 || !any) && !Report(static_cast<uint32_t>(in), frame))
                return false;
            break;
        }
        if (report && !Report(frame, frame)) return false;
        if (batch_.reading &&
            !CheckDataFrame(bigBuf_.data() + batch_.walked, frame, kMarkData, MachineId()))
            return false;
        any = true;
        batch_.walked += frame;
        batch_.left -= chunk;
    }
    return true;
}

uint32_t CCommBase::ReadRaw(void* buffer, uint32_t length, int timeoutMs) {
    return transport_ ? transport_->Read(buffer, length, timeoutMs) : 0;
}

uint32_t CCommBase::WriteRaw(const void* data, uint32_t length, int timeoutMs) {
    return transport_ ? transport_->Write(data, length, timeoutMs) : 0;
}

uint32_t CCommBase::ScrambleKey() const {
    const bool keyed = transport_ && transport_->Keyed();
    return (keyed ? dwPassword : 0) + CompanyMark.load(std::memory_order_relaxed);
}

uint32_t CCommBase::Read(void* buffer, uint32_t length, int timeoutMs) {
    const uint32_t n = ReadRaw(buffer, length, timeoutMs);
    Scramble(static_cast<uint8_t*>(buffer), length, ScrambleKey());
    return n;
}

uint32_t CCommBase::Write(void* data, uint32_t length, int timeoutMs) {
    const uint32_t key = ScrambleKey();
    Scramble(static_cast<uint8_t*>(data), length, key);
    const uint32_t n = WriteRaw(data, length, timeoutMs);
    Scramble(static_cast<uint8_t*>(data), length, key);
    return n;
}

int CCommBase::SendCommand(uint16_t command, uint16_t p16, uint32_t p32, int timeoutMs) {
    uint8_t cmd[kCmdSize];
    BuildCommand(cmd, MachineId(), command, p16, p32);
    // A serial terminal that is not ours must not hold the shared line for long.
    if (command == kCmdLogin && transport_ && transport_->SharedLine())
        timeoutMs = kSerialLoginTimeoutMs;
    if (WriteRaw(cmd, kCmdSize, timeoutMs) != kCmdSize) return 0;
    uint8_t ack[kAckSize];
    if (ReadRaw(ack, kAckSize, timeoutMs) != kAckSize) return 0;
    return CheckAck(ack, MachineId()) ? 1 : 0;
}

int CCommBase::RecExeResult(int16_t* result, int32_t* value, int timeoutMs) {
    if (result) *result = 0;
    if (value) *value = 0;
    uint8_t exe[kExeSize];
    if (ReadRaw(exe, kExeSize, timeoutMs) != kExeSize) return 0;
    return CheckExe(exe, MachineId(), result, value) ? 1 : 0;
}

bool CCommBase::WriteDataFrame(const uint8_t* payload, uint32_t length, int timeoutMs) {
    const size_t n = BuildDataFrame(sendBuf_, kMarkData, MachineId(), payload, length);
    return transport_ && transport_->WriteMore(sendBuf_, static_cast<uint32_t>(n), timeoutMs) == n;
}

bool CCommBase::ReadDataFrame(uint8_t* out, uint32_t length, Marker marker, int timeoutMs) {
    const uint32_t n = length + static_cast<uint32_t>(kDataOverhead);
    if (ReadRaw(recBuf_, n, timeoutMs) != n) return false;
    if (!CheckDataFrame(recBuf_, n, marker, MachineId())) return false;
    std::memcpy(out, recBuf_ + 4, length);
    return true;
}

int CCommBase::SendData(const void* data, uint32_t length, int timeoutMs) {
    if (length > kMaxDataPayload) return 0;
    return WriteDataFrame(static_cast<const uint8_t*>(data), length, timeoutMs) ? 1 : 0;
}

int CCommBase::RecData(void* buffer, uint32_t length, int timeoutMs) {
    if (length > kMaxDataPayload) return 0;
    return ReadDataFrame(static_cast<uint8_t*>(buffer), length, kMarkDataIn, timeoutMs) ? 1 : 0;
}

int CCommBase::SendBigData(const void* data, uint32_t length, int timeoutMs) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (transport_ && transport_->Streamed() && length > kMaxDataPayload) {
        // A write per frame costs a system call and a wake-up of the terminal each; a stream
        // carries the same bytes in one write.
        bigBuf_.resize(kFramesPerWrite * kMaxDataFrame);
        for (uint32_t done = 0; done < length;) {
            size_t filled = 0;
            const uint32_t batchPayload = std::min<uint32_t>(
                length - done, static_cast<uint32_t>(kFramesPerWrite * kMaxDataPayload));
            for (size_t f = 0; f < kFramesPerWrite && done < length; ++f) {
                const uint32_t chunk = std::min<uint32_t>(length - done, kMaxDataPayload);
                filled += BuildDataFrame(bigBuf_.data() + filled, kMarkData, MachineId(), p + done,
                                         chunk);
                done += chunk;
            }
            const auto n = static_cast<uint32_t>(filled);
            batch_ = Batch{true, false, batchPayload, 0};
            const bool sent = transport_->WriteMore(bigBuf_.data(), n, timeoutMs) == n;
            batch_.running = false;
            if (!sent) return 0;
        }
        return 1;
    }
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min<uint32_t>(length - done, kMaxDataPayload);
        if (!WriteDataFrame(p + done, chunk, timeoutMs)) return 0;
        done += chunk;
    }
    return 1;
}

int CCommBase::RecBigData(void* buffer, uint32_t length, int timeoutMs) {
    auto* p = static_cast<uint8_t*>(buffer);
    if (transport_ && transport_->Streamed() && length > kMaxDataPayload) {
        // A read per frame costs a system call each; frames that came together are taken in one
        // read, never past this transfer's last frame. Each is checked as soon as it is in, so
        // that a bad or short one ends the read as it would read one by one.
        bigBuf_.resize(kFramesPerWrite * kMaxDataFrame);
        for (uint32_t done = 0; done < length;) {
            size_t want = 0;
            for (uint32_t f = 0, left = length - done; f < kFramesPerWrite && left > 0; ++f) {
                const uint32_t chunk = std::min<uint32_t>(left, kMaxDataPayload);
                want += chunk + kDataOverhead;
                left -= chunk;
            }
            batch_ = Batch{true, true, length - done, 0};
            const uint32_t got = ReadRaw(bigBuf_.data(), static_cast<uint32_t>(want), timeoutMs);
            // Frames the transport's reports did not reach are checked here.
            const bool good = WalkFrames(got, false);
            batch_.running = false;
            // The frames that checked are kept, as read one by one.
            for (size_t at = 0; at < batch_.walked;) {
                const uint32_t chunk = std::min<uint32_t>(length - done, kMaxDataPayload);
                std::memcpy(p + done, bigBuf_.data() + at + 4, chunk);
                done += chunk;
                at += chunk + kDataOverhead;
            }
            if (!good || got != want) return 0;
        }
        return 1;
    }
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min<uint32_t>(length - done, kMaxDataPayload);
        if (!ReadDataFrame(p + done, chunk, kMarkData, timeoutMs)) return 0;
        done += chunk;
    }
    return 1;
}

int CCommBase::SendCommandExt(uint16_t command, int timeoutMs) {
    uint8_t staff[kStaffSize];
    BuildStaff(staff, kMarkCmd, MachineId(), command);
    return Write(staff, kStaffSize, timeoutMs) == kStaffSize ? 1 : 0;
}

int CCommBase::SendAckExt(uint16_t value, int timeoutMs) {
    uint8_t staff[kStaffSize];
    BuildStaff(staff, kMarkExe, MachineId(), value);
    return Write(staff, kStaffSize, timeoutMs) == kStaffSize ? 1 : 0;
}

int CCommBase::RecvAckExt(uint32_t* value, int timeoutMs) {
    uint8_t staff[kStaffSize];
    if (Read(staff, kStaffSize, timeoutMs) != kStaffSize) return 0;
    // The value goes out even on a negative acknowledgement: callers read the terminal's reason.
    if (value) *value = StaffValue(staff);
    return CheckStaff(staff, kMarkExe, MachineId()) ? 1 : 0;
}

int CCommBase::RecvAckCheckExt(int timeoutMs) {
    return RecvAckExt(nullptr, timeoutMs);
}

int CCommBase::SendDataExt(void* data, uint32_t length, int timeoutMs) {
    const uint16_t sum = ByteSum16(static_cast<const uint8_t*>(data), length);
    if (Write(data, length, timeoutMs) != length) return 0;
    uint8_t trailer[kStaffSize];
    BuildStaff(trailer, kMarkData, MachineId(), sum);
    return Write(trailer, kStaffSize, timeoutMs) == kStaffSize ? 1 : 0;
}

int CCommBase::RecvDataExt(void* buffer, uint32_t length, int timeoutMs) {
    if (Read(buffer, length, timeoutMs) != length) return 0;
    uint8_t trailer[kStaffSize];
    if (Read(trailer, kStaffSize, timeoutMs) != kStaffSize) return 0;
    return CheckStaff(trailer, kMarkData, MachineId()) &&
                   StaffValue(trailer) == ByteSum16(static_cast<const uint8_t*>(buffer), length)
               ? 1
               : 0;
}

int CCommBase::Reopen() {
    return transport_ ? transport_->Reopen() : 0;
}

void CCommBase::Close() {
    // A relay link runs on until the link is destroyed: its backend closes nothing here.
    if (transport_) transport_->Close();
}

CComm::CComm(uint16_t machineId, uint32_t password) : CCommBase(machineId, password) {}

int CComm::Probe() {
    return SendCommand(kCmdProbe, 0, 0, kProbeTimeoutMs);
}

int CComm::Login(int mode) {
    if (mode != 0) {
        // The terminal speaks the classic login in the clear.
        int16_t result = 0;
        return SendCommand(kCmdLogin, 0, dwPassword, kLoginTimeoutMs) &&
                       RecExeResult(&result, nullptr, kLoginTimeoutMs) && result != 0
                   ? 1
                   : 0;
    }
    uint8_t password[4];
    platform::PutLe32(password, dwPassword);
    return SendCommandExt(kCmdLogin, kLoginTimeoutMs) && RecvAckCheckExt(kLoginTimeoutMs) &&
                   SendDataExt(password, 4, kLoginTimeoutMs) && RecvAckCheckExt(kLoginTimeoutMs)
               ? 1
               : 0;
}

}  // namespace qz
