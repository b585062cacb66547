#include "users/xlsx_worksheet.h"

#include <expat.h>

#include <QByteArrayView>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/thread_start.h"
#include "users/cell_text.h"
#include "users/workbook_sheet.h"
#include "users/xlsx_markup.h"
#include "users/xlsx_row_scan.h"
#include "users/xlsx_sheet_cells.h"

namespace users {

namespace {

// The part is parsed in blocks of this size, so that it is never held whole.
constexpr size_t kBlock = 64 * 1024;
// The largest block: far beyond any token of a sheet within the part's cap.
constexpr size_t kMaxBlock = size_t{1} << 30;

// Most number cells: "-"? and up to 15 digits without a leading zero, exact in a double.
bool PlainWhole(const QString& text, double& number) {
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = text.size() - start;
    if (digits < 1 || digits > 15 || (text[start] == u'0' && (digits > 1 || start == 1)))
        return false;
    qint64 whole = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        whole = whole * 10 + (c - u'0');
    }
    number = static_cast<double>(start ? -whole : whole);
    return true;
}

}  // namespace

QString XlsxCellFormats::ValueText(XlsxType type, int style, const QString& value,
                                   bool& error) const {
    if (type == XlsxType::Shared) {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= shared.size()) {
            error = true;
            return {};
        }
        return shared[i];
    }
    if (type == XlsxType::String) return value;
    if (type == XlsxType::Bool)
        return value.trimmed() == QLatin1String("1") ? QStringLiteral("True")
                                                     : QStringLiteral("False");
    if (type == XlsxType::Error) {
        error = true;
        return {};
    }
    if (value.isEmpty()) return {};
    bool ok = false;
    double number = 0;
    const bool plain = PlainWhole(value, number);
    if (!plain) number = value.toDouble(&ok);
    if (!plain && !ok) return value;
    if (type == XlsxType::Date) return value;  // ISO 8601 text as written
    const bool date = style >= 0 && style < static_cast<int>(dateStyles.size()) &&
                      dateStyles[static_cast<size_t>(style)];
    if (date) return SerialText(number, date1904);
    return plain ? value : NumberCellText(number);  // a plain whole number reads as written
}

std::optional<QString> XlsxCellFormats::CellText(const XlsxRows& rows, const XlsxCell& cell) const {
    if (cell.type == XlsxType::None) return QString();
    bool error = false;
    QString text = ValueText(
        cell.type, cell.style,
        QString::fromUtf8(rows.bytes.data() + cell.offset, static_cast<qsizetype>(cell.size)),
        error);
    if (error) return std::nullopt;
    return text;
}

namespace {

// "AB12" -> column 28, row 12; zeros where the reference does not say.
void ParseReference(QStringView ref, int& column, int& row) {
    column = row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (column > kMaxSheetColumns) return;
    }
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        row = row * 10 + (ref[i].unicode() - u'0');
        if (row > kMaxSheetRows) return;
    }
}

// The same from the attribute's UTF-8 bytes; only a reference outside ASCII is converted.
void ParseReference(const char* ref, int& column, int& row) {
    size_t size = 0;
    bool ascii = true;
    for (; ref[size]; ++size) ascii = ascii && static_cast<unsigned char>(ref[size]) < 0x80;
    if (!ascii)
        return ParseReference(QString::fromUtf8(ref, static_cast<qsizetype>(size)), column, row);
    ReadCellReference(std::string_view(ref, size), column, row);
}

// The worksheet part, pushed through expat: the sheet is most of a workbook's bytes, and a
// push parser reads it several times faster than the pull reader used for the small parts.
// The handlers only keep each value's bytes; a cell's text is made when it is asked for, so
// that the many thousand texts of a user list are made on every core rather than here. Only the
// cells a spreadsheet program shows are read: a <c> of the main namespace in a <row> of the
// worksheet's <sheetData>, as XlsxMarkup reads the part.
class SheetParse : public XlsxParser {
  public:
    // Cells go into `cells`, their values' bytes onto `bytes`. `among_rows`: the part is a run of
    // rows read alone, its root element standing for the worksheet's sheetData.
    SheetParse(std::string& bytes, SheetCells& cells, const char* encoding = nullptr,
               bool among_rows = false)
        : XlsxParser(encoding, &SheetParse::Start, &SheetParse::End, &SheetParse::Text),
          bytes_(bytes),
          cells_(cells),
          level_(among_rows ? 1 : 0),
          onPath_(level_),
          root_(among_rows ? 1 : -1) {}

    bool Run(const XlsxPartRead& read, QString& error) {
        if (!parser_) throw std::bad_alloc();
        for (bool last = false; !last;) {
            const size_t size = NextBlock();
            void* block = XML_GetBuffer(parser_, static_cast<int>(size));
            if (!block) {
                ThrowIfOutOfMemory(XML_STATUS_ERROR);
                error = QStringLiteral("the first worksheet is damaged: ") +
                        QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)));
                return false;
            }
            size_t n = 0;
            while (n < size && !last) {
                const qint64 got =
                    read(static_cast<char*>(block) + n, static_cast<qint64>(size - n));
                if (got < 0) return false;
                last = got == 0;
                n += static_cast<size_t>(got);
            }
            fed_ += n;
            const XML_Status status = XML_ParseBuffer(parser_, static_cast<int>(n), last);
            ThrowIfOutOfMemory(status);
            const bool parsed = status == XML_STATUS_OK;
            if (!error_.isEmpty()) {
                error = error_;
                return false;
            }
            if (!parsed) {
                error = QStringLiteral("the first worksheet is damaged: ") +
                        QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)));
                return false;
            }
        }
        return true;
    }

    // The next bytes of the part; false for damaged XML or a cell outside any worksheet.
    bool Feed(std::string_view bytes, bool last) {
        if (!parser_) throw std::bad_alloc();
        do {
            const size_t n = std::min(NextBlock(), bytes.size());
            fed_ += n;
            if (!Parse(bytes.substr(0, n), last && n == bytes.size()) || !error_.isEmpty())
                return false;
            bytes.remove_prefix(n);
        } while (!bytes.empty());
        return true;
    }
    // Whether the parse stands among the rows of the worksheet's <sheetData>, with the default
    // namespace the main one and nothing skipped or chosen around: rows that follow read there as
    // they would in a worksheet of their own under RowsHead().
    bool AmongRows() const {
        if (level_ != 2 || onPath_ != 2 || !markup_.Plain()) return false;
        for (const auto& [prefix, uri] : markup_.Bindings())
            if (prefix.empty()) return IsSpreadsheetNamespace(uri);
        return false;
    }
    // The root element that a run of rows stands in to read as rows read here, with the prefixes
    // bound here, for a parse among rows; closed by kRowsTail. No row can close it and go on.
    std::string RowsHead() const {
        std::string head = "<rows xmlns=\"";
        head += kSpreadsheetNamespace;
        head += '"';
        for (const auto& [prefix, uri] : markup_.Bindings()) {
            if (prefix.empty()) continue;
            head += " xmlns:" + prefix + "=\"";
            for (const char c : uri) {
                if (c == '&' || c == '<' || c == '"' || static_cast<unsigned char>(c) < 0x20)
                    head += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
                else
                    head += c;
            }
            head += '"';
        }
        return head + '>';
    }
    // The prefixes bound here.
    std::vector<std::string> Prefixes() const {
        std::vector<std::string> prefixes;
        for (const auto& binding : markup_.Bindings())
            if (!binding.first.empty()) prefixes.push_back(binding.first);
        return prefixes;
    }
    // Whether the first row read had its number written: only then does it read the same
    // whatever came before it.
    bool FirstRowNumbered() const { return firstRowNumbered_; }

  private:
    // expat 2.5 reads a token left open (a long comment, say) again from its start at every
    // buffer: while one is open, each buffer is as large as what expat holds of it, so that its
    // bytes are read a few times in all rather than once per block.
    size_t NextBlock() const {
        const XML_Index parsed = XML_GetCurrentByteIndex(parser_);
        const size_t open = parsed < 0 ? 0 : fed_ - static_cast<size_t>(parsed);
        return std::clamp<size_t>(open, kBlock, kMaxBlock);
    }

    // Where in a <c> the parse stands.
    enum class In { Cell, Value, Rich, RichText, Skip };

    static bool Is(const char* name, char c) { return name[0] == c && name[1] == 0; }
    static int Whole(const char* text) {
        return text ? QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text)))
                          .toInt()
                    : 0;
    }

    static void XMLCALL Start(void* self, const char* name, const char** attributes) {
        Guarded<SheetParse>(self, [&](SheetParse& p) { p.OnStart(name, attributes); });
    }
    static void XMLCALL End(void* self, const char*) {
        Guarded<SheetParse>(self, [](SheetParse& p) {
            if (!p.markup_.Close()) return;
            --p.level_;
            if (p.level_ < p.onPath_) p.onPath_ = p.level_;
            if (p.inCell_) p.OnEnd();  // only a cell's inner elements matter
        });
    }
    static void XMLCALL Text(void* self, const char* text, int length) {
        Guarded<SheetParse>(self, [&](SheetParse& p) {
            if ((p.in_ == In::Value || p.in_ == In::RichText) && p.markup_.TextRead())
                p.bytes_.append(text, static_cast<size_t>(length));
        });
    }

    void Fail(const QString& error) {
        error_ = error;
        XML_StopParser(parser_, XML_FALSE);
    }

    void OnStart(const char* qualified, const char** attributes) {
        const char* name = markup_.Open(qualified, attributes);
        if (!name) return;
        const int level = level_++;
        if (!inCell_) {
            // worksheet/sheetData/row/c: anything else holds no cell.
            static constexpr const char* kPath[] = {"worksheet", "sheetData", "row", "c"};
            if (level != onPath_ || (level != root_ && std::strcmp(name, kPath[level]) != 0))
                return;
            onPath_ = level + 1;
            if (level == 3) {
                BeginCell(attributes);
            } else if (level == 2) {
                const char* r = nullptr;
                for (; *attributes; attributes += 2)
                    if (Is(attributes[0], 'r')) r = attributes[1];
                if (!sawRow_) firstRowNumbered_ = r && *r;
                sawRow_ = true;
                row_ = r && *r ? Whole(r) : row_ + 1;
                column_ = 0;
            }
            return;
        }
        ++depth_;
        switch (in_) {
            case In::Cell:
                if (depth_ != 1) return;
                if (Is(name, 'v')) {
                    in_ = In::Value;
                } else if (std::strcmp(name, "is") == 0) {
                    in_ = In::Rich;
                    run_ = false;
                } else {
                    in_ = In::Skip;
                    return;
                }
                // The last <v> or <is> of the cell is its value.
                hasValue_ = true;
                valueAt_ = bytes_.size();
                return;
            case In::Value:
            case In::RichText:
                return Fail(QStringLiteral("the first worksheet is damaged: ") +
                            QStringLiteral("Expected character data."));
            case In::Rich:
                // Its text, and the text of its runs; not a phonetic reading's.
                if (Is(name, 't') && (depth_ == 2 || (depth_ == 3 && run_)))
                    in_ = In::RichText;
                else if (depth_ == 2 && Is(name, 'r'))
                    run_ = true;
                return;
            case In::Skip:
                return;
        }
    }

    void OnEnd() {
        const int depth = depth_--;
        switch (in_) {
            case In::Cell:
                if (depth == 0) EndCell();
                return;
            case In::Value:
                TakeValue();
                in_ = In::Cell;
                return;
            case In::RichText:
                in_ = In::Rich;
                return;
            case In::Rich:
                if (depth == 2) {
                    run_ = false;
                } else if (depth == 1) {
                    TakeValue();
                    in_ = In::Cell;
                }
                return;
            case In::Skip:
                if (depth == 1) in_ = In::Cell;
                return;
        }
    }

    void TakeValue() {
        valueOffset_ = valueAt_;
        valueSize_ = bytes_.size() - valueAt_;
    }

    void BeginCell(const char** attributes) {
        inCell_ = true;
        in_ = In::Cell;
        depth_ = 0;
        hasValue_ = false;
        valueOffset_ = valueSize_ = 0;
        const char *type = nullptr, *style = nullptr, *ref = nullptr;
        for (; *attributes; attributes += 2) {
            const char* a = attributes[0];
            if (Is(a, 't'))
                type = attributes[1];
            else if (Is(a, 's'))
                style = attributes[1];
            else if (Is(a, 'r'))
                ref = attributes[1];
        }
        type_ = XlsxTypeNamed(type ? std::string_view(type) : std::string_view());
        style_ = Whole(style);
        int ref_column = 0, ref_row = 0;
        if (ref) ParseReference(ref, ref_column, ref_row);
        column_ = ref_column > 0 ? ref_column : column_ + 1;
        if (ref_row > 0) row_ = ref_row;
    }

    void EndCell() {
        inCell_ = false;
        if (!hasValue_) return;  // formatted but empty
        if (row_ < 1 || row_ > kMaxSheetRows || column_ < 1 || column_ > kMaxSheetColumns)
            return Fail(QStringLiteral("a cell lies outside any worksheet"));
        if (!cells_.Add(row_, column_,
                        {static_cast<uint32_t>(valueOffset_), static_cast<uint32_t>(valueSize_),
                         style_, type_}))
            return Fail(
                QStringLiteral("the first worksheet holds more than %1 cells").arg(kMaxXlsxCells));
    }

    std::string& bytes_;
    SheetCells& cells_;
    size_t fed_ = 0;  // bytes handed to expat
    QString error_;
    int row_ = 0, column_ = 0;
    int level_;       // elements read open; for a parse among rows, the worksheet around too
    int onPath_;      // of them, those on the way to a cell: worksheet, sheetData, row, c
    const int root_;  // the level of a root standing for the sheetData; -1 for none
    bool inCell_ = false;
    In in_ = In::Cell;
    int depth_ = 0;     // elements open inside the <c>
    bool run_ = false;  // an <r> of the <is> open
    bool hasValue_ = false;
    size_t valueAt_ = 0;  // where the open <v> or <is> began in the bytes
    size_t valueOffset_ = 0, valueSize_ = 0;
    XlsxType type_ = XlsxType::Number;
    int style_ = 0;
    bool sawRow_ = false, firstRowNumbered_ = false;
};

}  // namespace

const XlsxCell* XlsxRowList::Find(size_t row, int column) const {
    if (row >= rows_.size()) return nullptr;
    const std::span<const XlsxCell> cells = rows_[row];
    const auto at = std::lower_bound(
        cells.begin(), cells.end(), column,
        [](const XlsxCell& cell, int c) { return static_cast<int>(cell.column) < c; });
    return at != cells.end() && at->column == column ? &*at : nullptr;
}

void XlsxRowList::Assign(std::vector<XlsxPlacedCell> cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const XlsxPlacedCell& a, const XlsxPlacedCell& b) {
                         return a.row != b.row ? a.row < b.row : a.cell.column < b.cell.column;
                     });
    std::vector<XlsxCell> block;
    std::vector<XlsxRowStart> starts;
    for (size_t i = 0; i < cells.size(); ++i) {
        const XlsxPlacedCell& c = cells[i];
        // The last read of a place is the one kept.
        if (i + 1 < cells.size() && cells[i + 1].row == c.row &&
            cells[i + 1].cell.column == c.cell.column)
            continue;
        if (starts.empty() || starts.back().row != c.row)
            starts.push_back({c.row, static_cast<uint32_t>(block.size())});
        block.push_back(c.cell);
    }
    *this = {};
    Append(std::move(block), starts, 0);
}

void XlsxRowList::Append(std::vector<XlsxCell> block, std::span<const XlsxRowStart> starts,
                         uint32_t offset) {
    if (starts.empty()) return;
    for (XlsxCell& c : block) c.offset += offset;
    const std::vector<XlsxCell>& held = blocks_.emplace_back(std::move(block));
    rows_.resize(static_cast<size_t>(starts.back().row));
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1].begin : held.size();
        rows_[static_cast<size_t>(starts[i].row - 1)] = {held.data() + starts[i].begin,
                                                         end - starts[i].begin};
    }
}

bool ParseXlsxWorksheet(const XlsxPartRead& read, XlsxRows& rows, QString& error) {
    rows = {};
    SheetCells cells;
    if (SheetParse(rows.bytes, cells).Run(read, error)) {
        cells.Into(rows.rows);
        return true;
    }
    rows = {};
    return false;
}

namespace {

// Where the next <row> start tag begins at or after `from`; npos when none is seen yet.
size_t FindRow(std::string_view text, size_t from) {
    for (size_t at = text.find("<row", from); at != std::string_view::npos;
         at = text.find("<row", at + 1)) {
        if (at + 4 >= text.size()) return std::string_view::npos;  // its end not read yet
        const char next = text[at + 4];
        if (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\n' ||
            next == '\r')
            return at;
    }
    return std::string_view::npos;
}

// Where the first row's start tag begins, as an XML parser reads the part: a "<row" in a comment,
// a processing instruction, a CDATA section or text of another encoding is none. The pieces are
// cut only where expat itself found a row, so that they read as the whole parse reads them.
class FirstRow {
  public:
    enum class Seen { NotYet, Row, GiveWay };

    FirstRow() : parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) return;
        XML_SetUserData(parser_, this);
        XML_SetStartElementHandler(parser_, &FirstRow::Start);
        XML_SetXmlDeclHandler(parser_, &FirstRow::Declaration);
        // A document type could declare entities or defaults that a piece read alone lacks.
        XML_SetStartDoctypeDeclHandler(parser_, &FirstRow::DocumentType);
    }
    ~FirstRow() {
        if (parser_) XML_ParserFree(parser_);
    }
    FirstRow(const FirstRow&) = delete;
    FirstRow& operator=(const FirstRow&) = delete;

    // The part's next bytes, `first` when they are its first.
    Seen Feed(std::string_view bytes, bool first, bool last) {
        if (!parser_) return Seen::GiveWay;
        // UTF-8 as the parser tells it from the first bytes: a byte-order mark of UTF-8 or none,
        // and '<' as a byte of its own rather than a unit of UTF-16.
        if (first) {
            const std::string_view start =
                bytes.substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0, 2);
            if (start.size() < 2 || start[0] != '<' || start[1] == '\0') return Seen::GiveWay;
        }
        if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last) !=
                XML_STATUS_OK &&
            seen_ == Seen::NotYet)
            seen_ = Seen::GiveWay;  // damaged: the whole parse says how
        if (last && seen_ == Seen::NotYet) seen_ = Seen::GiveWay;
        return seen_;
    }
    // The byte the row's start tag begins at, counted from the part's first.
    size_t At() const { return at_; }

  private:
    void Stop(Seen seen) {
        seen_ = seen;
        XML_StopParser(parser_, XML_FALSE);
    }
    static void XMLCALL Start(void* self, const char* name, const char**) {
        auto* p = static_cast<FirstRow*>(self);
        const char* local = name;
        for (const char* c = name; *c; ++c)
            if (*c == ':') local = c + 1;
        if (std::strcmp(local, "row") == 0) {
            p->at_ = static_cast<size_t>(XML_GetCurrentByteIndex(p->parser_));
            // The pieces' parse knows no prefix: a prefixed sheet is read whole.
            p->Stop(local == name ? Seen::Row : Seen::GiveWay);
        }
    }
    static void XMLCALL Declaration(void* self, const char*, const char* encoding, int) {
        auto* p = static_cast<FirstRow*>(self);
        if (encoding && QByteArrayView(encoding).compare("UTF-8", Qt::CaseInsensitive) != 0)
            p->Stop(Seen::GiveWay);
    }
    static void XMLCALL DocumentType(void* self, const char*, const char*, const char*, int) {
        static_cast<FirstRow*>(self)->Stop(Seen::GiveWay);
    }

    XML_Parser parser_;
    Seen seen_ = Seen::NotYet;
    size_t at_ = 0;
};

// A sheet's bytes for each cell and for each byte of its values, at most, as most sheets are.
constexpr size_t kBytesPerCell = 24;
constexpr size_t kBytesPerValueByte = 8;

// Where the rows stand: the root that a run of them is read in to read alike, and the prefixes
// bound there.
struct RowsContext {
    std::string head;
    std::vector<std::string> prefixes;
};
constexpr std::string_view kRowsTail = "</rows>";

// A run of whole rows, parsed on its own.
struct Piece {
    std::shared_ptr<const RowsContext> context;
    std::string xml;
    std::string bytes;
    SheetCells cells;
    bool ok = false;
};

// Parses the pieces handed to it on threads of their own; the threads have ended when this is
// destroyed.
class PieceParsers {
  public:
    explicit PieceParsers(unsigned threads) {
        threads_.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) {
            std::thread thread;
            // A thread that cannot be made is memory that cannot be had: the read fails as
            // such, and no thread may outlive the failed start.
            platform::StartThread(
                thread, [this] { Work(); },
                [this] {
                    End();
                    throw std::bad_alloc();
                });
            threads_.push_back(std::move(thread));
        }
    }
    ~PieceParsers() { End(); }
    PieceParsers(const PieceParsers&) = delete;
    PieceParsers& operator=(const PieceParsers&) = delete;

    // Waits while many pieces wait for a thread, so that the part is never held whole.
    void Hand(std::shared_ptr<const RowsContext> context, std::string xml) {
        // Room for what most sheets hold, made here rather than grown on the parsing thread:
        // this thread's heap has the freed room of the previous parse.
        std::string bytes;
        bytes.reserve(xml.size() / kBytesPerValueByte);
        SheetCells cells;
        cells.Reserve(xml.size() / kBytesPerCell);
        std::unique_lock<std::mutex> lock(m_);
        taken_.wait(lock, [this] { return pieces_.size() - next_ < threads_.size(); });
        Piece& piece = pieces_.emplace_back();
        piece.context = std::move(context);
        piece.xml = std::move(xml);
        piece.bytes = std::move(bytes);
        piece.cells = std::move(cells);
        handed_.notify_one();
    }
    bool Failed() const { return failed_; }
    // Every piece parsed, in the order handed; empty when one did not parse alone.
    std::deque<Piece> Take() {
        std::unique_lock<std::mutex> lock(m_);
        taken_.wait(lock, [this] { return parsed_ == pieces_.size(); });
        if (failed_) return {};
        return std::move(pieces_);
    }

  private:
    void End() {
        {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
        }
        handed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void Work() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_);
            handed_.wait(lock, [this] { return next_ < pieces_.size() || closed_; });
            if (next_ >= pieces_.size()) return;  // closed, or the pieces taken
            Piece& piece = pieces_[next_++];      // a deque's elements stay where they are
            lock.unlock();
            taken_.notify_one();  // room for the next piece
            if (!failed_) Parse(piece);
            lock.lock();
            if (!piece.ok) failed_ = true;
            // Only the last piece ends the wait for them all.
            if (++parsed_ == pieces_.size()) taken_.notify_one();
        }
    }

    // Inside a root of its own that stands for the sheetData, which no row can close without
    // failing the parse. A piece too large to parse only fails: the whole parse then reads the
    // sheet, or says why not.
    static void Parse(Piece& piece) {
        try {
            piece.ok = ParseAlone(piece);
        } catch (const std::bad_alloc&) {
            piece.ok = false;
        }
        std::string().swap(piece.xml);
    }
    static bool ParseAlone(Piece& piece) {
        if (ScanXlsxRows(piece.xml, piece.bytes, piece.cells, piece.context->prefixes))
            return piece.cells.Ordered();
        piece.bytes.clear();
        piece.cells.Clear();
        SheetParse parse(piece.bytes, piece.cells, "UTF-8", true);
        // Fed a block at a time: expat copies what it is fed into a buffer of its own, which
        // stays small and in the cache then.
        return parse.Feed(piece.context->head, false) && parse.Feed(piece.xml, false) &&
               parse.Feed(kRowsTail, true) && parse.FirstRowNumbered() && piece.cells.Ordered();
    }

    std::mutex m_;
    // One thread hands the pieces out and waits for room and for the end; every other
    // waits for a piece. Each is woken only for what it waits for.
    std::condition_variable handed_, taken_;
    std::deque<Piece> pieces_;
    size_t next_ = 0, parsed_ = 0;
    std::atomic<bool> failed_{false};
    bool closed_ = false;
    std::vector<std::thread> threads_;  // started once the rest is made
};

// The most threads that parse pieces; the inflating thread hands them out. More take more
// processor time than they save in wall time.
constexpr unsigned kMaxPieceThreads = 4;
// Bytes read before the first row at most: more than any sheet's head.
constexpr size_t kMaxHead = 1024 * 1024;

}  // namespace

bool ParseXlsxWorksheetInPieces(const XlsxPartRead& read, XlsxRows& rows, size_t piece_bytes) {
    // The bytes before the first row and after the last are parsed as one document, which must
    // make no cell; the rows between, cut before a <row> tag, each alone. The first cut is where
    // expat found the first row; a later one that does not fall between two rows leaves a
    // comment, a section or an element open, or closes one too many: that piece fails.
    std::string frame_bytes;
    SheetCells frame_cells;
    SheetParse frame(frame_bytes, frame_cells);
    FirstRow first_row;
    PieceParsers parsers(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPieceThreads));
    // Read and not yet handed out; made big enough for a piece at once.
    const size_t room = std::min(piece_bytes, kMaxHead) + 2 * kBlock;
    std::string text;
    text.reserve(room);
    bool head = true;
    std::shared_ptr<const RowsContext> context;
    size_t looked = 0;  // no cut in `text` before this
    for (bool end = false; !end && !parsers.Failed();) {
        const size_t old = text.size();
        text.resize(old + kBlock);
        const qint64 n = read(text.data() + old, static_cast<qint64>(kBlock));
        if (n < 0) return false;
        text.resize(old + static_cast<size_t>(n));
        end = n == 0;
        if (head) {
            const FirstRow::Seen seen =
                first_row.Feed(std::string_view(text).substr(old), old == 0, end);
            if (seen == FirstRow::Seen::GiveWay) return false;
            if (seen == FirstRow::Seen::NotYet) {
                if (text.size() > kMaxHead) return false;
                continue;
            }
            const size_t first = first_row.At();
            if (first > text.size() ||
                !frame.Feed(std::string_view(text).substr(0, first), false) || !frame.AmongRows() ||
                !frame_cells.Empty())
                return false;
            context = std::make_shared<const RowsContext>(
                RowsContext{frame.RowsHead(), frame.Prefixes()});
            text.erase(0, first);
            head = false;
        }
        for (size_t cut; text.size() > piece_bytes &&
                         (cut = FindRow(text, std::max({piece_bytes, size_t{1}, looked}))) !=
                             std::string::npos;) {
            std::string rest;
            rest.reserve(room);
            rest.assign(text, cut);
            text.resize(cut);
            parsers.Hand(context, std::exchange(text, std::move(rest)));
            looked = 0;
        }
        // A "<row" may end in the next read.
        looked = text.size() < 4 ? 0 : text.size() - 4;
    }
    if (head || parsers.Failed()) return false;
    const size_t close = text.rfind("</sheetData>");
    if (close == std::string::npos) return false;
    if (!frame.Feed(std::string_view(text).substr(close), true) || !frame_cells.Empty())
        return false;
    text.resize(close);
    parsers.Hand(context, std::move(text));
    std::deque<Piece> pieces = parsers.Take();
    if (pieces.empty()) return false;
    // The pieces' rows follow one another, as they did in the part; otherwise the whole parse
    // reads the sheet. So does a sheet of too many cells, for its error.
    int32_t last = 0;
    size_t bytes = 0, cells = 0;
    for (const Piece& piece : pieces) {
        cells += piece.cells.Added();
        if (piece.cells.Empty()) continue;
        if (piece.cells.FirstRow() <= last) return false;
        last = piece.cells.LastRow();
        bytes += piece.bytes.size();
    }
    if (cells > kMaxXlsxCells) return false;
    rows = {};
    rows.bytes.reserve(bytes);
    for (Piece& piece : pieces) {
        piece.cells.AppendTo(rows.rows, static_cast<uint32_t>(rows.bytes.size()));
        rows.bytes += piece.bytes;
        std::string().swap(piece.bytes);
    }
    return true;
}

}  // namespace users
