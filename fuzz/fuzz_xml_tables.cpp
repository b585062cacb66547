// General-operation document readers and rule-table unpacking, with their invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rule_tables.h"
#include "xml_document.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sdk;
    if (size < 2) return 0;
    // First byte: tag length; then the tag, then the document.
    const size_t tagLength = std::min<size_t>(data[0] % 16, size - 1);
    const std::string tag(reinterpret_cast<const char*>(data + 1), tagLength);
    const std::string doc(reinterpret_cast<const char*>(data + 1 + tagLength),
                          size - 1 - tagLength);

    try {
        XmlGetInt(doc, tag);
    } catch (const XmlError&) {
    }
    try {
        Check(XmlGetString(doc, tag).size() <= kXmlMaxString);
    } catch (const XmlError&) {
    }
    try {
        Check(XmlGetBinary(doc, tag, 64).size() <= 64);
    } catch (const XmlError&) {
    }

    // A value written by the adders reads back as it was (tags of plain letters), unless it
    // holds an entity itself: "&" is not escaped, so "&lt;" in a value reads back as "<".
    std::string built;
    const std::string name = "T" + std::to_string(size);
    std::string value(doc.begin(), doc.end());
    value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
    value = value.substr(0, 200);
    const bool entity =
        value.find("&lt;") != std::string::npos || value.find("&gt;") != std::string::npos;
    if (!entity && XmlPutString(built, name, value)) {
        const std::string back = XmlGetString(built, name);
        Check(back == value);
    }
    const std::vector<uint8_t> bytes(data, data + std::min<size_t>(size, 64));
    std::string binary;
    Check(XmlPutBinary(binary, "B", bytes.data(), bytes.size()));
    Check(XmlGetBinary(binary, "B", bytes.size()) == bytes);

    // Unpacking any packed table, packing and unpacking again changes nothing.
    const int kind = data[0] % 8 + 1;
    std::vector<uint8_t> packed(PackedBytes(kind), 0);
    for (size_t i = 0; i < packed.size() && i < size; ++i) packed[i] = data[i];
    std::vector<int32_t> rows(CallerBytes(kind) / 4), again(rows.size());
    UnpackTable(kind, packed.data(), rows.data());
    std::vector<uint8_t> repacked(packed.size());
    PackTable(kind, rows.data(), repacked.data());
    UnpackTable(kind, repacked.data(), again.data());
    Check(again == rows);
    return 0;
}
