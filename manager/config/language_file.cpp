/*
 * Turns the bytes of a language file into index and text pairs, noting a warning and going on when
 * a line is malformed. Parse settles the encoding once for the whole input, then decodes, splits
 * and checks one line at a time. Duplicate indexes are all kept in file order, so whoever applies
 * the entries must do so in that order for the later one to win.
 */
#include "config/language_file.h"

#include <cstdint>

#include "config/language_texts.h"
#include "config/number_text.h"
#include "platform/codepage.h"

namespace LanguageFile {

namespace {

// Only spaces count as blanks; tabs are part of the text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The parts are views into `line`, which must outlive them. There is at least one part, even for
// an empty line, so the caller may read the first unchecked; "a,,b" gives "a", "" and "b".
std::vector<std::string_view> Split(std::string_view line, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = line.find(sep, start);
        parts.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string Where(size_t line_no) {
    return "line " + std::to_string(line_no) + ": ";
}

}  // namespace

Result Parse(std::string_view bytes, const char* legacy_codepage) {
    Result result;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // One invalid byte anywhere sends every line through the legacy code page.
    const bool utf8 = platform::IsValidUtf8(bytes);

    size_t pos = 0;
    size_t line_no = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view raw = bytes.substr(pos, end - pos);
        pos = end;
        if (pos < bytes.size()) {
            // CR LF is taken as one line end; as two it would add an empty line and put the
            // numbers in the warnings out.
            const bool crlf =
                bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n';
            pos += crlf ? 2 : 1;
        }
        // Counted before empty lines are skipped, so warnings give the line's place in the file.
        ++line_no;
        if (raw.empty()) continue;

        std::string decoded;
        if (utf8) {
            decoded = std::string(raw);
        } else if (auto text = platform::ToUtf8(raw, legacy_codepage)) {
            decoded = std::move(*text);
        } else {
            result.warnings.push_back(Where(line_no) + "not readable in code page " +
                                      legacy_codepage);
            continue;
        }

        const std::vector<std::string_view> fields = Split(decoded, ',');
        const auto index =
            NumberText::Round(NumberText::Val(Trim(fields[0])), INT16_MIN, INT16_MAX);
        if (!index) {
            result.warnings.push_back(Where(line_no) + "index out of range");
            continue;
        }
        // Tested before the field count, so a line whose index has no place in the table, such as
        // 0 or 307, is passed over without a warning even when it is short.
        if (*index < 1 || *index >= LanguageTexts::kTableSize) continue;
        if (fields.size() < 3) {
            result.warnings.push_back(Where(line_no) + "fewer than three fields");
            continue;
        }
        // The text ends at the next comma: "5,x, Open ,more" gives "Open".
        const std::string_view text = Trim(fields[2]);
        // Only this exact spelling is skipped; an empty text still makes an entry.
        if (text == "Null") continue;
        result.entries.push_back({*index, std::string(text)});
    }
    return result;
}

}  // namespace LanguageFile
