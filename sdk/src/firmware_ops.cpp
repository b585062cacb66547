// The firmware upgrade: the terminal's type code picks one of three transfers over command
// 0x501. Every file is checked before 0x501 goes out, and every piece the terminal names is
// checked against the buffer it must fit, so a bad file or an odd answer ends the upgrade
// before the terminal has been told to expect one.
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "exchange.h"
#include "firmware_file.h"
#include "local_file.h"
#include "operations.h"
#include "platform/byte_order.h"
#include "platform/pump.h"
#include "records.h"

namespace sdk {

namespace {

constexpr uint16_t kDeviceTypeIndex = 100;
constexpr int32_t kFirmwareKind = 2;

struct Upgrade {
    CTerminal& t;
    uint32_t machine;
    const LocalFile& file;
    uint32_t typeCode;
    BulkProgress progress;
    int32_t user;

    void Report(int32_t percent) const {
        if (progress) progress(user, kFirmwareKind, percent, static_cast<int32_t>(machine));
    }
};

// Reads the file's first bytes and checks them and its length against the terminal's type.
bool Head(const Upgrade& u, std::vector<uint8_t>* head) {
    const uint64_t length = u.file.Length();
    if (length > kMaxFirmwareLength) return false;
    head->assign(FirmwareHeadLength(GroupOf(u.typeCode), length), 0);
    // A file shorter than the bytes the check needs cannot be read this far: refused.
    if (!u.file.ReadAt(0, head->data(), head->size())) return false;
    return FirmwareFileFits(u.typeCode, head->data(), length);
}

bool SendLength(CTerminal& t, uint32_t length) {
    uint8_t bytes[4];
    platform::PutLe32(bytes, length);
    return SendData(t, bytes, sizeof bytes);
}

// The result of a piece or of the announcement; the plain image needs exactly 1.
bool Answered(CTerminal& t, bool exactlyOne, uint32_t* outData = nullptr) {
    uint16_t result = 0;
    uint32_t value = 0;
    if (!ReceiveResult(t, &result, &value)) return false;
    if (outData) *outData = value;
    return exactlyOne ? result == 1 : result != 0;
}

int MarkedTransfer(const Upgrade& u) {
    std::vector<uint8_t> head;
    if (!Head(u, &head)) return 0;
    const uint32_t size = static_cast<uint32_t>(u.file.Length() - kMarkSize);
    std::vector<uint8_t> image;
    try {
        image.resize(size);
    } catch (const std::bad_alloc&) {
        return 0;  // an image of gigabytes on a PC short of memory
    }
    if (!u.file.ReadAt(kMarkSize, image.data(), image.size())) return 0;
    const auto started = std::chrono::steady_clock::now();
    uint32_t segment = 0;
    if (!SendCommand(u.t, DeviceCommand::FirmwareUpgrade, 0, 0) || !SendLength(u.t, size) ||
        !Answered(u.t, false, &segment) || !PieceSizeFits(FirmwareGroup::Marked, segment))
        return 0;
    for (uint32_t sent = 0; sent < size;) {
        const uint32_t piece = std::min(segment, size - sent);
        if (!BulkSend(u.t, image.data() + sent, piece) || !Answered(u.t, false)) return 0;
        u.Report(FirmwarePercent(sent, size));
        sent += piece;
    }
    // The terminal flashes after the last piece; it needs about as long again before it
    // takes the next command.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // In short slices, so that the host's window events run through the wait.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(elapsed.count() / 1000);
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(50)));
        PlatformPump();
    }
    return 1;
}

// The plain and sector transfers: the whole file, read piece by piece.
int PieceTransfer(const Upgrade& u, FirmwareGroup group) {
    std::vector<uint8_t> head;
    if (!Head(u, &head)) return 0;
    const uint32_t length = static_cast<uint32_t>(u.file.Length());
    const bool plain = group == FirmwareGroup::Plain;
    uint32_t pieceSize = 0;
    if (plain) {
        if (!SendCommand(u.t, DeviceCommand::FirmwareUpgrade, 0, length) ||
            !Answered(u.t, true, &pieceSize))
            return 0;
    } else {
        uint8_t dwFlashSectorSize[4];
        if (!SendCommand(u.t, DeviceCommand::FirmwareUpgrade, 0, 0) || !SendLength(u.t, length) ||
            !Answered(u.t, false) || !ReceiveData(u.t, dwFlashSectorSize, sizeof dwFlashSectorSize))
            return 0;
        pieceSize = platform::GetLe32(dwFlashSectorSize);
    }
    if (!PieceSizeFits(group, pieceSize)) return 0;
    std::vector<uint8_t> buffer(pieceSize);
    u.Report(0);
    for (uint32_t sent = 0; sent < length;) {
        const uint32_t piece = std::min(pieceSize, length - sent);
        // A file that shrank under us ends the upgrade rather than send stale bytes.
        if (!u.file.ReadAt(sent, buffer.data(), piece) || !BulkSend(u.t, buffer.data(), piece) ||
            !Answered(u.t, plain))
            return 0;
        sent += piece;
        u.Report(FirmwarePercent(sent, length));
    }
    u.Report(100);
    return 1;
}

}  // namespace

int FirmwareUpgrade(CTerminal& t, uint32_t machine, const std::u16string& path,
                    BulkProgress progress, int32_t user) {
    Begin(t, machine);
    uint32_t typeCode = 0;
    if (!SendCommand(t, DeviceCommand::GetDeviceInfo, kDeviceTypeIndex, 0) ||
        !Answered(t, false, &typeCode)) {
        t.lastError = kNotDone;
        return 0;
    }
    const LocalFile file(path);
    if (!file.IsOpen()) return 0;
    const Upgrade u{t, machine, file, typeCode, progress, user};
    const FirmwareGroup group = GroupOf(typeCode);
    const int ok = group == FirmwareGroup::Marked ? MarkedTransfer(u) : PieceTransfer(u, group);
    t.lastError = ok ? kOk : kNotDone;
    return ok;
}

}  // namespace sdk
