/*
 * Filters expat's events down to the elements a spreadsheet reader should see, and drives the
 * parser that produces them. XlsxMarkup keeps a stack of open elements, a count of skipped depth
 * and the namespace bindings in force; a reader's handlers must pass it each start and end tag so
 * that these stay in step. XlsxParser owns the expat parser and turns memory failures inside
 * handlers into an exception after expat returns. ReadXlsxPart puts both to work on a whole part,
 * giving a callback the path of each element read.
 */
#include "users/xlsx_markup.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace users {

namespace {

constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A name as expat gives it: the namespace, the separator and the local name; the local name
// alone for an element of no namespace.
struct Name {
    // Both members point into expat's string and last only as long as it does.
    std::string_view space;
    const char* local;
};
Name Split(const char* name) {
    const char* at = std::strchr(name, kXlsxNamespaceSeparator);
    if (!at) return {{}, name};
    return {std::string_view(name, static_cast<size_t>(at - name)), at + 1};
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Null becomes "", so the default namespace has the prefix "" and an undeclared one is bound to
// "", which matches no spreadsheet namespace.
void XlsxMarkup::Declare(const char* prefix, const char* uri) {
    bindings_.emplace_back(prefix ? prefix : "", uri ? uri : "");
}

// Searched from the innermost binding outwards, so a redeclared prefix hides the outer one.
const std::string* XlsxMarkup::Bound(std::string_view prefix) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->first == prefix) return &it->second;
    return nullptr;
}

// Requires names prefixes; a branch that names none, or one bound elsewhere or nowhere, is for
// a program that reads more than this one.
bool XlsxMarkup::Understood(const char* needed) const {
    if (!needed) return false;
    bool any = false;
    for (const char* p = needed; *p;) {
        while (Blank(*p)) ++p;
        const char* start = p;
        while (*p && !Blank(*p)) ++p;
        if (p == start) break;
        // Expat reports an element's namespace declarations before its start tag, so a prefix
        // declared on the mc:Choice itself is already bound here.
        const std::string* uri = Bound(std::string_view(start, static_cast<size_t>(p - start)));
        if (!uri || !IsSpreadsheetNamespace(*uri)) return false;
        any = true;
    }
    return any;
}

const char* XlsxMarkup::Open(const char* name, const char** attributes) {
    // Inside a skipped element only the depth is counted: the one that began it set 1, a child
    // makes it 2, and the matching end tags bring it back to 0.
    if (skipped_ > 0) {
        ++skipped_;
        return nullptr;
    }
    const Name n = Split(name);
    const Kind parent = open_.empty() ? Kind::Read : open_.back();
    const bool compatibility = n.space == kCompatibilityNamespace;
    // Directly inside an mc:AlternateContent only a branch can be taken, and only while the state
    // is Choosing. Once it is Chose, a second matching mc:Choice or the mc:Fallback is skipped.
    if (parent == Kind::Choosing || parent == Kind::Chose) {
        bool take = false;
        if (parent == Kind::Choosing && compatibility) {
            if (std::strcmp(n.local, "Choice") == 0) {
                const char* needed = nullptr;
                for (const char** a = attributes; *a; a += 2)
                    if (std::strcmp(a[0], "Requires") == 0) needed = a[1];
                take = Understood(needed);
            } else {
                take = std::strcmp(n.local, "Fallback") == 0;
            }
        }
        if (!take) {
            skipped_ = 1;
            return nullptr;
        }
        // Marks the mc:AlternateContent itself, so it must come before the push that makes the
        // branch the last entry.
        open_.back() = Kind::Chose;
        open_.push_back(Kind::Branch);
        ++compatibility_;
        return nullptr;
    }
    if (compatibility && std::strcmp(n.local, "AlternateContent") == 0) {
        open_.push_back(Kind::Choosing);
        ++compatibility_;
        return nullptr;
    }
    // An element of no namespace has an empty space and is skipped here too.
    if (!IsSpreadsheetNamespace(n.space)) {
        skipped_ = 1;
        return nullptr;
    }
    open_.push_back(Kind::Read);
    return n.local;
}

// Undoes exactly one Open, including one that returned null. open_ cannot be empty past the
// skipped case, since expat reports an end tag only for an element it has opened.
bool XlsxMarkup::Close() {
    if (skipped_ > 0) {
        --skipped_;
        return false;
    }
    const Kind kind = open_.back();
    open_.pop_back();
    if (kind == Kind::Read) return true;
    --compatibility_;
    return false;
}

std::vector<std::pair<std::string, std::string>> XlsxMarkup::Bindings() const {
    std::vector<std::pair<std::string, std::string>> bound;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        // Going from the innermost out, the first binding of a prefix wins: with "a" bound to X
        // and then, deeper, to Y, only Y is listed.
        bool shadowed = false;
        for (const auto& b : bound) shadowed = shadowed || b.first == it->first;
        if (!shadowed) bound.push_back(*it);
    }
    return bound;
}

XlsxParser::XlsxParser(const char* encoding, XML_StartElementHandler start,
                       XML_EndElementHandler end, XML_CharacterDataHandler text)
    : parser_(XML_ParserCreateNS(encoding, kXlsxNamespaceSeparator)) {
    if (!parser_) return;  // thrown when the part is fed
    // Handlers get this pointer back as void*, and Guarded casts it to XlsxParser* first, so it
    // must be set as that type and not as the derived reader.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, start, end);
    if (text) XML_SetCharacterDataHandler(parser_, text);
    XML_SetNamespaceDeclHandler(parser_, &XlsxParser::Declare, &XlsxParser::Undeclare);
}

XlsxParser::~XlsxParser() {
    XML_ParserFree(parser_);
}

bool XlsxParser::Parse(QByteArrayView bytes, bool last) {
    if (!parser_) throw std::bad_alloc();
    for (;;) {
        // XML_Parse takes its length as an int, so larger input goes in pieces, and only the final
        // piece may carry `last`. Empty input still makes one call, which lets a caller end the
        // part with no bytes left.
        const qsizetype n = std::min<qsizetype>(bytes.size(), std::numeric_limits<int>::max());
        const bool all = n == bytes.size();
        const XML_Status status =
            XML_Parse(parser_, bytes.data(), static_cast<int>(n), last && all);
        // Comes before the status test, or running out of memory would be reported as damaged XML.
        ThrowIfOutOfMemory(status);
        if (status != XML_STATUS_OK) return false;
        if (all) return true;
        bytes = bytes.sliced(n);
    }
}

void XlsxParser::ThrowIfOutOfMemory(XML_Status status) const {
    // The flag is needed besides expat's code: a parse stopped by OutOfMemory reports that it was
    // aborted, not that memory ran out.
    if (outOfMemory_ ||
        (status == XML_STATUS_ERROR && XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY))
        throw std::bad_alloc();
}

void XlsxParser::OutOfMemory() {
    outOfMemory_ = true;
    // XML_FALSE makes the stop final rather than a pause. Expat may still call a few handlers
    // afterwards, and the flag set above makes Guarded ignore them.
    XML_StopParser(parser_, XML_FALSE);
}

void XMLCALL XlsxParser::Declare(void* self, const char* prefix, const char* uri) {
    Guarded<XlsxParser>(self, [&](XlsxParser& p) { p.markup_.Declare(prefix, uri); });
}

void XMLCALL XlsxParser::Undeclare(void* self, const char*) {
    Guarded<XlsxParser>(self, [](XlsxParser& p) { p.markup_.Undeclare(); });
}

namespace {

class PartRead : public XlsxParser {
  public:
    explicit PartRead(const XlsxElement& element)
        : XlsxParser(nullptr, &PartRead::Start, &PartRead::End), element_(element) {}

    bool Run(QByteArrayView part) { return Parse(part, true); }

  private:
    static void XMLCALL Start(void* self, const char* qualified, const char** attributes) {
        Guarded<PartRead>(self, [&](PartRead& p) {
            // Elements that give null add nothing to path_, so what a chosen branch holds appears
            // directly under the parent of the mc:AlternateContent.
            const char* name = p.markup_.Open(qualified, attributes);
            if (!name) return;
            p.path_.emplace_back(name);
            p.element_(p.path_, attributes);
        });
    }
    static void XMLCALL End(void* self, const char*) {
        Guarded<PartRead>(self, [](PartRead& p) {
            // Pops only for an element that was read, matching the push in Start.
            if (p.markup_.Close()) p.path_.pop_back();
        });
    }

    // A reference to the caller's function, which outlives the reader because ReadXlsxPart makes
    // and runs it in one expression.
    const XlsxElement& element_;
    std::vector<std::string> path_;
};

}  // namespace

bool ReadXlsxPart(QByteArrayView part, const XlsxElement& element) {
    return PartRead(element).Run(part);
}

// Expat lists names and values in turn and ends with a null name, hence the steps of two.
const char* XlsxAttribute(const char** attributes, std::string_view name) {
    for (; *attributes; attributes += 2)
        if (name == attributes[0]) return attributes[1];
    return nullptr;
}

}  // namespace users
