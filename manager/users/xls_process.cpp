#include "users/xls_process.h"

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"

namespace users {

namespace {

// Excel's own limits for a BIFF sheet; anything beyond is a damaged file.
constexpr unsigned int kMaxRows = 65536;
constexpr int32_t kNoWorksheet = -1000;
constexpr uint8_t kEnd = 0xFF;

// The child's side: plain POSIX and libfreexl only, no Qt, buffered into the pipe.
class ChildWriter {
  public:
    explicit ChildWriter(int fd) : fd_(fd) { buffer_.reserve(kFlushAt + 1024); }
    template <typename T>
    void Put(T value) {
        const auto* p = reinterpret_cast<const char*>(&value);
        buffer_.insert(buffer_.end(), p, p + sizeof value);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void PutBytes(const char* bytes, uint32_t size) {
        Put(size);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void Flush() {
        if (!platform::WriteAll(fd_, buffer_.data(), buffer_.size()))
            _exit(3);  // the parent gave up
        buffer_.clear();
    }

  private:
    static constexpr size_t kFlushAt = 64 * 1024;
    int fd_;
    std::vector<char> buffer_;
};

// The address space the child has now plus `extra`: an absolute cap would not leave room for
// what a sanitizer has reserved before any workbook is read.
void LimitMemory(int64_t extra) {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[64] = {};
    const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) ::close(fd);
    if (n <= 0) return;
    const unsigned long long pages = std::strtoull(text, nullptr, 10);
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       static_cast<rlim_t>(extra);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}

[[noreturn]] void ChildRead(const char* path, int fd, int64_t memory) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    LimitMemory(memory);
    ChildWriter out(fd);
    const void* handle = nullptr;
    const int rc = freexl_open(path, &handle);
    if (rc != FREEXL_OK) {
        out.Put<int32_t>(rc);
        out.Flush();
        _exit(0);
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        out.Put<int32_t>(kNoWorksheet);
        out.Flush();
        _exit(0);
    }
    rows = std::min(rows, kMaxRows);
    out.Put<int32_t>(0);
    out.Put<uint32_t>(rows);
    out.Put<uint16_t>(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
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
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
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
    out.Put<uint8_t>(kEnd);
    out.Flush();
    _exit(0);
}

// The parent's side of the reply; every read is checked against the bytes left.
class ReplyReader {
  public:
    explicit ReplyReader(const QByteArray& bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value) {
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
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("not a readable .xls workbook (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        error = QStringLiteral("not a readable .xls workbook (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ChildRead(name.constData(), fds[1], limits.memory_bytes);
    }
    ::close(fds[1]);
    QByteArray reply;
    QString why;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = limits.time_ms - clock.elapsed();
        if (left <= 0) {
            why = QStringLiteral("took longer than %1 s").arg(limits.time_ms / 1000);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[64 * 1024];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child is done
        reply.append(buffer, n);
        if (reply.size() > limits.reply_bytes) {
            why = QStringLiteral("more than %1 MB of cells").arg(limits.reply_bytes >> 20);
            break;
        }
    }
    ::close(fds[0]);
    // Only this child is ended: the one started here.
    if (!why.isEmpty()) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (why.isEmpty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        why = QStringLiteral("the reader failed");
    if (!why.isEmpty()) {
        error = QStringLiteral("not a readable .xls workbook (%1)").arg(why);
        return std::nullopt;
    }
    return ParseReply(reply, error);
}

}  // namespace users
