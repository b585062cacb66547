// The relationships of an .xlsx package read from a relationships part of any shape, and targets
// of any shape resolved: whatever is read names only parts inside the package, each Id once. The
// input's first byte picks the part whose relationships they are; the rest is the part, and
// also a target.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "users/xlsx_relationships.h"

namespace {

// A part name from the package root: steps that are neither empty, "." nor "..", and hold no
// "\" or control character.
bool InsidePackage(const QString& part) {
    if (part.isEmpty()) return false;
    for (const QString& step : part.split(u'/')) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
        for (const QChar c : step)
            if (c == u'\\' || c.unicode() < 0x20) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const QString kSources[] = {QString(), QStringLiteral("xl/workbook.xml"),
                                       QStringLiteral("a/b/c.xml")};
    const QString& source = kSources[data[0] % 3];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    QString part;
    if (users::ResolveXlsxTarget(source, rest, part) && !InsidePackage(part)) __builtin_trap();

    std::vector<users::XlsxRelationship> rels;
    QString error;
    try {
        if (!users::ReadXlsxRelationships(QByteArrayView(rest.data(), rest.size()), source, rels,
                                          error)) {
            if (error.isEmpty() || !rels.empty()) __builtin_trap();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::set<std::string> ids;
    for (const users::XlsxRelationship& r : rels) {
        if (r.id.empty() || r.type.empty() || !ids.insert(r.id).second) __builtin_trap();
        if (!r.part.isEmpty() && !InsidePackage(r.part)) __builtin_trap();
    }
    return 0;
}
