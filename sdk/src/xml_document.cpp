/*
 * Builds and reads flat tagged text held in a std::string. The Put functions turn a value into
 * text and hand it to Append, which adds a whole element or nothing. The Get functions share
 * XmlFindValue, which calls XmlFindTag for the opening and then the closing tag and cuts out what
 * lies between, and they decode that text. No state is kept between calls, so each read searches
 * from the start again.
 */
#include "xml_document.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace sdk {

namespace {

constexpr size_t kMaxIntegerText = 19;

// Appends an element only when the whole of it fits.
bool Append(std::string& doc, const std::string& tag, const std::string& value, size_t capacity) {
    const std::string element = "<" + tag + ">" + value + "</" + tag + ">\r\n";
    // The extra 1 leaves room for the terminating zero: "<a>1</a>" with CR LF is 10 characters, so
    // an empty document needs a capacity of 11.
    if (doc.size() + element.size() + 1 > capacity) return false;
    doc += element;
    return true;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    // Without this return, substr would throw for a start of npos.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool XmlPutInt(std::string& doc, const std::string& tag, int32_t value, size_t capacity) {
    return Append(doc, tag, std::to_string(value), capacity);
}

bool XmlPutBoolean(std::string& doc, const std::string& tag, int32_t value, size_t capacity) {
    return Append(doc, tag, value ? "1" : "0", capacity);
}

bool XmlPutString(std::string& doc, const std::string& tag, const std::string& value,
                  size_t capacity) {
    std::string escaped;
    for (char c : value) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return Append(doc, tag, escaped, capacity);
}

bool XmlPutBinary(std::string& doc, const std::string& tag, const uint8_t* bytes, size_t count,
                  size_t capacity) {
    // Bounds count before it is doubled and allocated.
    if (count > capacity) return false;
    std::string hex(count * 2, '0');
    // Each call writes two digits and a zero; the next call overwrites that zero, and the last one
    // lands on the string's own terminator.
    for (size_t i = 0; i < count; ++i) std::snprintf(&hex[2 * i], 3, "%02X", bytes[i]);
    return Append(doc, tag, hex, capacity);
}

size_t XmlFindTag(const std::string& doc, const std::string& tag, bool closing, bool afterBracket) {
    const std::string name = Trim(tag);
    if (name.empty()) return std::string::npos;
    const size_t lead = closing ? 2 : 1;
    size_t from = 0;
    for (;;) {
        const size_t at = doc.find(name, from);
        if (at == std::string::npos) return std::string::npos;
        // Testing at >= lead first keeps at - 2 and at - 1 from wrapping below zero when the name
        // starts the document.
        const bool prefixed =
            at >= lead && (closing ? doc.compare(at - 2, 2, "</") == 0 : doc[at - 1] == '<');
        if (!prefixed) {
            from = at + 1;
            continue;
        }
        const size_t close = doc.find('>', at);
        if (close == std::string::npos) return std::string::npos;
        size_t end = close;
        while (end > at && doc[end - 1] == ' ') --end;
        // The name must fill the whole tag, trailing blanks aside: seeking "ID" in "<ID2>" gives 3
        // against 2, and the search resumes after the bracket.
        if (end - at == name.size()) return afterBracket ? close + 1 : at - lead;
        from = close + 1;
    }
}

bool XmlFindValue(const std::string& doc, const std::string& tag, std::string* value) {
    const size_t begin = XmlFindTag(doc, tag, false, true);
    const size_t end = XmlFindTag(doc, tag, true, false);
    // Both searches start at the beginning, so a closing tag ahead of the opening one fails here.
    if (begin == std::string::npos || end == std::string::npos || end < begin) return false;
    *value = doc.substr(begin, end - begin);
    return true;
}

int32_t XmlReadInteger(const std::string& text) {
    const std::string head = text.substr(0, kMaxIntegerText);
    // Text without digits gives 0, and the cast keeps the low 32 bits: "4294967297" reads as 1.
    return static_cast<int32_t>(std::strtoll(head.c_str(), nullptr, 10));
}

int32_t XmlGetInt(const std::string& doc, const std::string& tag) {
    std::string value;
    if (!XmlFindValue(doc, tag, &value)) throw XmlError();
    return XmlReadInteger(value);
}

int32_t XmlGetBoolean(const std::string& doc, const std::string& tag) {
    return XmlGetInt(doc, tag) != 0 ? 1 : 0;
}

std::string XmlGetString(const std::string& doc, const std::string& tag) {
    std::string value;
    if (!XmlFindValue(doc, tag, &value)) throw XmlError();
    std::string out;
    for (size_t i = 0; i < value.size() && out.size() < kXmlMaxString;) {
        // compare stops at the end of the value, so a cut-off "&l" there is copied as it stands.
        if (value.compare(i, 4, "&lt;") == 0) {
            out += '<';
            i += 4;
        } else if (value.compare(i, 4, "&gt;") == 0) {
            out += '>';
            i += 4;
        } else {
            out += value[i++];
        }
    }
    return out;
}

std::vector<uint8_t> XmlGetBinary(const std::string& doc, const std::string& tag, size_t maxBytes) {
    std::string value;
    if (!XmlFindValue(doc, tag, &value) || value.size() % 2 != 0 || value.size() / 2 > maxBytes)
        throw XmlError();
    std::vector<uint8_t> bytes(value.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(value[2 * i]), lo = HexDigit(value[2 * i + 1]);
        if (hi < 0 || lo < 0) throw XmlError();
        // "4a" gives 4 and 10, and 4 << 4 | 10 is 0x4A.
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return bytes;
}

}  // namespace sdk
