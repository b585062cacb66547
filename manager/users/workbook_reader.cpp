#include "users/workbook_reader.h"

#include <expat.h>
#include <zip.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTime>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "users/xls_boolerr.h"
#include "users/xls_process.h"

namespace users {

class WorkbookReader::Sheet {
  public:
    virtual ~Sheet() = default;
    virtual int LastRow() const = 0;
    virtual std::optional<QString> Cell(int row, int column) const = 0;
};

namespace {

// Excel's own limits; anything beyond them is a damaged file, not a bigger sheet.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// Room made at a row's first cell: a user row has 15.
constexpr size_t kRowCells = 16;
// Parts larger than these, each and together, are refused rather than inflated into memory: a
// sheet of 32,767 users in 15 columns of sane texts is a few tens of MB.
constexpr zip_uint64_t kMaxPartBytes = 64u * 1024 * 1024;
constexpr zip_uint64_t kMaxPartsBytes = 96u * 1024 * 1024;

QString TimeText(qint64 seconds) {
    return QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("HH:mm:ss"));
}

// Excel's day serials: 1900 system with its phantom 29 February 1900 (serial 60), or 1904.
QString SerialText(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return NumberCellText(serial);
    double days = std::floor(serial);
    qint64 seconds = std::llround((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds = 0;
    }
    if (days == 0 && !date1904) return TimeText(seconds);
    const QDate base = date1904    ? QDate(1904, 1, 1)
                       : days < 60 ? QDate(1899, 12, 31)
                                   : QDate(1899, 12, 30);
    const QString date =
        base.addDays(static_cast<qint64>(days)).toString(QStringLiteral("yyyy-MM-dd"));
    return seconds ? date + u' ' + TimeText(seconds) : date;
}

// .xls through libfreexl in a child process; the cells stay in memory.
class XlsSheet : public WorkbookReader::Sheet {
  public:
    bool Open(const QString& path, QString& error) {
        auto cells = ReadXlsCells(path, error);
        if (!cells) return false;
        cells_ = std::move(*cells);
        rows_ = std::min(cells_.rows, kMaxRows);
        // libfreexl gives booleans and error values as numbers; the records tell them apart.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (auto marks = XlsBoolErrCells(file.readAll())) boolErr_ = std::move(*marks);
        }
        return true;
    }
    int LastRow() const override { return rows_; }
    std::optional<QString> Cell(int row, int column) const override {
        if (row < 1 || row > rows_ || column < 1 || column > cells_.columns) return QString();
        const std::pair<uint32_t, uint32_t> at{static_cast<uint32_t>(row - 1),
                                               static_cast<uint32_t>(column - 1)};
        const auto marked = boolErr_.find(at);
        if (marked != boolErr_.end()) {
            if (marked->second.error) return std::nullopt;
            return marked->second.value ? QStringLiteral("True") : QStringLiteral("False");
        }
        const auto it = cells_.cells.find(at);
        if (it == cells_.cells.end()) return QString();
        switch (it->second.kind) {
            case XlsCell::Whole:
                return QString::number(it->second.whole);
            case XlsCell::Number:
                return NumberCellText(it->second.number);
            case XlsCell::Text:
                return it->second.text;
        }
        return QString();
    }

  private:
    XlsCells cells_;
    std::map<std::pair<uint32_t, uint32_t>, BoolErrCell> boolErr_;
    int rows_ = 0;
};

struct ParsedCell {
    QString text;
    bool error = false;
};

// .xlsx: the archive is read whole at open and closed again; the cells stay in memory.
class XlsxSheet : public WorkbookReader::Sheet {
  public:
    bool Open(const QString& path, QString& error);
    int LastRow() const override { return static_cast<int>(rows_.size()); }
    QString ValueText(QLatin1String type, int style, const QString& value, bool& error) const;
    std::optional<QString> Cell(int row, int column) const override {
        if (row < 1 || row > LastRow()) return QString();
        const std::vector<ParsedCell>& cells = rows_[static_cast<size_t>(row - 1)];
        if (column < 1 || column > static_cast<int>(cells.size())) return QString();
        const ParsedCell& c = cells[static_cast<size_t>(column - 1)];
        if (c.error) return std::nullopt;
        return c.text;
    }

  private:
    bool ReadPart(const QString& name, QByteArray& out, QString& error);
    bool ReadWorkbook(QString& sheet_part, QString& error);
    bool ReadSharedStrings(QString& error);
    bool ReadStyles(QString& error);
    bool ReadSheet(const QString& part, QString& error);

    zip_t* zip_ = nullptr;
    zip_uint64_t partsBytes_ = 0;  // inflated so far
    bool date1904_ = false;
    QStringList shared_;
    std::vector<bool> dateStyles_;
    std::vector<std::vector<ParsedCell>> rows_;
};

struct ZipCloser {
    zip_t*& zip;
    ~ZipCloser() {
        if (zip) zip_discard(zip);
        zip = nullptr;
    }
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

bool XlsxSheet::ReadPart(const QString& name, QByteArray& out, QString& error) {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, utf8.constData(), 0, &st) != 0) {
        out.clear();
        return false;
    }
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes ||
        st.size > kMaxPartsBytes - partsBytes_) {
        error = QStringLiteral("%1 is too large").arg(name);
        return false;
    }
    partsBytes_ += st.size;
    zip_file_t* f = zip_fopen(zip_, utf8.constData(), 0);
    if (!f) {
        error = QStringLiteral("%1 cannot be read").arg(name);
        return false;
    }
    out.resize(static_cast<qsizetype>(st.size));
    zip_int64_t done = 0;
    while (done < static_cast<zip_int64_t>(st.size)) {
        const zip_int64_t n = zip_fread(f, out.data() + done, st.size - done);
        if (n <= 0) break;
        done += n;
    }
    zip_fclose(f);
    if (done != static_cast<zip_int64_t>(st.size)) {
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
    QString first_id;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const auto v = xml.attributes().value(QLatin1String("date1904"));
            date1904_ = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet") && first_id.isEmpty()) {
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("id")) first_id = a.value().toString();
        }
    }
    if (xml.hasError() || first_id.isEmpty()) {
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

// The text of an <si> or <is>: its <t> and the <t> of its runs, without phonetic runs.
QString RichText(QXmlStreamReader& xml) {
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

bool XlsxSheet::ReadSharedStrings(QString& error) {
    QByteArray bytes;
    if (!ReadPart(QStringLiteral("xl/sharedStrings.xml"), bytes, error)) return error.isEmpty();
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) shared_ << RichText(xml);
    }
    if (xml.hasError()) {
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
    QHash<int, QString> custom;
    QXmlStreamReader xml(bytes);
    bool in_xfs = false;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              a.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                in_xfs = true;
            } else if (in_xfs && xml.name() == QLatin1String("xf")) {
                dateStyles_.push_back(
                    DateFormat(a.value(QLatin1String("numFmtId")).toInt(), custom));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            in_xfs = false;
        }
    }
    if (xml.hasError()) {
        error = QStringLiteral("the styles are damaged");
        return false;
    }
    return true;
}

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

QString XlsxSheet::ValueText(QLatin1String type, int style, const QString& value,
                             bool& error) const {
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= shared_.size()) {
            error = true;
            return {};
        }
        return shared_[i];
    }
    if (type == QLatin1String("str") || type == QLatin1String("inlineStr")) return value;
    if (type == QLatin1String("b"))
        return value.trimmed() == QLatin1String("1") ? QStringLiteral("True")
                                                     : QStringLiteral("False");
    if (type == QLatin1String("e")) {
        error = true;
        return {};
    }
    if (value.isEmpty()) return {};
    bool ok = false;
    double number = 0;
    const bool plain = PlainWhole(value, number);
    if (!plain) number = value.toDouble(&ok);
    if (!plain && !ok) return value;
    if (type == QLatin1String("d")) return value;  // ISO 8601 text as written
    const bool date = style >= 0 && style < static_cast<int>(dateStyles_.size()) &&
                      dateStyles_[static_cast<size_t>(style)];
    if (date) return SerialText(number, date1904_);
    return plain ? value : NumberCellText(number);  // a plain whole number reads as written
}

// "AB12" -> column 28, row 12; zeros where the reference does not say.
void ParseReference(QStringView ref, int& column, int& row) {
    column = row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (column > kMaxColumns) return;
    }
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        row = row * 10 + (ref[i].unicode() - u'0');
        if (row > kMaxRows) return;
    }
}

// The same from the attribute's UTF-8 bytes; only a reference outside ASCII is converted.
void ParseReference(const char* ref, int& column, int& row) {
    const size_t size = std::strlen(ref);
    if (std::any_of(ref, ref + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return ParseReference(QString::fromUtf8(ref, static_cast<qsizetype>(size)), column, row);
    column = row = 0;
    size_t i = 0;
    for (; i < size && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (column > kMaxColumns) return;
    }
    for (; i < size && std::isdigit(static_cast<unsigned char>(ref[i])); ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kMaxRows) return;
    }
}

// The worksheet part, pushed through expat: the sheet is most of a workbook's bytes, and a
// push parser reads it several times faster than the pull reader used for the small parts.
class SheetParse {
  public:
    SheetParse(const XlsxSheet& sheet, std::vector<std::vector<ParsedCell>>& rows)
        : sheet_(sheet), rows_(rows), parser_(XML_ParserCreate(nullptr)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &SheetParse::Start, &SheetParse::End);
        XML_SetCharacterDataHandler(parser_, &SheetParse::Text);
    }
    ~SheetParse() { XML_ParserFree(parser_); }
    SheetParse(const SheetParse&) = delete;
    SheetParse& operator=(const SheetParse&) = delete;

    bool Run(const QByteArray& bytes, QString& error) {
        if (!parser_) {
            error = QStringLiteral("out of memory");
            return false;
        }
        const bool parsed = XML_Parse(parser_, bytes.constData(), static_cast<int>(bytes.size()),
                                      1) == XML_STATUS_OK;
        if (!error_.isEmpty()) {
            error = error_;
            return false;
        }
        if (!parsed) {
            error = QStringLiteral("the first worksheet is damaged: ") +
                    QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)));
            return false;
        }
        return true;
    }

  private:
    // Where in a <c> the parse stands.
    enum class In { Cell, Value, Rich, RichText, Skip };

    // The local name: the prefix, and so the namespace, is not looked at.
    static const char* Local(const char* name) {
        const char* cut = std::strrchr(name, ':');
        return cut ? cut + 1 : name;
    }
    static const char* Attribute(const char** attributes, const char* name) {
        for (; *attributes; attributes += 2)
            if (std::strcmp(attributes[0], name) == 0) return attributes[1];
        return nullptr;
    }
    static int Whole(const char* text) {
        return text ? QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text)))
                          .toInt()
                    : 0;
    }

    static void XMLCALL Start(void* self, const char* name, const char** attributes) {
        static_cast<SheetParse*>(self)->OnStart(Local(name), attributes);
    }
    static void XMLCALL End(void* self, const char* name) {
        static_cast<SheetParse*>(self)->OnEnd(Local(name));
    }
    static void XMLCALL Text(void* self, const char* text, int length) {
        auto* p = static_cast<SheetParse*>(self);
        if (p->in_ == In::Value || p->in_ == In::RichText)
            p->text_.append(text, static_cast<size_t>(length));
    }

    void Fail(const QString& error) {
        error_ = error;
        XML_StopParser(parser_, XML_FALSE);
    }

    void OnStart(const char* name, const char** attributes) {
        if (!inCell_) {
            if (std::strcmp(name, "row") == 0) {
                const char* r = Attribute(attributes, "r");
                row_ = r && *r ? Whole(r) : row_ + 1;
                column_ = 0;
            } else if (std::strcmp(name, "c") == 0) {
                BeginCell(attributes);
            }
            return;
        }
        ++depth_;
        switch (in_) {
            case In::Cell:
                if (depth_ != 1) return;
                if (std::strcmp(name, "v") == 0) {
                    in_ = In::Value;
                    text_.clear();
                } else if (std::strcmp(name, "is") == 0) {
                    in_ = In::Rich;
                    text_.clear();
                    phonetic_ = 0;
                } else {
                    in_ = In::Skip;
                }
                hasValue_ = hasValue_ || in_ != In::Skip;
                return;
            case In::Value:
            case In::RichText:
                return Fail(QStringLiteral("the first worksheet is damaged: ") +
                            QStringLiteral("Expected character data."));
            case In::Rich:
                if (std::strcmp(name, "rPh") == 0)
                    ++phonetic_;
                else if (std::strcmp(name, "t") == 0 && phonetic_ == 0)
                    in_ = In::RichText;
                return;
            case In::Skip:
                return;
        }
    }

    void OnEnd(const char* name) {
        if (!inCell_) return;
        const int depth = depth_--;
        switch (in_) {
            case In::Cell:
                if (depth == 0) EndCell();
                return;
            case In::Value:
                TakeText();
                in_ = In::Cell;
                return;
            case In::RichText:
                in_ = In::Rich;
                return;
            case In::Rich:
                if (std::strcmp(name, "rPh") == 0) {
                    --phonetic_;
                } else if (depth == 1) {
                    TakeText();
                    in_ = In::Cell;
                }
                return;
            case In::Skip:
                if (depth == 1) in_ = In::Cell;
                return;
        }
    }

    // A column's cells repeat (company, department, time zones): equal text shares one string.
    void TakeText() {
        const size_t column = static_cast<size_t>(std::clamp(column_, 0, kMaxColumns));
        if (column >= lastTexts_.size()) lastTexts_.resize(column + 1);
        auto& [bytes, text] = lastTexts_[column];
        if (bytes != text_ || text.isNull()) {
            bytes = text_;
            text = QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
        }
        value_ = text;
    }

    void BeginCell(const char** attributes) {
        inCell_ = true;
        in_ = In::Cell;
        depth_ = 0;
        hasValue_ = false;
        value_.clear();
        const char* type = Attribute(attributes, "t");
        typeText_.assign(type ? type : "");
        style_ = Whole(Attribute(attributes, "s"));
        int ref_column = 0, ref_row = 0;
        if (const char* ref = Attribute(attributes, "r")) ParseReference(ref, ref_column, ref_row);
        column_ = ref_column > 0 ? ref_column : column_ + 1;
        if (ref_row > 0) row_ = ref_row;
    }

    void EndCell() {
        inCell_ = false;
        if (!hasValue_) return;  // formatted but empty
        if (row_ < 1 || row_ > kMaxRows || column_ < 1 || column_ > kMaxColumns)
            return Fail(QStringLiteral("a cell lies outside any worksheet"));
        ParsedCell cell;
        cell.text = sheet_.ValueText(
            QLatin1String(typeText_.data(), static_cast<qsizetype>(typeText_.size())), style_,
            value_, cell.error);
        if (rows_.size() < static_cast<size_t>(row_)) rows_.resize(static_cast<size_t>(row_));
        std::vector<ParsedCell>& cells = rows_[static_cast<size_t>(row_ - 1)];
        if (cells.empty()) cells.reserve(kRowCells);
        if (cells.size() < static_cast<size_t>(column_)) cells.resize(static_cast<size_t>(column_));
        cells[static_cast<size_t>(column_ - 1)] = std::move(cell);
    }

    const XlsxSheet& sheet_;
    std::vector<std::vector<ParsedCell>>& rows_;
    XML_Parser parser_;
    QString error_;
    int row_ = 0, column_ = 0;
    bool inCell_ = false;
    In in_ = In::Cell;
    int depth_ = 0;  // elements open inside the <c>
    int phonetic_ = 0;
    bool hasValue_ = false;
    std::string text_;
    std::vector<std::pair<std::string, QString>> lastTexts_;  // by column
    std::string typeText_;  // the attributes live only as long as their start tag
    QString value_;
    int style_ = 0;
};

bool XlsxSheet::ReadSheet(const QString& part, QString& error) {
    QByteArray bytes;
    if (!ReadPart(part, bytes, error)) {
        if (error.isEmpty()) error = QStringLiteral("the first worksheet is missing");
        return false;
    }
    if (SheetParse(*this, rows_).Run(bytes, error)) return true;
    rows_.clear();
    return false;
}

enum class Kind { Unknown, Xls, Xlsx };

Kind Sniff(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Kind::Unknown;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04")) return Kind::Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Kind::Xls;
    return Kind::Unknown;
}

}  // namespace

QString NumberCellText(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    if (value == 0) return QStringLiteral("0");
    if (value == std::floor(value)) return QString::number(value, 'f', 0);
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Small fractions: fixed notation with 15 significant digits, trailing zeros cut.
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        text = QString::number(value, 'f', std::min(15 - magnitude - 1, 320));
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::Open(const QString& path) {
    Close();
    error_.clear();
    switch (Sniff(path)) {
        case Kind::Xls: {
            auto sheet = std::make_unique<XlsSheet>();
            if (!sheet->Open(path, error_)) return false;
            sheet_ = std::move(sheet);
            return true;
        }
        case Kind::Xlsx: {
            auto sheet = std::make_unique<XlsxSheet>();
            if (!sheet->Open(path, error_)) return false;
            sheet_ = std::move(sheet);
            return true;
        }
        case Kind::Unknown:
            break;
    }
    error_ = QFile::exists(path) ? QStringLiteral("not an Excel workbook")
                                 : QStringLiteral("the file does not exist");
    return false;
}

void WorkbookReader::Close() {
    sheet_.reset();
}

bool WorkbookReader::IsOpen() const {
    return sheet_ != nullptr;
}

QString WorkbookReader::Error() const {
    return error_;
}

int WorkbookReader::LastRow() const {
    return sheet_ ? sheet_->LastRow() : 0;
}

std::optional<QString> WorkbookReader::Cell(int row, int column) const {
    return sheet_ ? sheet_->Cell(row, column) : std::optional<QString>(QString());
}

}  // namespace users
