// General-operation documents: a flat list of elements "<tag>value</tag>" each followed by
// CR LF, in 8-bit text. Building appends elements; reading finds one by its tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sdk {

constexpr size_t kXmlCapacity = 524288;  // the SDK's documents with their terminating zero
constexpr size_t kXmlMaxString = 16384;  // characters a string reading returns
constexpr uint32_t kXmlErrorStatus = 0x84440001;

// A missing element or a value that cannot be read. Never leaves the library.
class XmlError : public std::runtime_error {
  public:
    XmlError() : std::runtime_error("element missing or unreadable") {}
    uint32_t status() const { return kXmlErrorStatus; }
};

// Appenders: false when the element would not fit the capacity (the document with its
// terminating zero); the document is then left as it was.
bool XmlPutInt(std::string& doc, const std::string& tag, int32_t value,
               size_t capacity = kXmlCapacity);
bool XmlPutBoolean(std::string& doc, const std::string& tag, int32_t value,
                   size_t capacity = kXmlCapacity);
// "<" and ">" become "&lt;" and "&gt;"; "&" stays as it is, as terminals and tools expect.
bool XmlPutString(std::string& doc, const std::string& tag, const std::string& value,
                  size_t capacity = kXmlCapacity);
bool XmlPutBinary(std::string& doc, const std::string& tag, const uint8_t* bytes, size_t count,
                  size_t capacity = kXmlCapacity);

// Position of the "<" (atOpen false: just after the ">") of the first opening or closing tag
// of that name; npos when there is none.
size_t XmlFindTag(const std::string& doc, const std::string& tag, bool closing, bool afterBracket);
// The value of the first element of that name; false when it is missing.
bool XmlFindValue(const std::string& doc, const std::string& tag, std::string* value);

// Readers: they throw XmlError for a missing element or an unreadable value.
int32_t XmlGetInt(const std::string& doc, const std::string& tag);
int32_t XmlGetBoolean(const std::string& doc, const std::string& tag);
std::string XmlGetString(const std::string& doc, const std::string& tag);
// At most maxBytes bytes; more, an odd digit count or a non-hex digit is unreadable.
std::vector<uint8_t> XmlGetBinary(const std::string& doc, const std::string& tag, size_t maxBytes);

// The integer reading alone: blanks, a sign, digits (at most 19 characters are read).
int32_t XmlReadInteger(const std::string& text);

}  // namespace sdk
