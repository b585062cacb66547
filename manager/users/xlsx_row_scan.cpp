#include "users/xlsx_row_scan.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace users {

namespace {

constexpr bool Blank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
constexpr bool Digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool NameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr std::array<bool, 256> kNameChars = [] {
    std::array<bool, 256> chars{};
    for (int c = 0; c < 256; ++c)
        chars[c] = NameStart(static_cast<char>(c)) || Digit(static_cast<char>(c)) || c == '-' ||
                   c == '.' || c == ':';
    return chars;
}();

// Bytes an attribute value cannot hold as it stands: a reference or a line end would need the
// value rewritten, and those are rare.
constexpr std::array<bool, 256> kValueStops = [] {
    std::array<bool, 256> stops{};
    for (int b = 0; b < 0x20; ++b) stops[b] = true;
    for (int b = 0x80; b < 0x100; ++b) stops[b] = true;
    stops['<'] = stops['&'] = stops['"'] = stops['\''] = true;
    return stops;
}();

// Short names, compared in place rather than through a library call.
bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Bytes that end a plain run of text: markup, references, line ends, what XML refuses, and the
// first byte of a UTF-8 sequence, which is checked on its own.
constexpr std::array<bool, 256> kTextStops = [] {
    std::array<bool, 256> stops{};
    for (int b = 0; b < 0x20; ++b) stops[b] = b != '\t' && b != '\n';
    for (int b = 0x80; b < 0x100; ++b) stops[b] = true;
    stops['<'] = stops['&'] = stops['>'] = true;
    return stops;
}();

// The length of the well-formed UTF-8 sequence of an XML character at `p`; 0 for none.
size_t Utf8Length(const char* p, const char* end) {
    const auto at = [&](size_t i) -> unsigned {
        return p + i < end ? static_cast<unsigned char>(p[i]) : 0;
    };
    const auto follows = [&](size_t i) { return (at(i) & 0xC0) == 0x80; };
    const unsigned lead = at(0), second = at(1);
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) return 0;
        if (!follows(1) || !follows(2)) return 0;
        if (lead == 0xEF && second == 0xBF && at(2) >= 0xBE) return 0;  // U+FFFE and U+FFFF
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) return 0;
        return follows(1) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

bool XmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A whole number of 1 to 9 digits; false for anything else.
bool Number(std::string_view text, int& number) {
    if (text.empty() || text.size() > 9) return false;
    number = 0;
    for (const char c : text) {
        if (!Digit(c)) return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// A start tag, with the attributes a row or cell reads.
struct Tag {
    std::string_view name;
    std::string_view r, s, t;
    bool hasS = false;
    bool empty = false;  // closed at once: <c/>
};

class RowScan {
  public:
    RowScan(std::string_view xml, std::string& bytes, SheetCells& cells,
            std::span<const std::string> prefixes)
        : p_(xml.data()),
          end_(xml.data() + xml.size()),
          bytes_(bytes),
          cells_(cells),
          prefixes_(prefixes) {}

    bool Run() {
        for (bool first = true;; first = false) {
            SkipBlanks();
            if (p_ == end_) return true;
            Tag row;
            if (!StartTag(row) || row.name != "row") return false;
            int number = 0;
            const bool numbered = !row.r.empty();
            if (numbered && !Number(row.r, number)) return false;
            if (first && !numbered) return false;
            row_ = numbered ? number : row_ + 1;
            column_ = 0;
            if (!row.empty && !RowContent()) return false;
        }
    }

  private:
    char Peek(size_t i = 0) const { return p_ + i < end_ ? p_[i] : '\0'; }
    void SkipBlanks() {
        while (p_ < end_ && Blank(*p_)) ++p_;
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++p_;
        return true;
    }

    std::string_view Name() {
        const char* start = p_;
        if (!NameStart(Peek())) return {};
        while (p_ < end_ && kNameChars[static_cast<unsigned char>(*p_)]) ++p_;
        return {start, static_cast<size_t>(p_ - start)};
    }

    // At a '<'; true past the start tag's end.
    bool StartTag(Tag& tag) {
        if (!Take('<')) return false;
        tag.name = Name();
        if (tag.name.empty() || tag.name.find(':') != std::string_view::npos) return false;
        // The names read so far, against a repeat; left unset beyond `count`, as most tags
        // have two attributes or none.
        const char* seen[16];
        size_t seen_size[16];
        size_t count = 0;
        for (;;) {
            const char* before = p_;
            SkipBlanks();
            if (Take('>')) return true;
            if (Take('/')) {
                tag.empty = true;
                return Take('>');
            }
            if (p_ == before) return false;  // attributes stand apart
            const std::string_view name = Name();
            if (name.empty() || count == std::size(seen)) return false;
            for (size_t i = 0; i < count; ++i)
                if (Same({seen[i], seen_size[i]}, name)) return false;
            seen[count] = name.data();
            seen_size[count++] = name.size();
            if (!ReadsAsNamed(name, seen, seen_size, count - 1)) return false;
            SkipBlanks();
            if (!Take('=')) return false;
            SkipBlanks();
            const char quote = Peek();
            if (quote != '"' && quote != '\'') return false;
            const char* value = ++p_;
            while (p_ < end_ && !kValueStops[static_cast<unsigned char>(*p_)]) ++p_;
            if (!Take(quote)) {
                if (Peek() != '"' && Peek() != '\'') return false;
                // The other quote mark, which this value may hold.
                while (p_ < end_ &&
                       (*p_ != quote && (*p_ == '"' || *p_ == '\'' ||
                                         !kValueStops[static_cast<unsigned char>(*p_)])))
                    ++p_;
                if (!Take(quote)) return false;
            }
            const std::string_view text(value, static_cast<size_t>(p_ - 1 - value));
            if (name == "r") {
                tag.r = text;
            } else if (name == "s") {
                tag.s = text;
                tag.hasS = true;
            } else if (name == "t") {
                tag.t = text;
            }
        }
    }

    // An attribute that reads as its name says in the worksheet: no namespace declaration, a
    // prefix that is bound, and no other of the tag's attributes of the same local name in a
    // namespace (two prefixes may name one).
    bool ReadsAsNamed(std::string_view name, const char* const* seen, const size_t* seen_size,
                      size_t count) const {
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos) return name != "xmlns";
        const std::string_view prefix = name.substr(0, colon), local = name.substr(colon + 1);
        if (local.empty() || !NameStart(local[0]) || local.find(':') != std::string_view::npos)
            return false;
        if (prefix != "xml" &&
            std::find(prefixes_.begin(), prefixes_.end(), prefix) == prefixes_.end())
            return false;  // "xmlns" among them
        for (size_t i = 0; i < count; ++i) {
            const std::string_view other(seen[i], seen_size[i]);
            const size_t at = other.find(':');
            if (at != std::string_view::npos && Same(other.substr(at + 1), local)) return false;
        }
        return true;
    }

    bool EndTag(std::string_view name) {
        if (!Take('<') || !Take('/')) return false;
        if (!Same(Name(), name)) return false;
        SkipBlanks();
        return Take('>');
    }

    // Character data up to the next '<', its bytes kept when `keep`.
    bool Text(bool keep) {
        for (const char* run = p_;;) {
            while (p_ < end_ && !kTextStops[static_cast<unsigned char>(*p_)]) ++p_;
            if (p_ == end_) return false;  // the element does not end
            const char c = *p_;
            if (static_cast<unsigned char>(c) >= 0x80) {
                const size_t length = Utf8Length(p_, end_);
                if (length == 0) return false;
                p_ += length;
                continue;
            }
            if (c == '>') {
                if (p_ - run >= 2 && p_[-1] == ']' && p_[-2] == ']') return false;
                ++p_;
                continue;
            }
            if (keep) bytes_.append(run, static_cast<size_t>(p_ - run));
            if (c == '<') return true;
            if (c == '\r') {  // a line end reads as one line feed
                ++p_;
                if (Peek() == '\n') ++p_;
                if (keep) bytes_ += '\n';
            } else if (c == '&') {
                if (!Reference(keep)) return false;
            } else {
                return false;  // a control character
            }
            run = p_;
        }
    }

    bool Reference(bool keep) {
        ++p_;  // '&'
        static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
            {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}}};
        const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        for (const auto& [name, c] : kNamed)
            if (rest.starts_with(name)) {
                p_ += name.size();
                if (keep) bytes_ += c;
                return true;
            }
        if (!Take('#')) return false;
        const bool hex = Take('x');
        uint32_t c = 0;
        size_t digits = 0;
        for (;; ++p_, ++digits) {
            const char d = Peek();
            uint32_t value;
            if (Digit(d))
                value = static_cast<uint32_t>(d - '0');
            else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f')
                value = static_cast<uint32_t>((d | 0x20) - 'a' + 10);
            else
                break;
            c = c * (hex ? 16 : 10) + value;
            if (c > 0x10FFFF) return false;
        }
        if (digits == 0 || !Take(';') || !XmlChar(c)) return false;
        if (keep) {  // rare: Qt's encoder will do
            const auto unit = static_cast<char32_t>(c);
            const QByteArray utf8 = QString::fromUcs4(&unit, 1).toUtf8();
            bytes_.append(utf8.constData(), static_cast<size_t>(utf8.size()));
        }
        return true;
    }

    bool RowContent() {
        for (;;) {
            SkipBlanks();
            if (Peek() == '<' && Peek(1) == '/') return EndTag("row");
            Tag cell;
            if (!StartTag(cell) || cell.name != "c" || !BeginCell(cell)) return false;
            if (!cell.empty && !CellContent()) return false;
        }
    }

    bool BeginCell(const Tag& cell) {
        type_ = XlsxTypeNamed(cell.t);
        style_ = 0;
        if (cell.hasS && !Number(cell.s, style_)) return false;
        int column = 0, row = 0;
        // It stops short of the end at anything else, and at a place past the sheet.
        if (ReadCellReference(cell.r, column, row) != cell.r.size()) return false;
        column_ = column > 0 ? column : column_ + 1;
        if (row > 0) row_ = row;
        return true;
    }

    // Inside a <c>: its value, an inline string or a formula, with blanks between.
    bool CellContent() {
        bool hasValue = false;
        size_t offset = 0;
        for (;;) {
            SkipBlanks();
            if (Peek() == '<' && Peek(1) == '/') {
                if (!EndTag("c")) return false;
                break;
            }
            Tag child;
            if (!StartTag(child)) return false;
            if (child.name == "f") {
                if (!child.empty && !(Text(false) && EndTag("f"))) return false;
                continue;
            }
            if (hasValue || (child.name != "v" && child.name != "is")) return false;
            hasValue = true;
            offset = bytes_.size();
            if (child.empty) continue;
            if (child.name == "v") {
                if (!Text(true) || !EndTag("v")) return false;
                continue;
            }
            SkipBlanks();
            Tag text;
            if (!StartTag(text) || text.name != "t") return false;
            if (!text.empty && !(Text(true) && EndTag("t"))) return false;
            SkipBlanks();
            if (!EndTag("is")) return false;
        }
        if (!hasValue) return true;  // formatted but empty
        if (row_ < 1 || row_ > kMaxSheetRows || column_ < 1 || column_ > kMaxSheetColumns)
            return false;
        return cells_.Add(row_, column_,
                          {static_cast<uint32_t>(offset),
                           static_cast<uint32_t>(bytes_.size() - offset), style_, type_});
    }

    const char* p_;
    const char* end_;
    std::string& bytes_;
    SheetCells& cells_;
    std::span<const std::string> prefixes_;
    int row_ = 0, column_ = 0;
    int style_ = 0;
    XlsxType type_ = XlsxType::Number;
};

}  // namespace

bool ScanXlsxRows(std::string_view xml, std::string& bytes, SheetCells& cells,
                  std::span<const std::string> prefixes) {
    return RowScan(xml, bytes, cells, prefixes).Run();
}

}  // namespace users
