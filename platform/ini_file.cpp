/*
 * Splits INI text into lines that each keep their own ending, so joining them again gives back
 * unedited lines byte for byte. Lookups and edits keep no index: each call classifies the lines
 * afresh from the top, so the line list is the only state. The one-key forms work on a document of
 * their own, loaded from the file for that call. A write runs load, edit and save in that order
 * and stops at the first failure, so a refused name or value leaves the file as it was.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the argument's characters, so it must not outlive them.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only ASCII letters and ignores the locale; bytes of accented letters must match exactly.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Length in bytes of the first n characters. UTF-8 sequences count as one character; a byte
// that does not start a valid sequence counts as one, so legacy 8-bit text is cut by bytes.
size_t PrefixBytes(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t chars = 0; chars < n && i < s.size(); ++chars) {
        const auto lead = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        // 0xC0 and 0xC1 could only begin overlong forms, so they fall through and count as single
        // bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
        }
        // A sequence cut short by the end of the text, or with a wrong continuation byte, advances
        // by one byte only. C3 A9 is one character of two bytes, while C3 41 is two characters.
        bool valid = i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        }
        i += valid ? len : 1;
    }
    return i;
}

bool HasBreakOrNul(std::string_view s) {
    // The length 3 is given because a view built from the literal alone would end at its NUL and
    // never search for it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// "a=1\r\nb=2" becomes two lines, the second with an empty ending; empty input gives no lines. A
// carriage return that is not followed by a line feed stays in the text.
IniDocument::IniDocument(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines_.push_back(Line{std::string(bytes.substr(pos)), std::string()});
            break;
        }
        size_t end = nl;
        // The test against pos keeps the look-back inside this line; for a line feed at offset 0
        // it would otherwise read before the buffer.
        const bool crlf = end > pos && bytes[end - 1] == '\r';
        if (crlf) --end;
        lines_.push_back(
            Line{std::string(bytes.substr(pos, end - pos)), std::string(crlf ? "\r\n" : "\n")});
        pos = nl + 1;
    }
}

// Either output may be null, and an output that does not apply keeps its old content. Only the
// first "=" splits, so " Key = a=b ; c" gives the name "Key" and the value "a=b ; c", the
// semicolon part included. A header without "]" takes the rest of its line as its name.
IniDocument::Kind IniDocument::Classify(const std::string& text, std::string* name,
                                        std::string* value) {
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') return Kind::Other;
    if (t.front() == '[') {
        std::string_view inner = t.substr(1);
        const size_t close = inner.find(']');
        if (close != std::string_view::npos) inner = inner.substr(0, close);
        if (name) *name = std::string(Trim(inner));
        return Kind::Section;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return Kind::Other;
    if (name) *name = std::string(Trim(t.substr(0, eq)));
    if (value) *value = std::string(Trim(t.substr(eq + 1)));
    return Kind::Key;
}

long IniDocument::FindSection(std::string_view section) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (Classify(lines_[i].text, &name, nullptr) == Kind::Section &&
            SameName(name, Trim(section))) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::string IniDocument::Get(std::string_view section, std::string_view key) const {
    const long head = FindSection(section);
    if (head < 0) return {};
    std::string name, value;
    for (size_t i = static_cast<size_t>(head) + 1; i < lines_.size(); ++i) {
        const Kind kind = Classify(lines_[i].text, &name, &value);
        // The search ends at the next header even if it repeats the same name, so keys in a second
        // section of that name are not found.
        if (kind == Kind::Section) break;
        if (kind == Kind::Key && SameName(name, Trim(key))) {
            std::string_view v = value;
            // Without a NUL, find gives npos and substr keeps the whole value.
            v = v.substr(0, v.find('\0'));
            return std::string(v.substr(0, PrefixBytes(v, kIniMaxValueChars)));
        }
    }
    return {};
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasBreakOrNul(section) || HasBreakOrNul(key) ||
        HasBreakOrNul(value) || section.find(']') != std::string_view::npos ||
        key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') {
        return false;
    }
    const std::string text = std::string(key) + "=" + std::string(value);
    // A line without an ending gets one before anything is written after it.
    auto terminate_last = [this] {
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = std::string("\r\n");
    };
    const long head = FindSection(section);
    if (head < 0) {
        // Otherwise a last line "b=2" and the new header would join into "b=2[new]".
        terminate_last();
        std::string header(1, '[');
        header.append(section).push_back(']');
        lines_.push_back({std::move(header), "\r\n"});
        lines_.push_back({text, "\r\n"});
        return true;
    }
    // Starts at the header, so a section without content gets its first key directly below it.
    // With the lines "[A]", "x=1", "" and "[B]" it ends at 1, and a new key goes in at index 2,
    // before the blank line. Comment lines count as content.
    size_t last_content = static_cast<size_t>(head);
    std::string name;
    size_t i = static_cast<size_t>(head) + 1;
    for (; i < lines_.size(); ++i) {
        const Kind kind = Classify(lines_[i].text, &name, nullptr);
        if (kind == Kind::Section) break;
        if (kind == Kind::Key && SameName(name, key)) {
            // The line ending stays, but the rest is rewritten as the caller spells it: setting
            // "port" to "2" turns "Port = 1" into "port=2".
            lines_[i].text = text;
            return true;
        }
        if (!Trim(lines_[i].text).empty()) last_content = i;
    }
    // Append after the section's last non-blank line, so blank separators stay between sections.
    if (lines_[last_content].eol.empty()) lines_[last_content].eol = "\r\n";
    lines_.insert(lines_.begin() + static_cast<long>(last_content) + 1, Line{text, "\r\n"});
    return true;
}

std::string IniDocument::Bytes() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

bool IniLoad(const std::string& path, IniDocument* doc) {
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // Only a missing path counts as empty. On other errors the caller's document is left
        // untouched.
        if (errno == ENOENT) {
            *doc = IniDocument();
            return true;
        }
        return false;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    *doc = IniDocument(bytes);
    return true;
}

bool IniSave(const std::string& path, const IniDocument& doc, const IniFileOptions& options) {
    const std::string bytes = doc.Bytes();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        // A new file is created directly, with the rights the process would give it.
        const mode_t mode = options.owner_only ? 0600 : 0666;
        // O_EXCL makes the open fail if the file has appeared since the stat, rather than
        // overwrite it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) return false;
        const bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
        // close comes first in the condition so that the descriptor is released even after a
        // failed write; the partial file is then removed.
        if (::close(fd) != 0 || !ok) {
            ::unlink(path.c_str());
            return false;
        }
        return true;
    }
    // An existing file is replaced whole, so a reader never sees half a file.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates its file for the owner only, so the old rights are carried over explicitly.
    // With owner_only, 0644 becomes 0600.
    mode_t mode = st.st_mode & 07777;
    if (options.owner_only) mode &= 0700;
    // Rights and data are settled before the rename, so the name never leads to a file with the
    // wrong rights or with contents not yet flushed.
    bool ok =
        ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::string IniRead(const std::string& path, std::string_view section, std::string_view key) {
    IniDocument doc;
    // A file that cannot be read gives the same empty result as an absent key.
    if (!IniLoad(path, &doc)) return {};
    return doc.Get(section, key);
}

bool IniWrite(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value, const IniFileOptions& options) {
    IniDocument doc;
    // Going on after a failed load would replace the existing file with a document holding just
    // this key.
    if (!IniLoad(path, &doc)) return false;
    if (!doc.Set(section, key, value)) return false;
    return IniSave(path, doc, options);
}

}  // namespace platform
