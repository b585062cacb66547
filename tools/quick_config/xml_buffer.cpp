/*
 * Builds one message text element by element and reads elements back out of that same text. The
 * Add methods put elements into text_ through the SDK within capacity_, and SetReply overwrites
 * text_, so the Parse methods see the reply once it is in. Reset has to run before the first Add
 * and again before a new request, or the old text would still be there. The int results are 1 for
 * done and 0 for not.
 */
#include "xml_buffer.h"

#include <algorithm>
#include <cstring>

#include "xml_document.h"

namespace zentrim {

void CXmlBuffer::Reset() {
    text_.clear();
    capacity_ = kMessageCapacity;
}

int CXmlBuffer::AddString(const std::string& name, const std::string& text) {
    return sdk::XmlPutString(text_, name, text, capacity_) ? 1 : 0;
}

int CXmlBuffer::AddInt(const std::string& name, int32_t value) {
    return sdk::XmlPutInt(text_, name, value, capacity_) ? 1 : 0;
}

int CXmlBuffer::AddLong(const std::string& name, int32_t value) {
    return AddInt(name, value);
}

int CXmlBuffer::AddBinary(const std::string& name, const uint8_t* bytes, size_t count) {
    return sdk::XmlPutBinary(text_, name, bytes, count, capacity_) ? 1 : 0;
}

int CXmlBuffer::AddBool(const std::string& name, int32_t flag) {
    return sdk::XmlPutBoolean(text_, name, flag, capacity_) ? 1 : 0;
}

int CXmlBuffer::ParseString(const std::string& name, std::string& out, size_t size) const {
    std::string raw;
    if (size == 0 || !sdk::XmlFindValue(text_, name, &raw)) return 0;
    out = sdk::XmlGetString(text_, name);
    // size counts the closing zero that the char buffer overload copies: a size of 8 keeps at most
    // 7 bytes. The cut goes by bytes, not characters.
    if (out.size() > size - 1) out.resize(size - 1);
    return 1;
}

int CXmlBuffer::ParseString(const std::string& name, char* buffer, size_t size) const {
    std::string value;
    if (!ParseString(name, value, size)) return 0;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 1;
}

int CXmlBuffer::ParseInt(const std::string& name, int32_t& value) const {
    std::string raw;
    if (!sdk::XmlFindValue(text_, name, &raw)) return 0;
    value = sdk::XmlReadInteger(raw);
    return 1;
}

int CXmlBuffer::ParseLong(const std::string& name, int32_t& value) const {
    return ParseInt(name, value);
}

int CXmlBuffer::ParseBinary(const std::string& name, uint8_t* buffer, size_t size) const {
    std::string raw;
    if (!sdk::XmlFindValue(text_, name, &raw)) return 0;
    try {
        const std::vector<uint8_t> bytes = sdk::XmlGetBinary(text_, name, size);
        // The caller gets no count; bytes of buffer past the decoded ones keep their old values.
        std::copy(bytes.begin(), bytes.end(), buffer);
        return 1;
    } catch (const sdk::XmlError&) {
        return 0;
    }
}

int CXmlBuffer::ParseBool(const std::string& name, int32_t& flag) const {
    int32_t value = 0;
    if (!ParseInt(name, value)) return 0;
    flag = value != 0 ? 1 : 0;
    return 1;
}

void CXmlBuffer::SetReply(const std::string& bytes) {
    text_.assign(bytes.c_str(), strnlen(bytes.data(), bytes.size()));
}

}  // namespace zentrim
