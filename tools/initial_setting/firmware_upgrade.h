// The firmware upgrade (command 0x0501) in its three forms, chosen by the terminal's type:
// a marked file (types 6000, 6100, 6101), a plain file (0x6520, 0x6521) and a sector file
// (every other type). Every file's head is checked before the command goes out; the file is read
// a segment at a time while it is sent.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "operation_view.h"
#include "qzpccomm_import.h"

namespace vmset {

constexpr uint32_t kSectorSendBuffer = 524288;
// The technician declined a plain file: nothing was sent, and nothing failed.
constexpr int kUpgradeCancelled = -1;
constexpr uint32_t kPlainSendBuffer = 540672;
// The marked form's segments, read from the file: a terminal asks for far less, and one that
// asks for more (with a file as large) is refused rather than held in memory.
constexpr uint32_t kMarkedSendBuffer = 16u << 20;

// The waits after a marked upload; tests pass a clock that does not sleep.
class WaitClock {
  public:
    virtual ~WaitClock() = default;
    virtual int64_t NowMs() = 0;
    virtual void Sleep(int ms) = 0;
};
WaitClock& SystemWaitClock();

struct FirmwareContext {
    const QzpccommApi& api;
    OperationView& view;
    WaitClock& clock;
    // Opens a new connection by the connection settings (1/0), for the restart probe.
    std::function<int()> reconnect;
    // A plain file carries no mark: the technician confirms it (file, size, type) or not.
    std::function<bool(const QString& path, qint64 size, uint32_t type)> confirm_plain;
};

int DoFWUpgrade_Prl480Series(FirmwareContext& c, const QString& path, uint32_t mark,
                             int wait_for_restart);
int DoFWUpgrade_NucSeries(FirmwareContext& c, const QString& path, int wait_for_restart,
                          uint32_t type);
// 1, 0, or kUpgradeCancelled when the technician does not confirm the file.
int DoFWUpgrade_Atmel(FirmwareContext& c, const QString& path, int wait_for_restart, uint32_t type);
// Queries the type and runs the form it names: 1, 0 or kUpgradeCancelled.
int DoFWUpgrade(FirmwareContext& c, const QString& path, int wait_for_restart);

}  // namespace vmset
