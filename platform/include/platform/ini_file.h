// INI files with the rules of the Windows profile functions: one value read through a
// 255-character buffer, section and key names matched without regard to case, blanks around
// names and values dropped on reading, a written key replaced in place (or appended to its
// section, or in a new section at the end), every other line and its line ending kept.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Longest value a read returns, in characters (the buffer of 255 holds a terminating NUL).
inline constexpr size_t kIniMaxValueChars = 254;

class IniDocument {
  public:
    IniDocument() = default;
    explicit IniDocument(std::string_view bytes);

    // The value of the first matching key of the first matching section, cut to
    // kIniMaxValueChars characters and at the first NUL; empty when absent.
    std::string Get(std::string_view section, std::string_view key) const;
    // Fails (and changes nothing) when a name or the value could not be read back as written:
    // line breaks or NULs anywhere, "]" in a section name, "=" in a key, an empty name.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    std::string Bytes() const;

  private:
    struct Line {
        std::string text;  // without its line ending
        std::string eol;   // "\r\n", "\n" or "" (last line without one)
    };
    enum class Kind { Other, Section, Key };
    static Kind Classify(const std::string& text, std::string* name, std::string* value);
    // Index of the header line of the first matching section, or -1.
    long FindSection(std::string_view section) const;
    std::vector<Line> lines_;
};

struct IniFileOptions {
    // Creates a missing file readable by its owner only, and takes group and other rights
    // away from an existing one on every save.
    bool owner_only = false;
};

// Reads a whole file; a missing file gives an empty document and true. False on other errors.
bool IniLoad(const std::string& path, IniDocument* doc);
// Replaces the file with the document (through a temporary file and a rename, keeping the
// file's rights). False when the folder is missing or the file cannot be written.
bool IniSave(const std::string& path, const IniDocument& doc, const IniFileOptions& options = {});

// One-key forms, as GetPrivateProfileString and WritePrivateProfileString.
std::string IniRead(const std::string& path, std::string_view section, std::string_view key);
bool IniWrite(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value, const IniFileOptions& options = {});

}  // namespace platform
