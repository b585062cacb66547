/*
 * Turns a relationships part into a list of ids, types and package paths, and builds or compares
 * the names involved. ReadXlsxRelationships runs an expat parse whose start handler checks each
 * Relationship as it opens and hands an internal target to ResolveXlsxTarget, which walks it step
 * by step from the source's folder. The first failure stops the parse and the caller's list is
 * then emptied, so a caller gets the whole part or nothing. The other functions keep no state
 * between calls.
 */
#include "users/xlsx_relationships.h"

#include <expat.h>

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "users/xlsx_markup.h"

namespace users {

namespace {

// The namespace of a part's r:id attributes, and the start of the office document's own
// relationship types, each in its ordinary and its Strict form.
constexpr std::string_view kIdNamespaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships"};
constexpr std::string_view kTypePrefixes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/"};

// One step of a target, percent-decoded; false for what no part name holds.
bool DecodedStep(std::string_view step, QByteArray& decoded) {
    // Decoding runs once, so "%252F" becomes the literal text "%2F" and not a slash.
    decoded = QByteArray::fromPercentEncoding(QByteArray(step.data(), qsizetype(step.size())));
    // The caller handles a plain "." or ".." before decoding, so a dot step found here was
    // encoded, as in "%2e%2e", and is refused instead of climbing a folder.
    if (decoded.isEmpty() || decoded == "." || decoded == "..") return false;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be refused as control characters.
    for (const char c : decoded)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Joins namespace and local name in the form the start handler receives, so one comparison in
// OnStart checks both.
std::string Qualified(std::string_view local) {
    std::string name(kPackageRelationshipsNamespace);
    name += kXlsxNamespaceSeparator;
    name += local;
    return name;
}

class RelationshipsParse : public XlsxParser {
  public:
    RelationshipsParse(const QString& source, std::vector<XlsxRelationship>& relationships)
        : XlsxParser(nullptr, &RelationshipsParse::Start, &RelationshipsParse::End),
          source_(source),
          relationships_(relationships) {}

    bool Run(QByteArrayView bytes, QString& error) {
        const bool parsed = Parse(bytes, true);
        // Fail stops expat, which makes the parse itself end with a mere abort code, so the
        // specific message has to be looked at first.
        if (!error_.isEmpty()) {
            error = error_;
            return false;
        }
        if (!parsed) {
            error = QStringLiteral("is not well formed: ") +
                    QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)));
            return false;
        }
        return true;
    }

  private:
    static void XMLCALL Start(void* self, const char* name, const char** attributes) {
        Guarded<RelationshipsParse>(self,
                                    [&](RelationshipsParse& p) { p.OnStart(name, attributes); });
    }
    static void XMLCALL End(void* self, const char*) {
        Guarded<RelationshipsParse>(self, [](RelationshipsParse& p) { --p.level_; });
    }

    void Fail(const QString& error) {
        error_ = error;
        XML_StopParser(parser_, XML_FALSE);
    }

    void OnStart(const char* name, const char** attributes) {
        static const std::string kRoot = Qualified("Relationships");
        static const std::string kRelationship = Qualified("Relationship");
        // The depth before this element: 0 for the root, 1 for its children. End takes the
        // increment back for ignored elements too, so the depth stays right.
        const int level = level_++;
        if (level == 0) {
            if (name != kRoot) Fail(QStringLiteral("is not a relationships part"));
            return;
        }
        // Anything else, or deeper, is not a relationship of the part.
        if (level != 1 || name != kRelationship) return;
        const char *id = nullptr, *type = nullptr, *target = nullptr, *mode = nullptr;
        for (; *attributes; attributes += 2) {
            const std::string_view a = attributes[0];
            if (a == "Id")
                id = attributes[1];
            else if (a == "Type")
                type = attributes[1];
            else if (a == "Target")
                target = attributes[1];
            else if (a == "TargetMode")
                mode = attributes[1];
        }
        if (!id || !*id) return Fail(QStringLiteral("has a relationship without an Id"));
        const QString named =
            QStringLiteral("relationship \"%1\" ").arg(QString::fromUtf8(id).left(64));
        if (!ids_.insert(id).second) return Fail(QStringLiteral("repeats the ") + named);
        if (!type || !*type) return Fail(QStringLiteral("has a ") + named + "without a Type");
        if (!target) return Fail(QStringLiteral("has a ") + named + "without a Target");
        // A missing TargetMode counts as internal, so its target must resolve.
        const bool external = mode && std::strcmp(mode, "External") == 0;
        if (mode && !external && std::strcmp(mode, "Internal") != 0)
            return Fail(QStringLiteral("has a ") + named + "of an unknown TargetMode");
        XlsxRelationship r{id, type, {}};
        // An external target only has to be present; it is not resolved, and its part stays empty.
        if (!external && !ResolveXlsxTarget(source_, target, r.part))
            return Fail(QStringLiteral("has a ") + named + "that leads outside the package");
        relationships_.push_back(std::move(r));
    }

    const QString& source_;
    std::vector<XlsxRelationship>& relationships_;
    std::unordered_set<std::string> ids_;
    int level_ = 0;
    QString error_;
};

}  // namespace

bool SameXlsxName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Folds only A to Z, whatever the locale; the bytes of other letters must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

QString XlsxRelationshipsPart(const QString& part) {
    // Without a slash this is -1, so left(0) is empty and mid(0) is the whole name: "" gives
    // "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

bool ResolveXlsxTarget(const QString& source, std::string_view target, QString& part) {
    part.clear();
    if (target.empty() || target.starts_with("//") ||
        target.find_first_of("?#") != std::string_view::npos)
        return false;
    // A scheme: a colon before the first "/".
    if (const size_t colon = target.find(':');
        colon != std::string_view::npos && colon < target.find('/'))
        return false;
    // The path so far, used as a stack. For the source "xl/worksheets/sheet1.xml" and the target
    // "../media/a%20b.png" it starts as xl, worksheets; ".." pops worksheets, then media and "a
    // b.png" are pushed, giving "xl/media/a b.png".
    std::vector<QByteArray> steps;
    if (!target.starts_with('/')) {
        const QByteArray folder = source.left(source.lastIndexOf(u'/') + 1).toUtf8();
        for (const QByteArray& s : folder.split('/'))
            if (!s.isEmpty()) steps.push_back(s);
    } else {
        target.remove_prefix(1);
    }
    for (size_t at = 0;;) {
        // The last step has no slash after it, so find gives npos and min turns that into the end.
        // After a trailing slash the step is empty, which DecodedStep refuses.
        const size_t end = std::min(target.find('/', at), target.size());
        const std::string_view step = target.substr(at, end - at);
        if (step == "..") {
            if (steps.empty()) return false;
            steps.pop_back();
        } else if (step != ".") {
            QByteArray decoded;
            if (!DecodedStep(step, decoded)) return false;
            steps.push_back(std::move(decoded));
        }
        if (end == target.size()) break;
        at = end + 1;
    }
    // A target that ends in a folder ("." or "..") names no part.
    if (steps.empty() || target.ends_with("/.") || target.ends_with("/..") || target == "." ||
        target == "..")
        return false;
    QByteArray joined;
    for (const QByteArray& s : steps) {
        if (!joined.isEmpty()) joined += '/';
        joined += s;
    }
    part = QString::fromUtf8(joined);
    return true;
}

bool ReadXlsxRelationships(QByteArrayView bytes, const QString& source,
                           std::vector<XlsxRelationship>& relationships, QString& error) {
    relationships.clear();
    if (RelationshipsParse(source, relationships).Run(bytes, error)) return true;
    relationships.clear();
    return false;
}

bool IsXlsxRelationshipType(std::string_view type, std::string_view kind) {
    // The sizes are compared first, as substr would throw for a type shorter than the prefix.
    for (const std::string_view prefix : kTypePrefixes)
        if (type.size() == prefix.size() + kind.size() &&
            SameXlsxName(type.substr(0, prefix.size()), prefix) &&
            SameXlsxName(type.substr(prefix.size()), kind))
            return true;
    return false;
}

const char* XlsxRelationshipId(const char** attributes, bool& twice) {
    const char* id = nullptr;
    twice = false;
    for (const std::string_view space : kIdNamespaces) {
        std::string name(space);
        name += kXlsxNamespaceSeparator;
        name += "id";
        if (const char* found = XlsxAttribute(attributes, name)) {
            // With one match id is still null here, so twice stays false. With both, the second
            // match sets it, and the Strict attribute's value is the one returned.
            twice = id != nullptr;
            id = found;
        }
    }
    return id;
}

}  // namespace users
