#include "segment_upload.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/regular_qfile.h"
#include "terminal_ops.h"

namespace vmset {

bool ReadWholeFile(const QString& path, QByteArray& data) {
    QFile file(path);
    // Its length travels in four bytes: a larger file is refused before it is read.
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly) ||
        file.size() > std::numeric_limits<uint32_t>::max())
        return false;
    data = file.readAll();
    return data.size() == file.size();
}

bool UploadResult(const QzpccommApi& api, uint32_t* value, bool exactly_one) {
    uint16_t result = 0;
    uint32_t v = 0;
    if (!api.RecExeResultX(&result, &v, kExchangeTimeoutMs)) return false;
    if (value) *value = v;
    return exactly_one ? result == 1 : result != 0;
}

bool SendLength(const QzpccommApi& api, uint32_t length) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 24)};
    return api.SendDataX(bytes, 4);
}

int Percent(uint64_t part, uint64_t whole) {
    return static_cast<int>(part * 100 / whole);
}

int Position(uint64_t part, uint64_t whole) {
    return static_cast<int>(double(part) / double(whole) * 10000);
}

namespace {

// The loop behind both buffered sends. next(offset, n) gives the n bytes at offset, or nullptr
// when they cannot be had; it is asked for each segment while the terminal still takes the one
// before, so a read from a file costs no time of its own.
template <class Next>
bool SendSegmentsAfter(const QzpccommApi& api, OperationView& view, uint32_t total,
                       uint32_t segment, uint32_t buffer, bool exactly_one, bool show_status,
                       Next next) {
    // The size comes from the terminal: 0 would never end, more would overrun the buffer.
    if (segment == 0 || segment > buffer) return false;
    view.Progress(0);
    const char* piece = total ? next(0, std::min(segment, total)) : nullptr;
    for (uint32_t offset = 0; offset < total;) {
        // Only the segment's own bytes go out, so the buffer's 0xFF filling behind them would
        // never reach the terminal.
        const uint32_t n = std::min(segment, total - offset);
        if (!piece || !api.SendBigDataX(piece, n)) return false;
        offset += n;
        piece = offset < total ? next(offset, std::min(segment, total - offset)) : nullptr;
        if (!UploadResult(api, nullptr, exactly_one)) return false;
        if (show_status)
            view.Status(QString::asprintf("Progress = %3d%% ...", Percent(offset, total)));
        view.Progress(Position(offset, total));
        view.Poll();
    }
    view.Progress(10000);
    return true;
}

}  // namespace

bool SendBufferedSegments(const QzpccommApi& api, OperationView& view, const QByteArray& data,
                          uint32_t segment, uint32_t buffer, bool exactly_one, bool show_status) {
    return SendSegmentsAfter(
        api, view, static_cast<uint32_t>(data.size()), segment, buffer, exactly_one, show_status,
        [&data](uint32_t offset, uint32_t) { return data.constData() + offset; });
}

bool SendFileSegments(const QzpccommApi& api, OperationView& view, QFile& file, uint32_t total,
                      uint32_t segment, uint32_t buffer, bool exactly_one, bool show_status) {
    if (!file.seek(0)) return false;
    // A segment is sent before the next is read into the same buffer, made at the first read:
    // the loop has checked the segment size by then.
    std::vector<char> piece;
    return SendSegmentsAfter(api, view, total, segment, buffer, exactly_one, show_status,
                             [&](uint32_t, uint32_t n) -> const char* {
                                 piece.resize(n);
                                 return file.read(piece.data(), n) == n ? piece.data() : nullptr;
                             });
}

bool SendSegmentsReportingBefore(const QzpccommApi& api, OperationView& view,
                                 const QByteArray& data, uint32_t segment,
                                 const char* status_format) {
    if (segment == 0) return false;
    const uint32_t total = static_cast<uint32_t>(data.size());
    for (uint32_t offset = 0; offset < total;) {
        const uint32_t n = std::min(segment, total - offset);
        if (!api.SendBigDataX(data.constData() + offset, n) || !UploadResult(api)) return false;
        view.Status(QString::asprintf(status_format, Percent(offset, total)));
        view.Progress(Position(offset, total));
        view.Poll();
        offset += n;
    }
    return true;
}

}  // namespace vmset
