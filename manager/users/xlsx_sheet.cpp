#include "users/xlsx_sheet.h"

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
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
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/thread_start.h"
#include "users/xlsx_markup.h"
#include "users/xlsx_relationships.h"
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

    // The archive's entry for the part: part names compare as case-insensitive ASCII, so two
    // entries of one name leave it unknown. False with `error` set when there is none or two.
    bool Locate(const QString& name, zip_uint64_t& index, QString& error) const;
    // The part open for reading, with its entry and its inflated size; null with `error` set
    // when the archive has no such part or it cannot be read.
    zip_file_t* OpenPart(const QString& name, zip_uint64_t& index, zip_uint64_t& size,
                         QString& error);
    bool ReadPart(const QString& name, QByteArray& out, QString& error);
    // The relationships of `part` ("" for the package), from its relationships part.
    bool ReadRelationships(const QString& part, std::vector<XlsxRelationship>& rels,
                           QString& error);
    bool ReadWorkbook(const QString& part, const std::vector<XlsxRelationship>& rels,
                      QString& sheet_part, QString& error);
    bool ReadSharedStrings(const QString& part, QString& error);
    bool ReadStyles(const QString& part, QString& error);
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

// The part of the one relationship of type `kind` among `rels`; empty when there is none. False
// with `error` set when there are more, or the one is external.
bool OnePart(const std::vector<XlsxRelationship>& rels, std::string_view kind, QString& part,
             QString& error) {
    part.clear();
    const XlsxRelationship* one = nullptr;
    for (const XlsxRelationship& r : rels) {
        if (!IsXlsxRelationshipType(r.type, kind)) continue;
        if (one) {
            error = QStringLiteral("the package names more than one %1 part")
                        .arg(QLatin1StringView(kind.data(), kind.size()));
            return false;
        }
        one = &r;
    }
    if (!one) return true;
    if (one->part.isEmpty()) {
        error = QStringLiteral("the %1 part lies outside the package")
                    .arg(QLatin1StringView(kind.data(), kind.size()));
        return false;
    }
    part = one->part;
    return true;
}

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
    // Each part is found as a spreadsheet program finds it, through the relationships of the
    // part that uses it: a part that nothing names is never read, whatever its name.
    std::vector<XlsxRelationship> rels;
    QString workbook, sheet, shared, styles;
    if (!ReadRelationships(QString(), rels, error) ||
        !OnePart(rels, "officeDocument", workbook, error))
        return false;
    if (workbook.isEmpty()) {
        error = QStringLiteral("the package names no workbook");
        return false;
    }
    return ReadRelationships(workbook, rels, error) && ReadWorkbook(workbook, rels, sheet, error) &&
           OnePart(rels, "sharedStrings", shared, error) &&
           OnePart(rels, "styles", styles, error) && ReadSharedStrings(shared, error) &&
           ReadStyles(styles, error) && ReadSheet(sheet, error);
}

bool XlsxSheet::Locate(const QString& name, zip_uint64_t& index, QString& error) const {
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t entries = zip_get_num_entries(zip_, 0);
    int found = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* entry = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
        if (!entry || !SameXlsxName(entry, std::string_view(utf8.constData(), utf8.size())))
            continue;
        index = static_cast<zip_uint64_t>(i);
        ++found;
    }
    if (found == 1) return true;
    error = found == 0 ? QStringLiteral("%1 is missing").arg(name)
                       : QStringLiteral("the package holds %1 more than once").arg(name);
    return false;
}

zip_file_t* XlsxSheet::OpenPart(const QString& name, zip_uint64_t& index, zip_uint64_t& size,
                                QString& error) {
    if (!Locate(name, index, error)) return nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("%1 cannot be read").arg(name);
        return nullptr;
    }
    if (st.size > kMaxPartBytes || st.size > kMaxPartsBytes - partsBytes_) {
        error = QStringLiteral("%1 is too large").arg(name);
        return nullptr;
    }
    partsBytes_ += st.size;
    zip_file_t* f = zip_fopen_index(zip_, index, 0);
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
    zip_uint64_t index = 0, size = 0;
    const PartFile f(OpenPart(name, index, size, error));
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

bool XlsxSheet::ReadRelationships(const QString& part, std::vector<XlsxRelationship>& rels,
                                  QString& error) {
    const QString name = XlsxRelationshipsPart(part);
    QByteArray bytes;
    if (!ReadPart(name, bytes, error)) return false;
    if (ReadXlsxRelationships(bytes, part, rels, error)) return true;
    error = name + u' ' + error;
    return false;
}

bool XlsxSheet::ReadWorkbook(const QString& part, const std::vector<XlsxRelationship>& rels,
                             QString& sheet_part, QString& error) {
    QByteArray bytes;
    if (!ReadPart(part, bytes, error)) return false;
    // The sheets in the order a spreadsheet program lists them, each named by its r:id.
    std::vector<std::string> ids;
    bool unnamed = false;
    const bool parsed =
        ReadXlsxPart(bytes, [&](std::span<const std::string> path, const char** attributes) {
            if (path.size() < 2 || path[0] != "workbook") return;
            if (path.size() == 2 && path[1] == "workbookPr") {
                const char* v = XlsxAttribute(attributes, "date1904");
                formats_.date1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
            } else if (path.size() == 3 && path[1] == "sheets" && path[2] == "sheet") {
                bool twice = false;
                const char* id = XlsxRelationshipId(attributes, twice);
                unnamed = unnamed || !id || twice;
                if (id && !twice) ids.emplace_back(id);
            }
        });
    if (!parsed) {
        error = QStringLiteral("%1 is damaged").arg(part);
        return false;
    }
    if (unnamed) {
        error = QStringLiteral("a sheet of the workbook has no relationship Id, or two");
        return false;
    }
    std::unordered_map<std::string_view, const XlsxRelationship*> by_id;
    for (const XlsxRelationship& r : rels) by_id.emplace(r.id, &r);
    // Worksheets(1): the first sheet that is a worksheet, not a chart sheet. Every sheet must
    // have its relationship, as a spreadsheet program refuses a workbook whose sheet has none.
    const XlsxRelationship* first = nullptr;
    for (const std::string& id : ids) {
        const auto it = by_id.find(id);
        if (it == by_id.end()) {
            error =
                QStringLiteral("the workbook names a relationship \"%1\" it does not have")
                    .arg(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())).left(64));
            return false;
        }
        if (!first && IsXlsxRelationshipType(it->second->type, "worksheet")) first = it->second;
    }
    if (!first) {
        error = QStringLiteral("the workbook lists no worksheet");
        return false;
    }
    if (first->part.isEmpty()) {
        error = QStringLiteral("the first worksheet lies outside the package");
        return false;
    }
    sheet_part = first->part;
    return true;
}

bool XlsxSheet::ReadSharedStrings(const QString& part, QString& error) {
    if (part.isEmpty()) return true;
    QByteArray bytes;
    if (!ReadPart(part, bytes, error)) return false;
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

bool XlsxSheet::ReadStyles(const QString& part, QString& error) {
    if (part.isEmpty()) return true;
    QByteArray bytes;
    if (!ReadPart(part, bytes, error)) return false;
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
// out of memory, or could not be made; the thread has ended when this is destroyed.
class InflateAhead {
  public:
    explicit InflateAhead(XlsxPartRead inflate) : inflate_(std::move(inflate)) {
        // A thread that cannot be made is memory that cannot be had: the read fails as such.
        platform::StartThread(
            thread_, [this] { Run(); }, [] { throw std::bad_alloc(); });
    }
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
    std::thread thread_;  // started once the rest is made
};

// The worksheet is most of a workbook's bytes: it is inflated a block at a time into the parse,
// never held whole.
bool XlsxSheet::ReadSheet(const QString& part, QString& error) {
    zip_uint64_t part_size = 0;
    zip_uint64_t index = 0;
    PartFile f(OpenPart(part, index, part_size, error));
    if (!f.get()) return false;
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
    f.Reset(zip_fopen_index(zip_, index, 0));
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
