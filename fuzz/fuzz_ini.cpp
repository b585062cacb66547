// INI reader and writer on arbitrary file texts: reads never fail, and a key written reads
// back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes name a section, a key and a value (each up to a NUL); the rest is the file.
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        const size_t nul = in.find('\0');
        part = in.substr(0, nul);
        in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    }
    platform::IniDocument doc(in);
    if (doc.Bytes() != in) std::abort();  // an untouched document is the file itself
    (void)doc.Get(parts[0], parts[1]);

    const std::string before = doc.Bytes();
    if (doc.Set(parts[0], parts[1], parts[2])) {
        const std::string value(TrimBlanks(parts[2]));
        const std::string got = doc.Get(parts[0], parts[1]);
        if (value.size() <= platform::kIniMaxValueChars && got != value) std::abort();
        if (got.size() > value.size()) std::abort();
        platform::IniDocument again(doc.Bytes());
        if (again.Get(parts[0], parts[1]) != got) std::abort();
    } else if (doc.Bytes() != before) {
        std::abort();  // a refused write changes nothing
    }
    return 0;
}
