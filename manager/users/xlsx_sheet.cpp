#include "users/xlsx_sheet.h"

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "users/xlsx_markup.h"
#include "users/xlsx_shared_strings.h"
#include "users/xlsx_worksheet.h"

namespace users {

namespace {

// Parts larger than these, each and together, are refused rather than inflated into memory: a
// sheet of 32,767 users in 15 columns of sane texts is a few tens of MB.
constexpr zip_uint64_t kMaxPartBytes = 64u * 1024 * 1024;
constexpr zip_uint64_t kMaxPartsBytes = 96u * 1024 * 1024;

// The archive is read whole at open and closed again; the cells stay in memory.
class XlsxSheet : public WorkbookSheet {
  public:
    bool Open(const QString& path, QString& error);
    int LastRow() const override { return static_cast<int>(rows_.rows.size()); }
    std::optional<QString> Cell(int row, int column) const override {
        const XlsxCell* cell = At(row, column);
        return cell ? formats_.CellText(rows_, *cell) : QString();
    }
    bool SameCell(int row, int other_row, int column) const override {
        const XlsxCell *a = At(row, column), *b = At(other_row, column);
        if (!a || !b) return !a && !b;
        return a->type == b->type && a->style == b->style && a->size == b->size &&
               std::memcmp(rows_.bytes.data() + a->offset, rows_.bytes.data() + b->offset,
                           a->size) == 0;
    }

  private:
    // Null where the sheet holds no cell.
    const XlsxCell* At(int row, int column) const {
        if (row < 1) return nullptr;
        return rows_.rows.Find(static_cast<size_t>(row - 1), column);
    }

    // The part open for reading, with its inflated size; null when the archive has no such
    // part (`error` empty) or it cannot be read.
    zip_file_t* OpenPart(const QString& name, zip_uint64_t& size, QString& error);
    bool ReadPart(const QString& name, QByteArray& out, QString& error);
    bool ReadWorkbook(QString& sheet_part, QString& error);
    bool ReadSharedStrings(QString& error);
    bool ReadStyles(QString& error);
    bool ReadSheet(const QString& part, QString& error);

    zip_t* zip_ = nullptr;
    zip_uint64_t partsBytes_ = 0;  // inflated so far
    XlsxCellFormats formats_;
    XlsxRows rows_;
};

struct ZipCloser {
    zip_t*& zip;
    ~ZipCloser() {
        if (zip) zip_discard(zip);
        zip = nullptr;
    }
};

// An open part, closed however its read ends: a failed allocation leaves by an exception.
class PartFile {
  public:
    explicit PartFile(zip_file_t* f) : f_(f) {}
    ~PartFile() { Close(); }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    zip_file_t* get() const { return f_; }
    void Reset(zip_file_t* f) {
        Close();
        f_ = f;
    }
    void Close() {
        if (f_) zip_fclose(f_);
        f_ = nullptr;
    }

  private:
    zip_file_t* f_;
};

bool XlsxSheet::Open(const QString& path, QString& error) {
    int code = 0;
    const QByteArray name = QFile::encodeName(path);
    zip_ = zip_open(name.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip_) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = QStringLiteral("not a readable .xlsx workbook: ") +
                QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    ZipCloser closer{zip_};
    QString sheet;
    return ReadWorkbook(sheet, error) && ReadSharedStrings(error) && ReadStyles(error) &&
           ReadSheet(sheet, error);
}

zip_file_t* XlsxSheet::OpenPart(const QString& name, zip_uint64_t& size, QString& error) {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, utf8.constData(), 0, &st) != 0) return nullptr;
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes ||
        st.size > kMaxPartsBytes - partsBytes_) {
        error = QStringLiteral("%1 is too large").arg(name);
        return nullptr;
    }
    partsBytes_ += st.size;
    zip_file_t* f = zip_fopen(zip_, utf8.constData(), 0);
    if (!f) {
        error = QStringLiteral("%1 cannot be read").arg(name);
        return nullptr;
    }
    size = st.size;
    return f;
}

// Whether the part, read to its stated size, ends there whole: libzip checks a part's checksum
// only when a read finds its end, which a read of the stated size never asks for.
bool EndsWhole(zip_file_t* f) {
    char more = 0;
    return zip_fread(f, &more, 1) == 0;
}

bool XlsxSheet::ReadPart(const QString& name, QByteArray& out, QString& error) {
    out.clear();
    zip_uint64_t size = 0;
    const PartFile f(OpenPart(name, size, error));
    if (!f.get()) return false;
    out.resize(static_cast<qsizetype>(size));
    zip_int64_t done = 0;
    while (done < static_cast<zip_int64_t>(size)) {
        const zip_int64_t n = zip_fread(f.get(), out.data() + done, size - done);
        if (n <= 0) break;
        done += n;
    }
    const bool whole = done == static_cast<zip_int64_t>(size) && EndsWhole(f.get());
    if (!whole) {
        error = QStringLiteral("%1 is damaged").arg(name);
        return false;
    }
    return true;
}

// "xl/" + a relationship's target, with "../" steps resolved; absolute targets stand alone.
QString PartPath(const QString& target) {
    QStringList parts;
    const QString joined = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    for (const QString& p : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(u'/');
}

bool XlsxSheet::ReadWorkbook(QString& sheet_part, QString& error) {
    QByteArray bytes;
    if (!ReadPart(QStringLiteral("xl/workbook.xml"), bytes, error)) {
        if (error.isEmpty()) error = QStringLiteral("the archive holds no workbook");
        return false;
    }
    // The first sheet a spreadsheet program lists, named by its r:id.
    QString first_id;
    std::string r_id(kRelationshipsNamespace);
    r_id += kXlsxNamespaceSeparator;
    r_id += "id";
    const bool parsed =
        ReadXlsxPart(bytes, [&](std::span<const std::string> path, const char** attributes) {
            if (path.size() < 2 || path[0] != "workbook") return;
            if (path.size() == 2 && path[1] == "workbookPr") {
                const char* v = XlsxAttribute(attributes, "date1904");
                formats_.date1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
            } else if (path.size() == 3 && path[1] == "sheets" && path[2] == "sheet" &&
                       first_id.isEmpty()) {
                if (const char* id = XlsxAttribute(attributes, r_id))
                    first_id = QString::fromUtf8(id);
            }
        });
    if (!parsed || first_id.isEmpty()) {
        error = QStringLiteral("the workbook lists no worksheet");
        return false;
    }
    sheet_part = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!ReadPart(QStringLiteral("xl/_rels/workbook.xml.rels"), bytes, error)) {
        return error.isEmpty();
    }
    QXmlStreamReader rels(bytes);
    while (!rels.atEnd() && rels.readNext() != QXmlStreamReader::Invalid) {
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship") &&
            rels.attributes().value(QLatin1String("Id")) == first_id)
            sheet_part = PartPath(rels.attributes().value(QLatin1String("Target")).toString());
    }
    return true;
}

bool XlsxSheet::ReadSharedStrings(QString& error) {
    QByteArray bytes;
    if (!ReadPart(QStringLiteral("xl/sharedStrings.xml"), bytes, error)) return error.isEmpty();
    if (!ParseXlsxSharedStrings(bytes, formats_.shared)) {
        error = QStringLiteral("the shared strings are damaged");
        return false;
    }
    return true;
}

// Built-in date and time formats, and custom ones that show a day, month, year or time.
bool DateFormat(int id, const QHash<int, QString>& custom) {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
        (id >= 50 && id <= 58))
        return true;
    const auto it = custom.constFind(id);
    if (it == custom.constEnd()) return false;
    bool quoted = false;
    int bracket = 0;
    for (const QChar c : *it) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("dmyhsDMYHS").contains(c))
            return true;
    }
    return false;
}

bool XlsxSheet::ReadStyles(QString& error) {
    QByteArray bytes;
    if (!ReadPart(QStringLiteral("xl/styles.xml"), bytes, error)) return error.isEmpty();
    // The number formats and the cell styles a spreadsheet program reads: those of a differential
    // format or another namespace are none.
    QHash<int, QString> custom;
    const auto number = [](const char* text) {
        return text ? QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text)))
                          .toInt()
                    : 0;
    };
    const bool parsed =
        ReadXlsxPart(bytes, [&](std::span<const std::string> path, const char** attributes) {
            if (path.size() != 3 || path[0] != "styleSheet") return;
            if (path[1] == "numFmts" && path[2] == "numFmt") {
                const char* code = XlsxAttribute(attributes, "formatCode");
                custom.insert(number(XlsxAttribute(attributes, "numFmtId")),
                              code ? QString::fromUtf8(code) : QString());
            } else if (path[1] == "cellXfs" && path[2] == "xf") {
                formats_.dateStyles.push_back(
                    DateFormat(number(XlsxAttribute(attributes, "numFmtId")), custom));
            }
        });
    if (!parsed) {
        error = QStringLiteral("the styles are damaged");
        return false;
    }
    return true;
}

// Inflating is a tenth of the worksheet's parse: a thread of its own inflates a few blocks ahead
// of it. Read as XlsxPartRead reads, and throws std::bad_alloc where the inflating thread ran
// out of memory; the thread has ended when this is destroyed.
class InflateAhead {
  public:
    explicit InflateAhead(XlsxPartRead inflate)
        : inflate_(std::move(inflate)), thread_([this] { Run(); }) {}
    ~InflateAhead() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    qint64 Read(char* to, qint64 size) {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [this] { return !blocks_.empty() || end_ != 0; });
        if (blocks_.empty()) {
            if (outOfMemory_) throw std::bad_alloc();
            return end_ < 0 ? -1 : 0;
        }
        std::vector<char>& block = blocks_.front();
        const size_t n = std::min(static_cast<size_t>(size), block.size() - taken_);
        std::memcpy(to, block.data() + taken_, n);
        taken_ += n;
        if (taken_ == block.size()) {
            spare_ = std::move(block);
            blocks_.pop_front();
            taken_ = 0;
            changed_.notify_all();
        }
        return static_cast<qint64>(n);
    }

  private:
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr size_t kBlocksAhead = 4;

    void Run() {
        for (;;) {
            std::vector<char> block;
            {
                std::lock_guard<std::mutex> lock(m_);
                block = std::move(spare_);
            }
            qint64 n = -1;
            try {
                block.resize(kBlock);
                n = inflate_(block.data(), static_cast<qint64>(block.size()));
            } catch (const std::bad_alloc&) {
                // No exception may end this thread: the reading thread throws it instead.
                std::lock_guard<std::mutex> lock(m_);
                outOfMemory_ = true;
            }
            std::unique_lock<std::mutex> lock(m_);
            if (n <= 0) {
                end_ = n < 0 ? -1 : 1;
                changed_.notify_all();
                return;
            }
            block.resize(static_cast<size_t>(n));
            changed_.wait(lock, [this] { return blocks_.size() < kBlocksAhead || stop_; });
            if (stop_) return;
            blocks_.push_back(std::move(block));
            changed_.notify_all();
        }
    }

    XlsxPartRead inflate_;
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> blocks_;  // inflated, not yet read
    std::vector<char> spare_;               // a block read whole, for the next
    size_t taken_ = 0;                      // read of the first block
    int end_ = 0;                           // 1 at the part's end, -1 when it could not be read on
    bool outOfMemory_ = false;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// The worksheet is most of a workbook's bytes: it is inflated a block at a time into the parse,
// never held whole.
bool XlsxSheet::ReadSheet(const QString& part, QString& error) {
    zip_uint64_t part_size = 0;
    PartFile f(OpenPart(part, part_size, error));
    if (!f.get()) {
        if (error.isEmpty()) error = QStringLiteral("the first worksheet is missing");
        return false;
    }
    // Most sheets parse in pieces on every core; any other is inflated again and parsed whole,
    // which gives its rows or its error.
    zip_uint64_t left = part_size;
    const bool in_pieces = ParseXlsxWorksheetInPieces(
        [&](char* to, qint64 n) -> qint64 {
            if (left == 0) return EndsWhole(f.get()) ? 0 : -1;
            const zip_int64_t done = zip_fread(f.get(), to, std::min<zip_uint64_t>(left, n));
            if (done <= 0) return -1;
            left -= static_cast<zip_uint64_t>(done);
            return done;
        },
        rows_);
    f.Close();
    if (in_pieces) return true;
    rows_ = {};
    f.Reset(zip_fopen(zip_, part.toUtf8().constData(), 0));
    if (!f.get()) {
        error = QStringLiteral("%1 cannot be read").arg(part);
        return false;
    }
    left = part_size;
    bool damaged = false;  // set on the inflating thread, read once it has ended
    const auto inflate = [&](char* to, qint64 size) -> qint64 {
        if (damaged) return -1;
        if (left == 0) {
            damaged = !EndsWhole(f.get());
            return damaged ? -1 : 0;
        }
        const zip_int64_t n = zip_fread(f.get(), to, std::min<zip_uint64_t>(left, size));
        if (n <= 0) {
            damaged = true;
            return -1;
        }
        left -= static_cast<zip_uint64_t>(n);
        return n;
    };
    bool parsed = false;
    {
        InflateAhead ahead(inflate);
        parsed = ParseXlsxWorksheet(
            [&ahead](char* to, qint64 size) { return ahead.Read(to, size); }, rows_, error);
        // A part that does not inflate whole is damaged, whatever its first bytes parsed as.
        if (!parsed) {
            std::vector<char> rest(64 * 1024);
            while (ahead.Read(rest.data(), static_cast<qint64>(rest.size())) > 0) {
            }
        }
    }
    f.Close();
    if (damaged) {
        rows_ = {};
        error = QStringLiteral("the first worksheet is damaged");
        parsed = false;
    }
    return parsed;
}

}  // namespace

std::unique_ptr<WorkbookSheet> OpenXlsxSheet(const QString& path, QString& error) {
    auto sheet = std::make_unique<XlsxSheet>();
    if (!sheet->Open(path, error)) return nullptr;
    return sheet;
}

}  // namespace users
