#include "users/xlsx_worksheet.h"

#include <expat.h>

#include <QStringView>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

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

QString XlsxCellFormats::ValueText(QLatin1String type, int style, const QString& value,
                                   bool& error) const {
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= shared.size()) {
            error = true;
            return {};
        }
        return shared[i];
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
    const bool date = style >= 0 && style < static_cast<int>(dateStyles.size()) &&
                      dateStyles[static_cast<size_t>(style)];
    if (date) return SerialText(number, date1904);
    return plain ? value : NumberCellText(number);  // a plain whole number reads as written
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

// The worksheet part, pushed through expat: the sheet is most of a workbook's bytes, and a
// push parser reads it several times faster than the pull reader used for the small parts.
class SheetParse {
  public:
    SheetParse(const XlsxCellFormats& formats, XlsxRows& rows)
        : formats_(formats), rows_(rows), parser_(XML_ParserCreate(nullptr)) {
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
        const size_t column = static_cast<size_t>(std::clamp(column_, 0, kMaxSheetColumns));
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
        if (row_ < 1 || row_ > kMaxSheetRows || column_ < 1 || column_ > kMaxSheetColumns)
            return Fail(QStringLiteral("a cell lies outside any worksheet"));
        XlsxCell cell;
        cell.text = formats_.ValueText(
            QLatin1String(typeText_.data(), static_cast<qsizetype>(typeText_.size())), style_,
            value_, cell.error);
        if (rows_.size() < static_cast<size_t>(row_)) rows_.resize(static_cast<size_t>(row_));
        std::vector<XlsxCell>& cells = rows_[static_cast<size_t>(row_ - 1)];
        if (cells.empty()) cells.reserve(kRowCells);
        if (cells.size() < static_cast<size_t>(column_)) cells.resize(static_cast<size_t>(column_));
        cells[static_cast<size_t>(column_ - 1)] = std::move(cell);
    }

    const XlsxCellFormats& formats_;
    XlsxRows& rows_;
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

}  // namespace

bool ParseXlsxWorksheet(const XlsxPartRead& read, const XlsxCellFormats& formats, XlsxRows& rows,
                        QString& error) {
    if (SheetParse(formats, rows).Run(read, error)) return true;
    rows.clear();
    return false;
}

}  // namespace users
