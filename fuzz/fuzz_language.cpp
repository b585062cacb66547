// Language-file reader on arbitrary bytes: never fails, and every entry it keeps has an index
// of the table and UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/language_file.h"
#include "config/language_texts.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const LanguageFile::Result result = LanguageFile::Parse(bytes, "CP949");
    for (const LanguageFile::Entry& e : result.entries) {
        if (e.index < 1 || e.index >= LanguageTexts::kTableSize) std::abort();
        if (!platform::IsValidUtf8(e.text)) std::abort();
        if (e.text == "Null") std::abort();
    }
    return 0;
}
