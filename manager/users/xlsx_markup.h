// What a spreadsheet program reads of a part of an .xlsx workbook: the elements of the main
// spreadsheet namespace (in its ordinary or its Strict form), with markup compatibility applied. An
// mc:AlternateContent stands for its first mc:Choice whose Requires names only that namespace, or
// else for its mc:Fallback; an element of any other namespace (an ignorable one, a newer program's
// extension) is skipped with all it holds. Fed by an XlsxParser.
#pragma once

#include <expat.h>

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace users {

// No XML name or namespace can hold it.
constexpr char kXlsxNamespaceSeparator = '\x1F';
constexpr std::string_view kSpreadsheetNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The same namespace in a workbook saved as Strict Open XML, read as the ordinary one.
constexpr std::string_view kStrictSpreadsheetNamespace =
    "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline bool IsSpreadsheetNamespace(std::string_view uri) {
    return uri == kSpreadsheetNamespace || uri == kStrictSpreadsheetNamespace;
}

class XlsxMarkup {
  public:
    // From the parser's namespace handlers: a prefix (null for the default namespace) bound to
    // `uri` (null when undeclared), and the innermost binding ended.
    void Declare(const char* prefix, const char* uri);
    void Undeclare() { bindings_.pop_back(); }

    // A start tag as expat names it: the element's local name when it is read, null when it is
    // not (skipped, or a compatibility element whose chosen content stands in its place).
    const char* Open(const char* name, const char** attributes);
    // An end tag: whether the element it closes was read.
    bool Close();

    // Whether character data here is read: neither inside a skipped element nor between the
    // branches of an mc:AlternateContent.
    bool TextRead() const {
        return skipped_ == 0 &&
               (open_.empty() || (open_.back() != Kind::Choosing && open_.back() != Kind::Chose));
    }
    // Nothing skipped and no compatibility element open: the elements read are nested here as
    // the part nests them.
    bool Plain() const { return skipped_ == 0 && compatibility_ == 0; }
    // Each prefix bound here with its namespace, the default namespace under "".
    std::vector<std::pair<std::string, std::string>> Bindings() const;

  private:
    // Choosing and Chose: an mc:AlternateContent before and after its branch; Branch: the branch
    // taken, which stands in its place.
    enum class Kind : uint8_t { Read, Choosing, Chose, Branch };
    bool Understood(const char* needed) const;
    const std::string* Bound(std::string_view prefix) const;

    // The elements open that are not skipped.
    std::vector<Kind> open_;
    size_t compatibility_ = 0;  // of open_
    size_t skipped_ = 0;        // elements open from the outermost skipped one in
    std::vector<std::pair<std::string, std::string>> bindings_;
};

// The expat parser of a part's reader, which derives from it: it binds the namespaces into
// markup_, and the reader's handlers do their work through Guarded. No exception may cross
// expat's C frames: memory running out in a handler stops the parse, and std::bad_alloc is
// thrown once expat has returned.
class XlsxParser {
  public:
    XlsxParser(const XlsxParser&) = delete;
    XlsxParser& operator=(const XlsxParser&) = delete;

  protected:
    // `encoding` overrides the part's own; null for the one it names.
    XlsxParser(const char* encoding, XML_StartElementHandler start, XML_EndElementHandler end,
               XML_CharacterDataHandler text = nullptr);
    ~XlsxParser();

    // A handler's work on the reader that `self` stands for; none once memory has run out, as
    // the parse is then dropped whole.
    template <typename Reader, typename Work>
    static void Guarded(void* self, Work work) {
        auto* parser = static_cast<XlsxParser*>(self);
        if (parser->outOfMemory_) return;
        try {
            work(static_cast<Reader&>(*parser));
        } catch (const std::bad_alloc&) {
            parser->OutOfMemory();
        }
    }
    // The part's next bytes, `last` when they end it: false for damaged XML or a parse a handler
    // stopped. Throws std::bad_alloc when memory runs out, or ran out making the parser.
    bool Parse(QByteArrayView bytes, bool last);
    // Once expat has returned `status`.
    void ThrowIfOutOfMemory(XML_Status status) const;

    XML_Parser parser_;  // null when it could not be made
    XlsxMarkup markup_;

  private:
    static void XMLCALL Declare(void* self, const char* prefix, const char* uri);
    static void XMLCALL Undeclare(void* self, const char*);
    void OutOfMemory();

    bool outOfMemory_ = false;
};

// Each element of a small part that XlsxMarkup reads, in order: `element` gets the local names of
// the elements read from the root to it (itself last) and its attributes as expat names them
// (kXlsxNamespaceSeparator between the namespace and the local name of a prefixed one). False
// for damaged XML. Throws std::bad_alloc when memory runs out.
using XlsxElement = std::function<void(std::span<const std::string> path, const char** attributes)>;
bool ReadXlsxPart(QByteArrayView part, const XlsxElement& element);

// The value of the attribute `name` (a namespace, the separator and a local name for a prefixed
// one) among expat's `attributes`; null when it has none.
const char* XlsxAttribute(const char** attributes, std::string_view name);

}  // namespace users
