/*
 * Collects the text of a workbook's shared strings, one list entry for each si read, in order. The
 * start handler follows the path from sst to si to t, directly or through an r, the text handler
 * gathers what stands in such a t, and the end of the si appends the result. Runs are joined, so
 * two that hold "ab" and "c" give "abc". On failure the list is left empty.
 */
#include "users/xlsx_shared_strings.h"

#include <expat.h>

#include <QString>
#include <cstring>
#include <string>

#include "users/xlsx_markup.h"

namespace users {

namespace {

class SharedParse : public XlsxParser {
  public:
    explicit SharedParse(QStringList& shared)
        : XlsxParser(nullptr, &SharedParse::Start, &SharedParse::End, &SharedParse::Text),
          shared_(shared) {}

    bool Run(QByteArrayView part) { return Parse(part, true); }

  private:
    static void XMLCALL Start(void* self, const char* qualified, const char** attributes) {
        Guarded<SharedParse>(self, [&](SharedParse& p) { p.OnStart(qualified, attributes); });
    }
    static void XMLCALL End(void* self, const char*) {
        Guarded<SharedParse>(self, [](SharedParse& p) { p.OnEnd(); });
    }
    static void XMLCALL Text(void* self, const char* text, int length) {
        Guarded<SharedParse>(self, [&](SharedParse& p) {
            // Appended, not assigned, as expat may deliver one text in several calls.
            if (p.inText_ && p.markup_.TextRead())
                p.text_.append(text, static_cast<size_t>(length));
        });
    }

    // sst/si, and in it t or r/t: level 0 to 3 of the elements read.
    void OnStart(const char* qualified, const char** attributes) {
        const char* name = markup_.Open(qualified, attributes);
        if (!name) return;
        const int level = level_++;
        if (inText_) {  // a text holds no element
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
        // The names sst, si and r start otherwise, so only a t on the path turns this on.
        inText_ = name[0] == 't';
    }
    void OnEnd() {
        if (!markup_.Close()) return;
        --level_;
        if (level_ >= onPath_) return;
        onPath_ = level_;
        inText_ = false;
        if (level_ == 2) run_ = false;
        // An si without text still adds an empty string, as cells refer to these strings by
        // position.
        if (level_ == 1)
            shared_ << QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
    }

    QStringList& shared_;
    // level_ counts the open elements that markup_ gave a name, onPath_ those of them on the path
    // from the root. An element can join the path only while the two are equal, so a t inside some
    // other child of si is passed over.
    int level_ = 0, onPath_ = 0;
    bool run_ = false;     // the <r> on the path is open
    bool inText_ = false;  // in a <t> on the path
    std::string text_;     // of the <si> open
};

}  // namespace

bool ParseXlsxSharedStrings(QByteArrayView part, QStringList& shared) {
    shared.clear();
    if (SharedParse(shared).Run(part)) return true;
    shared.clear();
    return false;
}

}  // namespace users
