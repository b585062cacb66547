#include "users/xlsx_shared_strings.h"

#include <expat.h>

#include <QString>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "users/xlsx_markup.h"

namespace users {

namespace {

class SharedParse {
  public:
    explicit SharedParse(QStringList& shared)
        : shared_(shared), parser_(XML_ParserCreateNS(nullptr, kXlsxNamespaceSeparator)) {
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &SharedParse::Start, &SharedParse::End);
        XML_SetCharacterDataHandler(parser_, &SharedParse::Text);
        XML_SetNamespaceDeclHandler(parser_, &SharedParse::Declare, &SharedParse::Undeclare);
    }
    ~SharedParse() { XML_ParserFree(parser_); }
    SharedParse(const SharedParse&) = delete;
    SharedParse& operator=(const SharedParse&) = delete;

    bool Run(QByteArrayView part) {
        bool parsed = true;
        for (qsizetype at = 0; parsed;) {
            const qsizetype n =
                std::min<qsizetype>(part.size() - at, std::numeric_limits<int>::max());
            const bool last = at + n == part.size();
            parsed =
                XML_Parse(parser_, part.data() + at, static_cast<int>(n), last) == XML_STATUS_OK &&
                !failed_;
            if (outOfMemory_ || XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY)
                throw std::bad_alloc();
            at += n;
            if (last) break;
        }
        return parsed;
    }

  private:
    // Runs a handler's work; no exception may cross expat's C frames.
    template <typename F>
    static void Guarded(void* self, F work) {
        auto* p = static_cast<SharedParse*>(self);
        try {
            work(*p);
        } catch (const std::bad_alloc&) {
            p->outOfMemory_ = true;
            XML_StopParser(p->parser_, XML_FALSE);
        }
    }
    static void XMLCALL Declare(void* self, const char* prefix, const char* uri) {
        Guarded(self, [&](SharedParse& p) { p.markup_.Declare(prefix, uri); });
    }
    static void XMLCALL Undeclare(void* self, const char*) {
        auto* p = static_cast<SharedParse*>(self);
        if (!p->outOfMemory_) p->markup_.Undeclare();  // a failed parse is dropped whole
    }
    static void XMLCALL Start(void* self, const char* qualified, const char** attributes) {
        Guarded(self, [&](SharedParse& p) { p.OnStart(qualified, attributes); });
    }
    static void XMLCALL End(void* self, const char*) {
        Guarded(self, [](SharedParse& p) { p.OnEnd(); });
    }
    static void XMLCALL Text(void* self, const char* text, int length) {
        auto* p = static_cast<SharedParse*>(self);
        if (!p->inText_ || !p->markup_.TextRead()) return;
        Guarded(self, [&](SharedParse& q) { q.text_.append(text, static_cast<size_t>(length)); });
    }

    // sst/si, and in it t or r/t: level 0 to 3 of the elements read.
    void OnStart(const char* qualified, const char** attributes) {
        const char* name = markup_.Open(qualified, attributes);
        if (!name) return;
        const int level = level_++;
        if (inText_) {  // a text holds no element
            failed_ = true;
            XML_StopParser(parser_, XML_FALSE);
            return;
        }
        if (level != onPath_) return;
        const bool on =
            (level == 0 && std::strcmp(name, "sst") == 0) ||
            (level == 1 && std::strcmp(name, "si") == 0) ||
            (level == 2 && (std::strcmp(name, "t") == 0 || std::strcmp(name, "r") == 0)) ||
            (level == 3 && run_ && std::strcmp(name, "t") == 0);
        if (!on) return;
        onPath_ = level + 1;
        if (level == 1) text_.clear();
        if (level == 2) run_ = name[0] == 'r';
        inText_ = name[0] == 't';
    }
    void OnEnd() {
        if (!markup_.Close()) return;
        --level_;
        if (level_ >= onPath_) return;
        onPath_ = level_;
        inText_ = false;
        if (level_ == 2) run_ = false;
        if (level_ == 1)
            shared_ << QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
    }

    QStringList& shared_;
    XML_Parser parser_;
    XlsxMarkup markup_;
    int level_ = 0, onPath_ = 0;
    bool run_ = false;     // the <r> on the path is open
    bool inText_ = false;  // in a <t> on the path
    std::string text_;     // of the <si> open
    bool failed_ = false;
    bool outOfMemory_ = false;
};

}  // namespace

bool ParseXlsxSharedStrings(QByteArrayView part, QStringList& shared) {
    shared.clear();
    if (SharedParse(shared).Run(part)) return true;
    shared.clear();
    return false;
}

}  // namespace users
