#include "users/xlsx_worksheet.h"

#include <expat.h>

#include <QStringView>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "users/cell_text.h"
#include "users/workbook_sheet.h"

namespace users {

namespace {

// Room made at a row's first cell: a user row has 15.
constexpr size_t kRowCells = 16;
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
    const size_t size = std::strlen(ref);
    if (std::any_of(ref, ref + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return ParseReference(QString::fromUtf8(ref, static_cast<qsizetype>(size)), column, row);
    column = row = 0;
    size_t i = 0;
    for (; i < size && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (column > kMaxSheetColumns) return;
    }
    for (; i < size && std::isdigit(static_cast<unsigned char>(ref[i])); ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kMaxSheetRows) return;
    }
}

// The type named by a "t" attribute.
XlsxType TypeOf(const char* t) {
    if (!t) return XlsxType::Number;
    switch (t[0]) {
        case 's':
            if (t[1] == 0) return XlsxType::Shared;
            if (std::strcmp(t, "str") == 0) return XlsxType::String;
            break;
        case 'i':
            if (std::strcmp(t, "inlineStr") == 0) return XlsxType::String;
            break;
        case 'b':
            if (t[1] == 0) return XlsxType::Bool;
            break;
        case 'e':
            if (t[1] == 0) return XlsxType::Error;
            break;
        case 'd':
            if (t[1] == 0) return XlsxType::Date;
            break;
    }
    return XlsxType::Number;
}

// The worksheet part, pushed through expat: the sheet is most of a workbook's bytes, and a
// push parser reads it several times faster than the pull reader used for the small parts.
// The handlers only keep each value's bytes; a cell's text is made when it is asked for, so
// that the many thousand texts of a user list are made on every core rather than here.
class SheetParse {
  public:
    explicit SheetParse(XlsxRows& rows) : rows_(rows), parser_(XML_ParserCreate(nullptr)) {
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

  private:
    // Where in a <c> the parse stands.
    enum class In { Cell, Value, Rich, RichText, Skip };

    // The local name: the prefix, and so the namespace, is not looked at.
    static const char* Local(const char* name) {
        const char* cut = std::strrchr(name, ':');
        return cut ? cut + 1 : name;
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
            p->rows_.bytes.append(text, static_cast<size_t>(length));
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
                valueAt_ = rows_.bytes.size();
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
        valueSize_ = rows_.bytes.size() - valueAt_;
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
        type_ = TypeOf(type);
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
        if (rows_.rows.size() < static_cast<size_t>(row_))
            rows_.rows.resize(static_cast<size_t>(row_));
        std::vector<XlsxCell>& cells = rows_.rows[static_cast<size_t>(row_ - 1)];
        if (cells.empty()) cells.reserve(kRowCells);
        if (cells.size() < static_cast<size_t>(column_)) cells.resize(static_cast<size_t>(column_));
        cells[static_cast<size_t>(column_ - 1)] = {
            static_cast<uint32_t>(valueOffset_), static_cast<uint32_t>(valueSize_), style_, type_};
    }

    XlsxRows& rows_;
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
};

}  // namespace

bool ParseXlsxWorksheet(const XlsxPartRead& read, XlsxRows& rows, QString& error) {
    if (SheetParse(rows).Run(read, error)) return true;
    rows = {};
    return false;
}

}  // namespace users
