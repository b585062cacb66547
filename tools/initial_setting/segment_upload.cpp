#include "segment_upload.h"

#include <QFile>
#include <algorithm>
#include <vector>

#include "platform/regular_qfile.h"
#include "terminal_ops.h"

namespace vmset {

bool ReadFileStart(const QString& path, qint64 most, QByteArray& data) {
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly)) return false;
    data = file.read(std::min(file.size(), most));
    return file.error() == QFileDevice::NoError;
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

namespace {

// The loop behind both sends that report before each segment; next(offset, n) as for
// SendSegmentsAfter.
template <class Next>
bool SendSegmentsBefore(const QzpccommApi& api, OperationView& view, uint32_t total,
                        uint32_t segment, const char* status_format, Next next) {
    if (segment == 0) return false;
    const char* piece = total ? next(0, std::min(segment, total)) : nullptr;
    for (uint32_t offset = 0; offset < total;) {
        const uint32_t n = std::min(segment, total - offset);
        if (!piece || !api.SendBigDataX(piece, n)) return false;
        piece =
            offset + n < total ? next(offset + n, std::min(segment, total - offset - n)) : nullptr;
        if (!UploadResult(api)) return false;
        view.Status(QString::asprintf(status_format, Percent(offset, total)));
        view.Progress(Position(offset, total));
        view.Poll();
        offset += n;
    }
    return true;
}

}  // namespace

bool SendSegmentsReportingBefore(const QzpccommApi& api, OperationView& view,
                                 const QByteArray& data, uint32_t segment,
                                 const char* status_format) {
    return SendSegmentsBefore(
        api, view, static_cast<uint32_t>(data.size()), segment, status_format,
        [&data](uint32_t offset, uint32_t) { return data.constData() + offset; });
}

bool SendFileSegmentsReportingBefore(const QzpccommApi& api, OperationView& view, QFile& file,
                                     qint64 from, uint32_t total, uint32_t segment, uint32_t buffer,
                                     const char* status_format) {
    // The size comes from the terminal: more than the buffer is more than the tool holds.
    if (segment == 0 || std::min(segment, total) > buffer || !file.seek(from)) return false;
    std::vector<char> piece;
    return SendSegmentsBefore(api, view, total, segment, status_format,
                              [&](uint32_t, uint32_t n) -> const char* {
                                  piece.resize(n);
                                  return file.read(piece.data(), n) == n ? piece.data() : nullptr;
                              });
}

}  // namespace vmset
