#include "users/xlsx_worksheet.h"

#include <expat.h>

#include <QByteArrayView>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "users/cell_text.h"
#include "users/workbook_sheet.h"
#include "users/xlsx_row_scan.h"
#include "users/xlsx_sheet_cells.h"

namespace users {

namespace {

// The part is parsed in blocks of this size, so that it is never held whole.
constexpr int kBlock = 64 * 1024;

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
// that the many thousand texts of a user list are made on every core rather than here.
class SheetParse {
  public:
    // Cells go into `cells`, their values' bytes onto `bytes`.
    SheetParse(std::string& bytes, SheetCells& cells, const char* encoding = nullptr)
        : bytes_(bytes), cells_(cells), parser_(XML_ParserCreate(encoding)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &SheetParse::Start, &SheetParse::End);
        XML_SetCharacterDataHandler(parser_, &SheetParse::Text);
    }
    ~SheetParse() { XML_ParserFree(parser_); }
    SheetParse(const SheetParse&) = delete;
    SheetParse& operator=(const SheetParse&) = delete;

    bool Run(const XlsxPartRead& read, QString& error) {
        if (!parser_) {
            error = QStringLiteral("out of memory");
            return false;
        }
        for (bool last = false; !last;) {
            void* block = XML_GetBuffer(parser_, kBlock);
            if (!block) {
                error = QStringLiteral("out of memory");
                return false;
            }
            const qint64 n = read(static_cast<char*>(block), kBlock);
            if (n < 0) return false;
            last = n == 0;
            const bool parsed =
                XML_ParseBuffer(parser_, static_cast<int>(n), last) == XML_STATUS_OK;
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
    bool Feed(const char* bytes, size_t size, bool last) {
        return parser_ &&
               XML_Parse(parser_, bytes, static_cast<int>(size), last) == XML_STATUS_OK &&
               error_.isEmpty();
    }
    bool InCell() const { return inCell_; }
    // Whether the first row read had its number written: only then does it read the same
    // whatever came before it.
    bool FirstRowNumbered() const { return firstRowNumbered_; }

  private:
    // Where in a <c> the parse stands.
    enum class In { Cell, Value, Rich, RichText, Skip };

    // The local name: the prefix, and so the namespace, is not looked at.
    static const char* Local(const char* name) {
        const char* local = name;
        for (const char* c = name; *c; ++c)
            if (*c == ':') local = c + 1;
        return local;
    }
    static bool Is(const char* name, char c) { return name[0] == c && name[1] == 0; }
    static int Whole(const char* text) {
        return text ? QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text)))
                          .toInt()
                    : 0;
    }

    static void XMLCALL Start(void* self, const char* name, const char** attributes) {
        static_cast<SheetParse*>(self)->OnStart(Local(name), attributes);
    }
    static void XMLCALL End(void* self, const char* name) {
        auto* p = static_cast<SheetParse*>(self);
        if (p->inCell_) p->OnEnd(Local(name));  // only a cell's inner elements matter
    }
    static void XMLCALL Text(void* self, const char* text, int length) {
        auto* p = static_cast<SheetParse*>(self);
        if (p->in_ == In::Value || p->in_ == In::RichText)
            p->bytes_.append(text, static_cast<size_t>(length));
    }

    void Fail(const QString& error) {
        error_ = error;
        XML_StopParser(parser_, XML_FALSE);
    }

    void OnStart(const char* name, const char** attributes) {
        if (!inCell_) {
            if (Is(name, 'c')) {
                BeginCell(attributes);
            } else if (std::strcmp(name, "row") == 0) {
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
                    phonetic_ = 0;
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
                if (Is(name, 't')) {
                    if (phonetic_ == 0) in_ = In::RichText;
                } else if (std::strcmp(name, "rPh") == 0) {
                    ++phonetic_;
                }
                return;
            case In::Skip:
                return;
        }
    }

    void OnEnd(const char* name) {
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
                if (name[0] == 'r' && std::strcmp(name, "rPh") == 0) {
                    --phonetic_;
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
        cells_.Add(row_, column_,
                   {static_cast<uint32_t>(valueOffset_), static_cast<uint32_t>(valueSize_), style_,
                    type_});
    }

    std::string& bytes_;
    SheetCells& cells_;
    XML_Parser parser_;
    QString error_;
    int row_ = 0, column_ = 0;
    bool inCell_ = false;
    In in_ = In::Cell;
    int depth_ = 0;  // elements open inside the <c>
    int phonetic_ = 0;
    bool hasValue_ = false;
    size_t valueAt_ = 0;  // where the open <v> or <is> began in the bytes
    size_t valueOffset_ = 0, valueSize_ = 0;
    XlsxType type_ = XlsxType::Number;
    int style_ = 0;
    bool sawRow_ = false, firstRowNumbered_ = false;
};

}  // namespace

void XlsxRowList::Assign(std::span<const XlsxPlacedCell> cells) {
    // Each row's width first, so that the rows' cells are laid out once, one after another.
    std::vector<size_t> begin;
    for (const XlsxPlacedCell& c : cells) {
        const auto row = static_cast<size_t>(c.row);
        if (begin.size() <= row) begin.resize(row + 1);
        begin[row] = std::max(begin[row], static_cast<size_t>(c.column));
    }
    for (size_t r = 1; r < begin.size(); ++r) begin[r] += begin[r - 1];
    std::vector<XlsxCell> block(begin.empty() ? 0 : begin.back());
    for (const XlsxPlacedCell& c : cells)
        block[begin[static_cast<size_t>(c.row - 1)] + static_cast<size_t>(c.column - 1)] = c.cell;
    blocks_.clear();
    const std::vector<XlsxCell>& held = blocks_.emplace_back(std::move(block));
    rows_.assign(begin.empty() ? 0 : begin.size() - 1, {});
    for (size_t r = 0; r < rows_.size(); ++r)
        rows_[r] = {held.data() + begin[r], begin[r + 1] - begin[r]};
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

// Whether the bytes before the first row are read alike by a parser that never saw them: no
// document type (it could declare entities or defaults), and UTF-8.
bool PlainHead(std::string_view head) {
    if (head.find("<!DOCTYPE") != std::string_view::npos) return false;
    const size_t start = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (head.substr(start, 5) != "<?xml") return true;
    const std::string_view declaration = head.substr(start, head.find("?>", start) - start);
    const size_t encoding = declaration.find("encoding");
    if (encoding == std::string_view::npos) return true;
    const size_t quote = declaration.find_first_of("\"'", encoding);
    if (quote == std::string_view::npos) return false;
    const std::string_view name = declaration.substr(quote + 1, 5);
    return name.size() == 5 &&
           QByteArrayView(name.data(), 5).compare("UTF-8", Qt::CaseInsensitive) == 0 &&
           quote + 6 < declaration.size() && declaration[quote + 6] == declaration[quote];
}

// A sheet's bytes for each cell and for each byte of its values, at most, as most sheets are.
constexpr size_t kBytesPerCell = 24;
constexpr size_t kBytesPerValueByte = 8;

// A run of whole rows, parsed on its own.
struct Piece {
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
        for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
    }
    ~PieceParsers() {
        {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
        }
        handed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    PieceParsers(const PieceParsers&) = delete;
    PieceParsers& operator=(const PieceParsers&) = delete;

    // Waits while many pieces wait for a thread, so that the part is never held whole.
    void Hand(std::string xml) {
        // Room for what most sheets hold, made here rather than grown on the parsing thread:
        // this thread's heap has the freed room of the previous parse.
        std::string bytes;
        bytes.reserve(xml.size() / kBytesPerValueByte);
        SheetCells cells;
        cells.Reserve(xml.size() / kBytesPerCell);
        std::unique_lock<std::mutex> lock(m_);
        taken_.wait(lock, [this] { return pieces_.size() - next_ < threads_.size(); });
        Piece& piece = pieces_.emplace_back();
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

    // Inside an element of its own, which no row can close without failing the parse.
    static void Parse(Piece& piece) {
        if (ScanXlsxRows(piece.xml, piece.bytes, piece.cells)) {
            piece.ok = piece.cells.Ordered();
            std::string().swap(piece.xml);
            return;
        }
        piece.bytes.clear();
        piece.cells.Clear();
        static constexpr std::string_view kOpen = "<piece>", kClose = "</piece>";
        SheetParse parse(piece.bytes, piece.cells, "UTF-8");
        bool ok = parse.Feed(kOpen.data(), kOpen.size(), false);
        // A block at a time: expat copies what it is fed into a buffer of its own, which stays
        // small and in the cache then.
        const std::string_view xml = piece.xml;
        for (size_t at = 0; ok && at < xml.size(); at += kBlock)
            ok = parse.Feed(xml.data() + at, std::min<size_t>(kBlock, xml.size() - at), false);
        piece.ok = ok && parse.Feed(kClose.data(), kClose.size(), true) &&
                   parse.FirstRowNumbered() && piece.cells.Ordered();
        std::string().swap(piece.xml);
    }

    std::mutex m_;
    // One thread hands the pieces out and waits for room and for the end; every other
    // waits for a piece. Each is woken only for what it waits for.
    std::condition_variable handed_, taken_;
    std::deque<Piece> pieces_;
    size_t next_ = 0, parsed_ = 0;
    std::atomic<bool> failed_{false};
    bool closed_ = false;
    std::vector<std::thread> threads_;  // last: they start once the rest is made
};

// The most threads that parse pieces; the inflating thread hands them out. More take more
// processor time than they save in wall time.
constexpr unsigned kMaxPieceThreads = 4;
// Bytes read before the first row at most: more than any sheet's head.
constexpr size_t kMaxHead = 1024 * 1024;

}  // namespace

bool ParseXlsxWorksheetInPieces(const XlsxPartRead& read, XlsxRows& rows, size_t piece_bytes) {
    // The bytes before the first row and after the last are parsed as one document, which must
    // make no cell; the rows between, cut before a <row> tag, each alone. A cut that does not
    // fall between two rows leaves an element open or closes one too many: that piece fails.
    std::string frame_bytes;
    SheetCells frame_cells;
    SheetParse frame(frame_bytes, frame_cells);
    PieceParsers parsers(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPieceThreads));
    // Read and not yet handed out; made big enough for a piece at once.
    const size_t room = std::min(piece_bytes, kMaxHead) + 2 * static_cast<size_t>(kBlock);
    std::string text;
    text.reserve(room);
    bool head = true;
    for (bool end = false; !end && !parsers.Failed();) {
        const size_t old = text.size();
        text.resize(old + kBlock);
        const qint64 n = read(text.data() + old, kBlock);
        if (n < 0) return false;
        text.resize(old + static_cast<size_t>(n));
        end = n == 0;
        if (head) {
            const size_t first = FindRow(text, 0);
            if (first == std::string::npos) {
                if (end || text.size() > kMaxHead) return false;
                continue;
            }
            const std::string_view bytes(text.data(), first);
            if (!PlainHead(bytes) || !frame.Feed(bytes.data(), bytes.size(), false) ||
                frame.InCell() || !frame_cells.Empty())
                return false;
            text.erase(0, first);
            head = false;
        }
        for (size_t cut;
             text.size() > piece_bytes &&
             (cut = FindRow(text, std::max<size_t>(piece_bytes, 1))) != std::string::npos;) {
            std::string rest;
            rest.reserve(room);
            rest.assign(text, cut);
            text.resize(cut);
            parsers.Hand(std::exchange(text, std::move(rest)));
        }
    }
    if (head || parsers.Failed()) return false;
    const size_t close = text.rfind("</sheetData>");
    if (close == std::string::npos) return false;
    if (!frame.Feed(text.data() + close, text.size() - close, true) || !frame_cells.Empty())
        return false;
    text.resize(close);
    parsers.Hand(std::move(text));
    std::deque<Piece> pieces = parsers.Take();
    if (pieces.empty()) return false;
    // The pieces' rows follow one another, as they did in the part; otherwise the whole parse
    // reads the sheet.
    int32_t last = 0;
    size_t bytes = 0;
    for (const Piece& piece : pieces) {
        if (piece.cells.Empty()) continue;
        if (piece.cells.FirstRow() <= last) return false;
        last = piece.cells.LastRow();
        bytes += piece.bytes.size();
    }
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
