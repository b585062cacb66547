/*
 * Runs libfreexl in a child process and carries the worksheet's cells back to the parent as one
 * run of bytes. In the child, ChildRead writes a status code, the dimensions, then a tagged record
 * per cell and an end mark through ChildWriter; in the parent, ParseReply takes the same fields in
 * the same order through ReplyReader. Nothing but the order and width of the Put and Get calls
 * defines the format, so a change on one side needs its match on the other. ReadXlsCells joins the
 * two and turns a child that did not finish into an error text.
 */
#include "users/xls_process.h"

#include <freexl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bounded_child.h"

namespace users {

namespace {

// Excel's own limits for a BIFF sheet; anything beyond is a damaged file.
constexpr unsigned int kMaxRows = 65536;
// Sent where a libfreexl code would stand, so it must differ from 0 and from the library's own
// codes.
constexpr int32_t kNoWorksheet = -1000;
// Stands in the byte that otherwise holds an XlsCell::Kind, so no kind may take this value.
constexpr uint8_t kEnd = 0xFF;

// The child's side: plain POSIX and libfreexl only, no Qt, buffered into the pipe.
class ChildWriter {
  public:
    // The extra 1024 bytes hold the fixed-size value that crosses the threshold, so only long
    // texts make the buffer grow.
    explicit ChildWriter(int fd) : fd_(fd) { buffer_.reserve(kFlushAt + 1024); }
    template <typename T>
    void Put(T value) {
        // The value goes out as its raw bytes. Callers name T outright, as in Put<int32_t>(rc),
        // because its width must equal that of the variable ParseReply reads it into.
        const auto* p = reinterpret_cast<const char*>(&value);
        buffer_.insert(buffer_.end(), p, p + sizeof value);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    // The length goes first and no terminating null follows. Put may flush between the two, which
    // does not matter to a reader of plain bytes.
    void PutBytes(const char* bytes, uint32_t size) {
        Put(size);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void Flush() {
        // _exit ends the child at once, running no exit handlers and flushing no stdio buffers.
        if (!platform::WriteAll(fd_, buffer_.data(), buffer_.size()))
            _exit(3);  // the parent gave up
        buffer_.clear();
    }

  private:
    static constexpr size_t kFlushAt = 64 * 1024;
    int fd_;
    std::vector<char> buffer_;
};

// Returns true even when the workbook cannot be read: the leading code alone is then a complete
// reply, and ParseReply turns it into the error.
bool ChildRead(const char* path, int fd) {
    ChildWriter out(fd);
    const void* handle = nullptr;
    const int rc = freexl_open(path, &handle);
    if (rc != FREEXL_OK) {
        out.Put<int32_t>(rc);
        out.Flush();
        return true;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        out.Put<int32_t>(kNoWorksheet);
        out.Flush();
        return true;
    }
    // Clamped before it is sent, so the count the parent gets and the rows walked below agree:
    // 70000 rows become 65536 in both.
    rows = std::min(rows, kMaxRows);
    out.Put<int32_t>(0);
    out.Put<uint32_t>(rows);
    out.Put<uint16_t>(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be fetched is left out, and the parent sees it as it sees an
            // empty one: no entry in the map.
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    out.Put<uint8_t>(XlsCell::Whole);
                    out.Put<uint32_t>(r);
                    out.Put<uint16_t>(c);
                    out.Put<int64_t>(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    out.Put<uint8_t>(XlsCell::Number);
                    out.Put<uint32_t>(r);
                    out.Put<uint16_t>(c);
                    out.Put<double>(v.value.double_value);
                    break;
                // libfreexl hands dates and times over as formatted text, so they travel as
                // strings do.
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // Tested before the kind is written: a kind with no payload after it would
                    // shift every field that follows.
                    if (!v.value.text_value) break;
                    out.Put<uint8_t>(XlsCell::Text);
                    out.Put<uint32_t>(r);
                    out.Put<uint16_t>(c);
                    out.PutBytes(v.value.text_value,
                                 static_cast<uint32_t>(std::strlen(v.value.text_value)));
                    break;
                default:
                    break;
            }
        }
    }
    // Without this mark the parent could not tell a complete sheet from one cut off between two
    // cells.
    out.Put<uint8_t>(kEnd);
    out.Flush();
    return true;
}

// The parent's side of the reply; every read is checked against the bytes left.
class ReplyReader {
  public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit ReplyReader(const QByteArray& bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value) {
        // at_ moves only after this check, so the difference never falls below zero; a failed Get
        // leaves both at_ and value as they were.
        if (bytes_.size() - at_ < static_cast<qsizetype>(sizeof value)) return false;
        std::memcpy(&value, bytes_.constData() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool GetText(QString& text) {
        uint32_t size = 0;
        if (!Get(size) || bytes_.size() - at_ < static_cast<qsizetype>(size)) return false;
        text = QString::fromUtf8(bytes_.constData() + at_, size);
        at_ += size;
        return true;
    }

  private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

std::optional<XlsCells> ParseReply(const QByteArray& bytes, QString& error) {
    ReplyReader in(bytes);
    int32_t rc = 0;
    if (!in.Get(rc)) {
        error = QStringLiteral("not a readable .xls workbook (the reader failed)");
        return std::nullopt;
    }
    if (rc == kNoWorksheet) {
        error = QStringLiteral("the workbook has no worksheet");
        return std::nullopt;
    }
    if (rc != 0) {
        error = QStringLiteral("not a readable .xls workbook (%1)").arg(rc);
        return std::nullopt;
    }
    XlsCells out;
    uint32_t rows = 0;
    uint16_t columns = 0;
    if (!in.Get(rows) || !in.Get(columns)) {
        error = QStringLiteral("not a readable .xls workbook (the reader failed)");
        return std::nullopt;
    }
    out.rows = static_cast<int>(rows);
    out.columns = columns;
    for (;;) {
        uint8_t kind = kEnd;
        uint32_t row = 0;
        uint16_t column = 0;
        // Each break from this loop means a reply that ended early or made no sense. The cells
        // gathered so far are then dropped, so a caller never takes part of a sheet for the whole.
        if (!in.Get(kind)) break;
        if (kind == kEnd) return out;
        if (!in.Get(row) || !in.Get(column)) break;
        XlsCell cell;
        bool ok = false;
        switch (kind) {
            case XlsCell::Whole:
                cell.kind = XlsCell::Whole;
                ok = in.Get(cell.whole);
                break;
            case XlsCell::Number:
                cell.kind = XlsCell::Number;
                ok = in.Get(cell.number);
                break;
            case XlsCell::Text:
                cell.kind = XlsCell::Text;
                ok = in.GetText(cell.text);
                break;
            // The payload length of an unknown kind is unknown too, so ok stays false and parsing
            // ends.
            default:
                break;
        }
        if (!ok) break;
        out.cells[{row, column}] = std::move(cell);
    }
    error = QStringLiteral("not a readable .xls workbook (the reader failed)");
    return std::nullopt;
}

}  // namespace

std::optional<XlsCells> ReadXlsCells(const QString& path, QString& error, XlsLimits limits) {
    const QByteArray name = QFile::encodeName(path);
    platform::ChildLimits child;
    child.time_ms = limits.time_ms;
    child.memory_bytes = limits.memory_bytes;
    // A negative limit becomes 0 here; cast directly it would wrap round to a huge size_t.
    child.reply_bytes = static_cast<size_t>(std::max<int64_t>(limits.reply_bytes, 0));
    const platform::ChildReply reply =
        platform::RunInChild([&](int fd) { return ChildRead(name.constData(), fd); }, child);
    QString why;
    switch (reply.end) {
        case platform::ChildReply::Done:
            // fromRawData copies nothing, which works because `reply` outlives the call and the
            // texts ParseReply makes are copies of their own.
            return ParseReply(QByteArray::fromRawData(reply.bytes.data(),
                                                      static_cast<qsizetype>(reply.bytes.size())),
                              error);
        case platform::ChildReply::NotStarted:
            why = QString::fromLocal8Bit(std::strerror(reply.error));
            break;
        case platform::ChildReply::TimedOut:
            // Whole seconds, rounded down: 20000 ms gives 20, 1500 ms gives 1.
            why = QStringLiteral("took longer than %1 s").arg(limits.time_ms / 1000);
            break;
        case platform::ChildReply::TooLong:
            why = QStringLiteral("more than %1 MB of cells").arg(limits.reply_bytes >> 20);
            break;
        case platform::ChildReply::Failed:
            why = QStringLiteral("the reader failed");
            break;
    }
    error = QStringLiteral("not a readable .xls workbook (%1)").arg(why);
    return std::nullopt;
}

}  // namespace users
