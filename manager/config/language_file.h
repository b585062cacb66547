// The language-file format: one entry a line, "index,anything,text[,ignored...]". Plain C++,
// so that it can be fuzzed without Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace LanguageFile {

struct Entry {
    int index;         // 1 to 306
    std::string text;  // UTF-8
};

struct Result {
    std::vector<Entry> entries;         // in file order; a later entry for an index wins
    std::vector<std::string> warnings;  // one per malformed line, which is skipped
};

// Reads the file's bytes: UTF-8 when the whole file is valid UTF-8 (a byte-order mark is
// dropped), else each line in the legacy code page. Lines end at CR LF, LF or CR.
Result Parse(std::string_view bytes, const char* legacy_codepage);

}  // namespace LanguageFile
