#include "codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/codepage.h"

namespace sdk {

namespace {

// Converts with iconv; characters the target cannot hold become '?'.
template <typename Out>
Out Convert(const char* to, const char* from, const char* in, size_t inBytes) {
    Out out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::vector<char> buf(inBytes * 4 + 16);
    auto* src = const_cast<char*>(in);
    size_t left = inBytes;
    std::string bytes;
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        bytes.append(buf.data(), dst);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // An unconvertible or broken sequence: skip one input unit, mark it.
        const size_t unit = sizeof(typename Out::value_type) == 1 ? 2 : 1;
        if (left < unit) break;
        src += unit;
        left -= unit;
        if (sizeof(typename Out::value_type) == 1)
            bytes.push_back('?');
        else
            bytes.append("?\0", 2);
    }
    iconv_close(cd);
    out.resize(bytes.size() / sizeof(typename Out::value_type));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(typename Out::value_type));
    return out;
}

}  // namespace

std::string ToLegacy(const std::u16string& text) {
    return Convert<std::string>(platform::TerminalCodePage(), "UTF-16LE",
                                reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::u16string FromLegacy(const std::string& text) {
    return Convert<std::u16string>("UTF-16LE", platform::TerminalCodePage(), text.data(),
                                   text.size());
}

}  // namespace sdk
