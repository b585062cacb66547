/*
 * Runs single operations on a connected terminal through the function table in QzpccommApi. The
 * usual exchange is a command, then data if there is any, then a result word that must not be 0,
 * and a failed step ends the exchange. The two uploads check their file and hold its data in
 * memory before sending their first command, then send it in pieces whose size the terminal names,
 * waiting for a result after each. Operations return 1 for success and 0 for failure.
 */
#include "device_ops.h"

#include <QFile>
#include <cstring>
#include <vector>

#include "platform/regular_qfile.h"
#include "terminal_ops.h"

namespace vmset {

namespace {

constexpr uint16_t kTemplateBatch = 0x0504;
constexpr uint16_t kRestart = 0x0510;
constexpr uint16_t kWriteResource = 0x0511;
constexpr uint16_t kWriteMac = 0x0513;
constexpr uint16_t kAdjustSensor = 0x0514;
constexpr uint16_t kWriteTouchKeys = 0x0531;
// Compared with the first four file bytes copied into an integer, so on a little-endian host the
// file starts with 53 52 00 60.
constexpr uint32_t kResourceMark = 0x60005253;  // "SR", 0x6000

// Succeeds only if a reply arrives and its result word is not 0. The value is handed out even on
// failure, so callers must test the return first.
bool Result(const QzpccommApi& api, uint32_t* value = nullptr) {
    uint16_t result = 0;
    uint32_t v = 0;
    const bool ok = api.RecExeResultX(&result, &v, kExchangeTimeoutMs) && result != 0;
    if (value) *value = v;
    return ok;
}

int CommandWithData(const QzpccommApi& api, uint16_t command, const void* data, uint32_t length) {
    return api.SendCommandX(command, 0, 0, kExchangeTimeoutMs) && api.SendDataX(data, length) &&
                   Result(api)
               ? 1
               : 0;
}

// Byte i of v counted from the lowest: for 0x00012345, i = 0 gives 0x45 and i = 1 gives 0x23.
uint8_t LeByte(uint32_t v, int i) {
    return static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int WriteMacAddress(const QzpccommApi& api, const MacBytes& mac) {
    return CommandWithData(api, kWriteMac, mac.data(), static_cast<uint32_t>(mac.size()));
}

// Counts up from the last byte and carries on wrap: 71-0E-FF becomes 71-0F-00. When it returns
// false the last three bytes have already wrapped to zero, so the changed address must not be
// used.
bool NextMacAddress(MacBytes& mac) {
    for (int i = 5; i >= 3; --i) {
        if (++mac[i] != 0) return true;
    }
    return false;
}

int RestartTerminal(const QzpccommApi& api) {
    uint16_t result = 0;
    uint32_t value = 0;
    // The terminal restarts at once; its result word says nothing more.
    return api.SendCommandX(kRestart, 0, 0, kExchangeTimeoutMs) &&
                   api.RecExeResultX(&result, &value, kExchangeTimeoutMs)
               ? 1
               : 0;
}

int AdjustSensor(const QzpccommApi& api) {
    return api.SendCommandX(kAdjustSensor, 0, 0, kExchangeTimeoutMs) && Result(api) ? 1 : 0;
}

int WriteTouchKeySense(const QzpccommApi& api, const TouchKeyTable& table) {
    uint8_t bytes[kTouchKeys * 2];
    for (int k = 0; k < kTouchKeys; ++k) {
        // Each value goes out low byte first, whatever the host's byte order: 0x0123 is sent as 23
        // 01.
        bytes[2 * k] = static_cast<uint8_t>(table[k]);
        bytes[2 * k + 1] = static_cast<uint8_t>(table[k] >> 8);
    }
    return CommandWithData(api, kWriteTouchKeys, bytes, sizeof bytes);
}

int WriteResource(const QzpccommApi& api, const QString& path, OperationView& view) {
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly)) return 0;
    const qint64 size = file.size();
    // Four bytes are needed for the mark, and the upper limit also keeps the size within the 32
    // bits sent below.
    if (size < 4 || size > kMaxResourceBytes) return 0;
    std::vector<uint8_t> data(static_cast<size_t>(size), 0xFF);
    if (file.read(reinterpret_cast<char*>(data.data()), size) != size) return 0;
    uint32_t mark;
    std::memcpy(&mark, data.data(), 4);
    if (mark != kResourceMark) return 0;
    const uint32_t total = static_cast<uint32_t>(size);
    const uint8_t size_bytes[4] = {LeByte(total, 0), LeByte(total, 1), LeByte(total, 2),
                                   LeByte(total, 3)};
    uint32_t segment = 0;
    if (!api.SendCommandX(kWriteResource, 0, 0, kExchangeTimeoutMs) ||
        !api.SendDataX(size_bytes, 4) || !Result(api, &segment))
        return 0;
    // A segment size of 0 would never finish.
    if (segment == 0) return 0;
    for (uint32_t offset = 0; offset < total;) {
        // The last piece may be shorter: 2500 bytes in segments of 1024 go out as 1024, 1024 and
        // 452.
        const uint32_t n = std::min(segment, total - offset);
        if (!api.SendBigDataX(data.data() + offset, n) || !Result(api)) return 0;
        // Uses the offset before this piece is added, so those three pieces show 0, 40 and 81
        // percent and the loop never reports 100.
        view.Status(QString::asprintf("Progress = %3d%% ...",
                                      static_cast<int>(uint64_t{offset} * 100 / total)));
        view.Progress(static_cast<int>(double(offset) / total * 10000));
        offset += n;
    }
    return 1;
}

int EnrollTemplateBatch(const QzpccommApi& api, const QString& path, int count,
                        OperationView& view) {
    // The low 16 bits of the type are the count: 0x000503E8 gives 1000. If the type stays 0, the
    // count is 0 and is refused below.
    if (count == 0) {
        uint32_t type = 0;
        QueryDeviceType(api, type);
        count = static_cast<int>(type & 0xFFFF);
    }
    QFile file(path);
    if (count <= 0 || !platform::OpenRegularFile(file, QIODevice::ReadOnly)) return 0;
    // Widened before multiplying, since a large count times 1404 can exceed 32 bits.
    const qint64 want = qint64{count} * kTemplateBytes;
    if (file.size() < want) return 0;
    const QByteArray data = file.read(want);
    if (data.size() != want) return 0;
    if (!EnableDevice(api, 0)) return 0;
    // From here on the terminal is disabled: whatever happens, it is enabled again.
    uint32_t remaining = 0, batch = 0;
    // Two replies follow the command, and their order matters: first how many templates the
    // terminal wants, then how many it takes per batch.
    bool ok = api.SendCommandX(kTemplateBatch, 0, 0, kExchangeTimeoutMs) &&
              Result(api, &remaining) && Result(api, &batch);
    // Refused before anything is sent: a count beyond the file or a batch that never ends.
    ok = ok && remaining <= static_cast<uint32_t>(count) && (remaining == 0 || batch > 0);
    qint64 offset = 0;
    while (ok && remaining > 0) {
        view.Status(QString::asprintf("Remain count = %d...", static_cast<int>(remaining)));
        // With 1000 remaining and a batch of 300, the loop sends 300, 300, 300 and 100 templates.
        const uint32_t n = std::min(remaining, batch);
        remaining -= n;
        const uint32_t bytes = n * kTemplateBytes;
        ok = api.SendBigDataX(data.constData() + offset, bytes) && Result(api);
        offset += bytes;
        view.Poll();
    }
    const int enabled = EnableDevice(api, 1);
    // A complete transfer still counts as failed if the terminal could not be enabled again.
    return ok && enabled ? 1 : 0;
}

}  // namespace vmset
