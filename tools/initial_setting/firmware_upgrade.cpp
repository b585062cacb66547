#include "firmware_upgrade.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/byte_order.h"
#include "platform/regular_qfile.h"
#include "segment_upload.h"
#include "terminal_ops.h"

namespace vmset {

namespace {

constexpr uint16_t kFirmwareUpgrade = 0x0501;
constexpr uint32_t kSectorHeaderMark = 0xA55A4257;
constexpr int kMarkBytes = 4;
constexpr int kSectorHeaderBytes = 16;
constexpr int kRestartGraceSeconds = 2;
constexpr int kRestartRounds = 10;

class RealClock : public WaitClock {
  public:
    RealClock() { timer_.start(); }
    int64_t NowMs() override { return timer_.elapsed(); }
    void Sleep(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }

  private:
    QElapsedTimer timer_;
};

// Every form's file is read a segment at a time while it is sent; its length, less what goes
// ahead of it (the marked form's mark), travels in four bytes.
bool OpenForSending(QFile& file, qint64 ahead = 0) {
    return platform::OpenRegularFile(file, QIODevice::ReadOnly | QIODevice::Unbuffered) &&
           file.size() - ahead <= qint64{std::numeric_limits<uint32_t>::max()};
}

}  // namespace

WaitClock& SystemWaitClock() {
    static RealClock clock;
    return clock;
}

int DoFWUpgrade_Prl480Series(FirmwareContext& c, const QString& path, uint32_t mark,
                             int wait_for_restart) {
    QFile file(path);
    char head[kMarkBytes];
    // The size and the mark are checked before the rest is read: a large file of another
    // terminal is refused at once. A mark with nothing behind it would flash nothing and still
    // be reported as done.
    if (!OpenForSending(file, kMarkBytes) || file.size() <= kMarkBytes ||
        file.read(head, kMarkBytes) != kMarkBytes || platform::GetLe32(head) != mark)
        return 0;
    const auto total = static_cast<uint32_t>(file.size() - kMarkBytes);
    const int64_t start = c.clock.NowMs();
    uint32_t segment = 0;
    if (!c.api.SendCommandX(kFirmwareUpgrade, 0, 0, kExchangeTimeoutMs) ||
        !SendLength(c.api, total) || !UploadResult(c.api, &segment))
        return 0;
    // The progress before each segment: the last report is below 100 %.
    if (!SendFileSegmentsReportingBefore(c.api, c.view, file, kMarkBytes, total, segment,
                                         kMarkedSendBuffer, "Progress = %3d%% ..."))
        return 0;
    int wait = static_cast<int>((c.clock.NowMs() - start) / 1000);
    if (wait_for_restart) wait += kRestartGraceSeconds;
    c.api.EndX();
    for (int left = wait; left >= 1; --left) {
        c.view.Status(QString::asprintf("Don't Power Off, please wait... (%ds)", left));
        c.view.Poll();
        c.clock.Sleep(1000);
    }
    if (wait_for_restart) {
        for (int round = kRestartRounds; round >= 1; --round) {
            c.view.Status(QString::asprintf("Waiting for restart... (%ds)", round));
            c.view.Poll();
            c.clock.Sleep(1000);
            if (c.reconnect && c.reconnect()) {
                c.api.EndX();
                break;
            }
        }
    }
    // A terminal that has not answered again is still upgraded as far as the tool can tell.
    return 1;
}

int DoFWUpgrade_NucSeries(FirmwareContext& c, const QString& path, int, uint32_t type) {
    QFile file(path);
    char header[kSectorHeaderBytes];
    // The header alone is no image.
    if (!OpenForSending(file) || file.size() <= kSectorHeaderBytes ||
        file.read(header, kSectorHeaderBytes) != kSectorHeaderBytes)
        return 0;
    const uint16_t half = static_cast<uint16_t>(static_cast<uint8_t>(header[14]) |
                                                static_cast<uint8_t>(header[15]) << 8);
    if (platform::GetLe32(header) != kSectorHeaderMark || half != (type >> 16)) return 0;
    const auto size = static_cast<uint32_t>(file.size());
    uint8_t size_bytes[4] = {};
    uint32_t ignored = 0;
    if (!c.api.SendCommandX(kFirmwareUpgrade, 0, 0, kExchangeTimeoutMs) ||
        !SendLength(c.api, size) || !UploadResult(c.api, &ignored) ||
        !c.api.RecDataX(size_bytes, 4, kExchangeTimeoutMs))
        return 0;
    return SendFileSegments(c.api, c.view, file, size, platform::GetLe32(size_bytes),
                            kSectorSendBuffer, false, true)
               ? 1
               : 0;
}

int DoFWUpgrade_Atmel(FirmwareContext& c, const QString& path, int, uint32_t type) {
    QFile file(path);
    if (!OpenForSending(file) || file.size() == 0) return 0;
    // Nothing in such a file can be checked: the technician confirms it.
    if (!c.confirm_plain) return 0;
    const auto size = static_cast<uint32_t>(file.size());
    if (!c.confirm_plain(path, size, type)) return kUpgradeCancelled;
    uint32_t segment = 0;
    if (!c.api.SendCommandX(kFirmwareUpgrade, 0, size, kExchangeTimeoutMs) ||
        !UploadResult(c.api, &segment, true))
        return 0;
    return SendFileSegments(c.api, c.view, file, size, segment, kPlainSendBuffer, true, false) ? 1
                                                                                               : 0;
}

int DoFWUpgrade(FirmwareContext& c, const QString& path, int wait_for_restart) {
    uint32_t type = 0;
    if (!QueryDeviceType(c.api, type)) return 0;
    if (type == 6000 || type == 6100 || type == 6101) {
        const uint32_t mark = (type == 6000   ? 0x6000u
                               : type == 6100 ? 0x6100u
                                              : 0x6101u)
                                  << 16 |
                              0x4657;  // "FW"
        return DoFWUpgrade_Prl480Series(c, path, mark, wait_for_restart);
    }
    const uint32_t half = type >> 16;
    if (half == 0x6520 || half == 0x6521) return DoFWUpgrade_Atmel(c, path, wait_for_restart, type);
    return DoFWUpgrade_NucSeries(c, path, wait_for_restart, type);
}

}  // namespace vmset
