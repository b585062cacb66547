// The relationships of an .xlsx package (Open Packaging Conventions): how a part names the parts
// it uses. A relationships part is read strictly, as only its Relationship elements say what a
// spreadsheet program opens; a target is resolved against the folder of the part that names it
// and never leaves the package.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace users {

constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

struct XlsxRelationship {
    std::string id;
    std::string type;
    // The target part from the package root, without a leading "/" ("xl/worksheets/sheet1.xml");
    // empty for a target outside the package that the relationship says is external.
    QString part;
};

// The name of the relationships part of `part`: "xl/_rels/workbook.xml.rels" for
// "xl/workbook.xml", "_rels/.rels" for the package itself ("").
QString XlsxRelationshipsPart(const QString& part);

// The part that `target` names from the part `source` ("" for the package): a relative target
// from the folder of `source`, one that starts with "/" from the package root, "." and ".."
// steps resolved and each step's percent-encoding decoded. False for a target that leaves the
// package (a ".." above its root, a scheme, a network path) or names no part (an empty step, a
// query or fragment, an encoded "/", "\", "." or control character).
bool ResolveXlsxTarget(const QString& source, std::string_view target, QString& part);

// The relationships of the relationships part `bytes` of the part `source`: each Relationship
// element of the package-relationships namespace under the part's Relationships root, in
// order. False with `error` set when the part is not well formed, its root is no Relationships,
// or a Relationship has no Id, Type or Target, repeats an Id, has a TargetMode other than
// "Internal" or "External", or has an internal target that ResolveXlsxTarget refuses. Throws
// std::bad_alloc when memory runs out.
bool ReadXlsxRelationships(QByteArrayView bytes, const QString& source,
                           std::vector<XlsxRelationship>& relationships, QString& error);

// Part names and relationship types compare as case-insensitive ASCII.
bool SameXlsxName(std::string_view a, std::string_view b);

// Whether `type` is the office-document relationship type `kind` ("officeDocument",
// "worksheet", "sharedStrings", "styles"), in its ordinary or its Strict form.
bool IsXlsxRelationshipType(std::string_view type, std::string_view kind);

// The relationship Id that an element's r:id attribute names (among expat's `attributes`), in
// the ordinary or the Strict relationships namespace: null when it has none; `twice` set when
// it has both.
const char* XlsxRelationshipId(const char** attributes, bool& twice);

}  // namespace users
