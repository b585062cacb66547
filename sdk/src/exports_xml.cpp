// Exports of the general-operation documents. The documents cross as UTF-16 texts and are
// worked on as 8-bit text in the legacy code page. No exception leaves these functions: a
// reader's XmlError becomes its failure result.
#include <cstring>
#include <vector>

#include "codepage.h"
#include "export_helpers.h"
#include "operations.h"
#include "trv9qpcdll.h"
#include "xml_document.h"

using namespace sdk;
using namespace sdk::exports;

namespace {

// A null string becomes an empty text, so a null tag or value is treated like an empty one.
std::string Legacy(BSTR s) {
    return ToLegacy(FromBstr(s));
}

// Replaces the caller's document by the new text, freeing the old one.
void Replace(BSTR* document, const std::string& text) {
    // The old string is freed only after the new one is in place, so the caller's pointer does not
    // refer to freed memory if the conversion throws.
    BSTR old = *document;
    *document = ToBstr(FromLegacy(text));
    PortoraFreeString(old);
}

// Put edits a local copy and says whether it worked; only then is the caller's document replaced.
// A null string behind the pointer counts as an empty text, so a new document can start from null.
template <typename Put>
int32_t Add(BSTR* document, Put put) {
    if (!document) return 0;
    std::string text = Legacy(*document);
    if (!put(text)) return 0;  // the document stays as it was
    Replace(document, text);
    return 1;
}

// Only XmlError is caught. For the readers that return a value, a stored 0 and a failed read both
// give 0, and the caller cannot tell them apart.
template <typename Read>
int32_t Parse(BSTR* document, Read read) {
    if (!document) return 0;
    try {
        return read(Legacy(*document));
    } catch (const XmlError&) {
        return 0;
    }
}

int32_t AddBinary(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return Add(document, [&](std::string& text) {
        const auto* data = static_cast<const uint8_t*>(Indirect(bytes));
        // A count of 0 may come with null bytes and gives an empty value. The negative test must
        // come before the cast to size_t, which would turn -1 into a huge length.
        if (count < 0 || (count > 0 && !data)) return false;
        return XmlPutBinary(text, Legacy(tag), data, static_cast<size_t>(count));
    });
}

// The caller's capacity is always the limit: a count of 0 or less reads nothing.
int32_t ParseBinary(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(Indirect(bytes));
    if (!out || count <= 0) return 0;
    return Parse(document, [&](const std::string& text) {
        const std::vector<uint8_t> value =
            XmlGetBinary(text, Legacy(tag), static_cast<size_t>(count));
        // The copy takes the size of the value, so it relies on XmlGetBinary returning no more
        // than count bytes. A shorter value leaves the rest of the buffer untouched, and its
        // length is not reported.
        std::memcpy(out, value.data(), value.size());
        return 1;
    });
}

}  // namespace

extern "C" {

SDK_EXPORT int32_t _GeneralOperationXML(uint32_t machine, BSTR* document) {
    return OnTerminal(machine, [&](CTerminal& t) {
        // A null document gives 0 without setting the last error. The request is replaced by the
        // answer only on success, so after a failure the caller still holds the request.
        if (!document) return 0;
        std::string text = Legacy(*document);
        if (!GeneralOperationXml(t, &text)) return 0;
        Replace(document, text);
        return 1;
    });
}

SDK_EXPORT int32_t _XML_AddInt(BSTR* document, BSTR tag, int32_t value) {
    return Add(document, [&](std::string& text) { return XmlPutInt(text, Legacy(tag), value); });
}

// Same storage as _XML_AddInt; both take 32-bit values.
SDK_EXPORT int32_t _XML_AddLong(BSTR* document, BSTR tag, int32_t value) {
    return Add(document, [&](std::string& text) { return XmlPutInt(text, Legacy(tag), value); });
}

SDK_EXPORT int32_t _XML_AddBoolean(BSTR* document, BSTR tag, int32_t value) {
    return Add(document,
               [&](std::string& text) { return XmlPutBoolean(text, Legacy(tag), value); });
}

SDK_EXPORT int32_t _XML_AddString(BSTR* document, BSTR tag, BSTR value) {
    return Add(document,
               [&](std::string& text) { return XmlPutString(text, Legacy(tag), Legacy(value)); });
}

SDK_EXPORT int32_t _XML_AddBinaryByte(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return AddBinary(document, tag, bytes, count);
}

// The count is in bytes here too, not in words: three 16-bit values need a count of 6. Likewise
// three 32-bit values need 12 in _XML_AddBinaryLong.
SDK_EXPORT int32_t _XML_AddBinaryWord(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return AddBinary(document, tag, bytes, count);
}

SDK_EXPORT int32_t _XML_AddBinaryLong(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return AddBinary(document, tag, bytes, count);
}

SDK_EXPORT int32_t _XML_AddBinaryUnicode(BSTR* document, BSTR tag, BSTR* value) {
    return Add(document, [&](std::string& text) {
        const std::u16string units = value ? FromBstr(*value) : u"";
        std::vector<uint8_t> bytes;
        // Each unit is stored low byte first, whatever the byte order of the host: 0x20AC becomes
        // AC 20. _XML_ParseBinaryUnicode puts the pairs together in the same order.
        for (char16_t u : units) {
            bytes.push_back(static_cast<uint8_t>(u));
            bytes.push_back(static_cast<uint8_t>(u >> 8));
        }
        return XmlPutBinary(text, Legacy(tag), bytes.data(), bytes.size());
    });
}

SDK_EXPORT int32_t _XML_ParseInt(BSTR* document, BSTR tag) {
    return Parse(document, [&](const std::string& text) { return XmlGetInt(text, Legacy(tag)); });
}

SDK_EXPORT int32_t _XML_ParseLong(BSTR* document, BSTR tag) {
    return Parse(document, [&](const std::string& text) { return XmlGetInt(text, Legacy(tag)); });
}

SDK_EXPORT int32_t _XML_ParseBoolean(BSTR* document, BSTR tag) {
    return Parse(document,
                 [&](const std::string& text) { return XmlGetBoolean(text, Legacy(tag)); });
}

// When the tag cannot be read, the exception skips the assignment, so *value keeps what it held.
SDK_EXPORT int32_t _XML_ParseString(BSTR* document, BSTR tag, BSTR* value) {
    if (!value) return 0;
    return Parse(document, [&](const std::string& text) {
        *value = ToBstr(FromLegacy(XmlGetString(text, Legacy(tag))));
        return 1;
    });
}

SDK_EXPORT int32_t _XML_ParseBinaryByte(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return ParseBinary(document, tag, bytes, count);
}

// The count is the buffer's size in bytes, as in the byte variant; no conversion by element size
// takes place.
SDK_EXPORT int32_t _XML_ParseBinaryWord(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return ParseBinary(document, tag, bytes, count);
}

SDK_EXPORT int32_t _XML_ParseBinaryLong(BSTR* document, BSTR tag, void* bytes, int32_t count) {
    return ParseBinary(document, tag, bytes, count);
}

// The count limits bytes, not characters: 10 allows at most five units.
SDK_EXPORT int32_t _XML_ParseBinaryUnicode(BSTR* document, BSTR tag, BSTR* value, int32_t count) {
    if (!value || count <= 0) return 0;
    return Parse(document, [&](const std::string& text) {
        const std::vector<uint8_t> bytes =
            XmlGetBinary(text, Legacy(tag), static_cast<size_t>(count));
        std::u16string units;
        // The condition i + 1 < size drops an odd last byte: five bytes give two units, and an
        // empty value gives an empty string.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        *value = ToBstr(units);
        return 1;
    });
}

}  // extern "C"
