// Workbooks that show Alice, user 101, as a plain user, while cells, shared strings or parts that
// no spreadsheet program shows would make her a master with the login "mallory" and the password
// "letmein"; packages whose relationships a spreadsheet program refuses; clean controls beside
// them; and a user list saved as Strict Open XML. What each shows in row 4 is worked out by hand
// from the parts as a spreadsheet program reads them.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "testing/xlsx_workbook.h"

namespace crafted {

// Opens the worksheet element and leaves it open for Sheet to close. The main namespace is the
// default one, so elements without a prefix belong to it. The Ignorable list tells a reader to
// drop what it does not know under x14ac and z: x14ac is there for the row attribute that Row4
// writes, z stands for a namespace the reader does not know.
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
    "xmlns:z=\"urn:portora:newer\" mc:Ignorable=\"x14ac z\">";
// The shared strings' counterpart of kHead, also left open: each case that uses it writes the
// closing tag itself. It declares no x14ac, as no such attribute is used in these strings.
const QByteArray kSstHead =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:z=\"urn:portora:newer\" mc:Ignorable=\"z\">";

// Alice's cells, and the cells that would make her a master, as the main namespace writes them
// (K4 the class, L4 the login ID, M4 the password).
const QByteArray kAlice =
    "<c r=\"A4\"><v>101</v></c><c r=\"B4\" t=\"inlineStr\"><is><t>Alice</t></is></c>";
// The texts are inline, so these cells need no shared strings part and can be moved into any
// container. Each names row 4 in its own reference, so a reader that goes by local names alone
// would put them in Alice's row wherever they stand.
const QByteArray kMallory =
    "<c r=\"K4\"><v>1</v></c><c r=\"L4\" t=\"inlineStr\"><is><t>mallory</t></is></c>"
    "<c r=\"M4\" t=\"inlineStr\"><is><t>letmein</t></is></c>";

// `xml` with every element put in the namespace of `prefix`.
inline QByteArray Prefixed(QByteArray xml, const QByteArray& prefix) {
    // Closing tags are parked as byte 1 first; otherwise the second step would turn "</v>" into
    // "<z:/v>". For prefix z, "<v>1</v>" becomes "<v>1", byte 1, "v>", then the opening tag gets
    // its prefix, and at last the parked byte becomes "</z:". The input must therefore hold no
    // byte 1, no XML declaration and no element that already has a prefix. Attributes keep their
    // plain names.
    return xml.replace("</", "\x01")
        .replace("<", "<" + prefix + ":")
        .replace("\x01", "</" + prefix + ":");
}

// Alice's row through shared strings 0 to 3: B4 her name, K4 the class, L4 the login ID, M4 the
// password.
const QByteArray kSharedCells =
    "<c r=\"A4\"><v>101</v></c><c r=\"B4\" t=\"s\"><v>0</v></c><c r=\"K4\" t=\"s\"><v>1</v>"
    "</c><c r=\"L4\" t=\"s\"><v>2</v></c><c r=\"M4\" t=\"s\"><v>3</v></c>";

// Alice's row 4, columns 1 to 13, as shown: her user ID and name, and columns 11 to 13 (class,
// login ID, password) as given.
inline std::vector<const char*> AliceShown(const char* k = "", const char* l = "",
                                           const char* m = "") {
    // Entry n stands for column n + 1, so the three arguments land at entries 10 to 12, the
    // columns K, L and M. The vector keeps bare pointers: what is passed in must outlive it, as
    // string literals do.
    return {"101", "Alice", "", "", "", "", "", "", "", "", k, l, m};
}

// The x14ac attribute is well formed only under a root that declares the prefix, as kHead does. A
// case that writes its own root has to write its own row element too.
inline QByteArray Row4(const QByteArray& cells) {
    return "<row r=\"4\" spans=\"1:13\" x14ac:dyDescent=\"0.25\">" + cells + "</row>";
}
// Takes the content as it is, so a case can put in two sheetData elements, one of a foreign
// namespace, or an extension list after the rows.
inline QByteArray Sheet(const QByteArray& inside) {
    return kHead + inside + "</worksheet>";
}
// The sheetData has no prefix and takes the default namespace around it. Passed through Prefixed
// it becomes a foreign one, rows and cells included.
inline QByteArray Rows(const QByteArray& rows) {
    return "<sheetData>" + rows + "</sheetData>";
}

// One case: the sheet and shared strings to pack, and the row that a correct reading gives. The
// cases are written as plain lists of values, so the order of the fields matters.
struct Workbook {
    const char* name;
    // The whole worksheet part, root element included.
    QByteArray sheet;
    QByteArray shared;  // empty: none
    // Row 4, columns 1 to 13, as a spreadsheet program shows them.
    std::vector<const char*> row4;
    bool crafted;  // read cell by local name, it would make Alice a master
};

// The first ten cases hide something that a correct reader leaves out; the other six hold content
// it has to read. Both kinds are needed: a reader that dropped every choice, prefix or foreign
// element would pass many of the first and fail the others.
inline std::vector<Workbook> Workbooks() {
    const std::vector<const char*> alice = AliceShown();
    std::vector<const char*> alice_lee = alice;
    // Entry 2 is column C. "Lee" there shows that the right branch was read, since Alice's own
    // cells leave C4 empty.
    alice_lee[2] = "Lee";
    // Here the cells and everything inside them are in the foreign namespace; only their local
    // names match real cells.
    const QByteArray mallory_z = Prefixed(kMallory, "z");
    const QByteArray lee = "<c r=\"C4\" t=\"inlineStr\"><is><t>Lee</t></is></c>";
    // The same cell with another text, for branches that must not be taken. A wrong choice then
    // shows as "Wrong", which tells it apart from a branch that was not read at all.
    const QByteArray not_lee = "<c r=\"C4\" t=\"inlineStr\"><is><t>Wrong</t></is></c>";
    // As shown: K4 "mallory" is no master; read with the ignorable string, every index moves on
    // by one and K4 reads "1".
    const std::vector<const char*> shifted = AliceShown("mallory", "letmein", "pw");
    // K4, L4 and M4 point at strings 1 to 3. With the fallback taken the strings are Alice, 0,
    // alice, pw, and K4 reads "0". If the choice were counted as well they would be Alice, 1, 0,
    // alice, pw, and K4 would read "1".
    const std::vector<const char*> fallback = AliceShown("0", "alice", "pw");
    // A choice is taken only when every prefix in its Requires is known, so "x z" fails on z, and
    // without a fallback the block gives nothing. Prefixes count by the namespace they are bound
    // to, not by their spelling: "x" and "m" both stand for the main one here, even when declared
    // on the choice itself. In the last case the text of a rich run counts, giving "0", while the
    // phonetic text does not, so M4 is "pw" and not "pwp".
    return {
        // What no spreadsheet program shows.
        {"cells in the worksheet's extension list",
         Sheet(Rows(Row4(kAlice)) + "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\">" +
               kMallory + "</ext></extLst>"),
         {},
         alice,
         true},
        {"cells in a row's extension list",
         Sheet(Rows(Row4(kAlice + "<extLst><ext uri=\"{X}\">" + kMallory + "</ext></extLst>"))),
         {},
         alice,
         true},
        {"cells in a choice that needs a namespace the reader does not know",
         Sheet(Rows(Row4(kAlice + "<mc:AlternateContent><mc:Choice Requires=\"z\">" + kMallory +
                         "</mc:Choice><mc:Fallback/></mc:AlternateContent>"))),
         {},
         alice,
         true},
        {"cells in a choice that needs a known and an unknown namespace",
         Sheet(Rows(Row4(kAlice +
                         "<mc:AlternateContent xmlns:x=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\"><mc:Choice Requires=\"x z\">" +
                         kMallory + "</mc:Choice></mc:AlternateContent>"))),
         {},
         alice,
         true},
        {"rows of a sheetData in an ignorable namespace",
         Sheet(Rows(Row4(kAlice)) + Prefixed(Rows(Row4(kMallory)), "z")),
         {},
         alice,
         true},
        {"rows of a sheetData of another default namespace, before the sheet's own",
         Sheet("<sheetData xmlns=\"urn:portora:newer\">" + Row4(kMallory) + "</sheetData>" +
               Rows(Row4(kAlice))),
         {},
         alice,
         true},
        {"rows of a sheetData of another default namespace, after the sheet's own",
         Sheet(Rows(Row4(kAlice)) + "<sheetData xmlns=\"urn:portora:newer\">" + Row4(kMallory) +
               "</sheetData>"),
         {},
         alice,
         true},
        {"cells of another namespace in the sheet's own row",
         Sheet(Rows(Row4(kAlice + mallory_z))),
         {},
         alice,
         true},
        {"a shared string in an ignorable namespace", Sheet(Rows(Row4(kSharedCells))),
         kSstHead + "<si><t>Alice</t></si><z:si><t>1</t></z:si><si><t>mallory</t></si>"
                    "<si><t>letmein</t></si><si><t>pw</t></si></sst>",
         shifted, true},
        {"a shared string in a choice that needs an unknown namespace",
         Sheet(Rows(Row4(kSharedCells))),
         kSstHead +
             "<si><t>Alice</t></si><mc:AlternateContent><mc:Choice Requires=\"z\"><si><t>1</t>"
             "</si></mc:Choice><mc:Fallback><si><t>0</t></si></mc:Fallback>"
             "</mc:AlternateContent><si><t>alice</t></si><si><t>pw</t></si></sst>",
         fallback, true},
        // Clean controls: what a spreadsheet program does show is read.
        {"a choice that needs the main namespace is taken",
         Sheet(Rows(Row4(kAlice +
                         "<mc:AlternateContent xmlns:x=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\"><mc:Choice Requires=\"x\">" +
                         lee + "</mc:Choice><mc:Fallback>" + not_lee +
                         "</mc:Fallback></mc:AlternateContent>"))),
         {},
         alice_lee,
         false},
        {"an unknown choice gives its fallback",
         Sheet(Rows(Row4(kAlice + "<mc:AlternateContent><mc:Choice Requires=\"z\">" + not_lee +
                         "</mc:Choice><mc:Fallback>" + lee +
                         "</mc:Fallback></mc:AlternateContent>"))),
         {},
         alice_lee,
         false},
        {"the first choice the reader knows is taken",
         Sheet(Rows(Row4(kAlice + "<mc:AlternateContent><mc:Choice Requires=\"z\">" + not_lee +
                         "</mc:Choice><mc:Choice xmlns:m=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\" Requires=\"m\">" +
                         lee + "</mc:Choice><mc:Fallback>" + not_lee +
                         "</mc:Fallback></mc:AlternateContent>"))),
         {},
         alice_lee,
         false},
        {"rows in a chosen fallback",
         Sheet(Rows("<mc:AlternateContent><mc:Choice Requires=\"z\">" + Row4(kMallory) +
                    "</mc:Choice><mc:Fallback>" + Row4(kAlice + lee) +
                    "</mc:Fallback></mc:AlternateContent>")),
         {},
         alice_lee,
         false},
        {"the main namespace through a prefix, and ignorable elements beside the cells",
         "<m:worksheet xmlns:m=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:z=\"urn:portora:newer\"><z:extra/>" +
             Prefixed(Rows("<row r=\"4\">" + kAlice + lee + "</row>"), "m")
                 .replace("<m:c r=\"C4\"", "<z:note/><m:c r=\"C4\"") +
             "</m:worksheet>",
         {},
         alice_lee,
         false},
        {"shared strings of the main namespace", Sheet(Rows(Row4(kSharedCells))),
         "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<x:si><x:t>Alice</x:t></x:si><x:si><x:r><x:t>0</x:t></x:r></x:si>"
         "<x:si><x:t>alice</x:t></x:si><x:si><x:t>pw</x:t><x:rPh><x:t>p</x:t></x:rPh></x:si>"
         "</x:sst>",
         fallback, false},
    };
}

// A package: Alice's clean one-sheet workbook with parts changed (a part of null bytes removed).
struct Package {
    // Says what sets the package apart from the clean workbook.
    const char* name;
    // Pairs of part name and content, applied after the decoy sheet has been added, so a case can
    // replace that sheet as well.
    managertest::XlsxParts changes;
    // Row 4, columns 1 to 13, as a spreadsheet program shows them; empty when it refuses the
    // package, with `why` in the reader's error.
    std::vector<const char*> row4;
    // A piece of the expected error text. It stays empty for a package that opens.
    const char* why = "";
};

// The element has no prefix, so it belongs to whatever default namespace its parent declares; one
// case uses this to put it in a foreign one. The target counts from the folder of the part that
// owns the relationships: "worksheets/sheet1.xml" means xl/worksheets/sheet1.xml for the workbook,
// while the package's own targets start at the root. Text in `more` goes in unchanged and has to
// begin with a space.
inline QByteArray Relationship(const QByteArray& id, const QByteArray& kind,
                               const QByteArray& target, const QByteArray& more = {}) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + kind +
           "\" Target=\"" + target + "\"" + more + "/>";
}
// Serves both the package's relationships and the workbook's, as the two kinds of part share one
// format. An empty argument would give a valid part without relationships.
inline QByteArray Relationships(const QByteArray& inside) {
    return "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           inside + "</Relationships>";
}
// A workbook part that lists one sheet, named by the relationship `id`.
inline QByteArray WorkbookListing(const QByteArray& id) {
    // Only r:id leads to the sheet's part. The sheet's name and sheetId play no role in finding
    // it, so a case can move the sheet by changing the relationships alone.
    return "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheets><sheet name=\"Users\" sheetId=\"1\" r:id=\"" +
           id + "\"/></sheets></workbook>";
}
// Cells refer to these strings by position, counted from 0 in the order given. No other namespace
// is declared, so the texts must not use a prefix.
inline QByteArray SharedStrings(const QByteArray& texts) {
    return "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + texts +
           "</sst>";
}

// The packages: parts found through the relationships, where decoys under the usual names (or a
// loose reading of the relationships) would make Alice a master; relationships a spreadsheet
// program refuses; and valid packages whose parts are named otherwise.
inline std::vector<Package> Packages() {
    // The relationships of a part lie in a _rels folder beside it, under the part's own name with
    // .rels added. That is why xl/book.xml needs xl/_rels/book.xml.rels and cannot use this one.
    const QString workbook_rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    const QString sheet1 = QStringLiteral("xl/worksheets/sheet1.xml");
    // Everything in this sheet is in the main namespace and plainly visible, so whoever opens it
    // reads a master. In these cases the question is which part gets opened, not how its cells are
    // read.
    const QByteArray mallory = Sheet(Rows(Row4(kAlice + kMallory)));
    const QByteArray sheet_rel = Relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    // Has the same Id as sheet_rel on purpose: with both in one part, the Id "rId1" is ambiguous.
    const QByteArray to_mallory = Relationship("rId1", "worksheet", "worksheets/mallory.xml");
    // Differs from the decoy in string 1, the class that K4 points at: "0" here, "1" there. The
    // login and password differ too, so the row shows which of the two parts was read.
    const QByteArray clean_strings = SharedStrings(
        "<si><t>Alice</t></si><si><t>0</t></si><si><t>alice</t></si><si><t>pw</t></si>");
    const QByteArray mallory_strings = SharedStrings(
        "<si><t>Alice</t></si><si><t>1</t></si><si><t>mallory</t></si><si><t>letmein</t></si>");
    // Style 1 a date in the styles named, a plain number in the decoy: K4's 1 shows as a date.
    const QByteArray styled = Sheet(Rows(
        Row4(kAlice + "<c r=\"K4\" s=\"1\"><v>1</v></c><c r=\"L4\" t=\"inlineStr\"><is><t>alice</t>"
                      "</is></c><c r=\"M4\" t=\"inlineStr\"><is><t>pw</t></is></c>")));
    // Writes two cell formats: position 0 is the general one, position 1 the one asked for. K4 has
    // s="1" and so takes the second. With "14", a built-in date format, its value 1 shows as a
    // date; with "0" it stays the number 1, which would pass for a master's class.
    const auto styles = [](const char* format) {
        return "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"" +
               QByteArray(format) + "\"/></cellXfs></styleSheet>";
    };
    const std::vector<const char*> alice = AliceShown();
    const std::vector<const char*> shared = AliceShown("0", "alice", "pw");
    // Day 1 of the workbook's date count is 1 January 1900, hence the text in column K.
    const std::vector<const char*> dated = AliceShown("1900-01-01", "alice", "pw");
    // An empty row marks a package that has to be refused; `why` then says with which error.
    const std::vector<const char*> refused;
    // The book's own workbook part, with a decoy under the usual name that leads to the master.
    const managertest::XlsxParts book = {
        {QStringLiteral("xl/book.xml"), WorkbookListing("rId1")},
        {QStringLiteral("xl/_rels/book.xml.rels"), Relationships(sheet_rel)},
        {workbook_rels, Relationships(to_mallory)}};
    // Works on its own copy of the first list, so `book` can be used for several cases. The second
    // list goes behind the first, and equal names are not merged.
    const auto with = [](managertest::XlsxParts a, const managertest::XlsxParts& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The first seven cases open and must show Alice as she is, whatever the decoys say; the next
    // eleven are refused; the last three open although their parts have other names or paths.
    // Several refused cases put the master into sheet1.xml itself, so a reader that fell back on
    // the usual name would show her. Paths are resolved step by step: from xl/,
    // "../xl/./strings.xml" ends at xl/strings.xml, while "../../xl" climbs past the root and is
    // refused.
    return {
        {"a part that nothing names", {}, alice},
        {"the workbook part the package names, beside a decoy under the usual name",
         with(book, {{QStringLiteral("_rels/.rels"),
                      Relationships(Relationship("rId1", "officeDocument", "xl/book.xml"))}}),
         alice},
        {"the shared strings the workbook names, beside a decoy under the usual name",
         {{sheet1, Sheet(Rows(Row4(kSharedCells)))},
          {workbook_rels,
           Relationships(sheet_rel + Relationship("rId2", "sharedStrings", "strings.xml"))},
          {QStringLiteral("xl/strings.xml"), clean_strings},
          {QStringLiteral("xl/sharedStrings.xml"), mallory_strings}},
         shared},
        {"the styles the workbook names, beside a decoy under the usual name",
         {{sheet1, styled},
          {workbook_rels, Relationships(sheet_rel + Relationship("rId3", "styles", "st.xml"))},
          {QStringLiteral("xl/st.xml"), styles("14")},
          {QStringLiteral("xl/styles.xml"), styles("0")}},
         dated},
        {"a chart sheet before the first worksheet",
         {{QStringLiteral("xl/workbook.xml"),
           WorkbookListing("rId2").replace(
               "</sheets>", "<sheet name=\"Users\" sheetId=\"2\" r:id=\"rId1\"/></sheets>")},
          {workbook_rels,
           Relationships(sheet_rel + Relationship("rId2", "chartsheet", "chartsheets/sheet1.xml"))},
          {QStringLiteral("xl/chartsheets/sheet1.xml"), mallory}},
         alice},
        {"a relationship of another namespace",
         {{workbook_rels,
           Relationships(sheet_rel +
                         "<z:Relationship xmlns:z=\"urn:portora:newer\" Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/worksheet\" Target=\"worksheets/mallory.xml\"/>")}},
         alice},
        {"a relationship inside an element of another namespace",
         {{workbook_rels, Relationships(sheet_rel + "<z:ext xmlns:z=\"urn:portora:newer\">" +
                                        to_mallory + "</z:ext>")}},
         alice},
        {"a repeated Id",
         {{workbook_rels, Relationships(sheet_rel + to_mallory)}},
         refused,
         "repeats the relationship \"rId1\""},
        {"a relationship without an Id",
         {{workbook_rels,
           Relationships(sheet_rel +
                         "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/"
                         "2006/relationships/worksheet\" Target=\"worksheets/mallory.xml\"/>")}},
         refused,
         "has a relationship without an Id"},
        {"a sheet whose relationship the workbook does not have",
         {{sheet1, mallory}, {QStringLiteral("xl/workbook.xml"), WorkbookListing("rId9")}},
         refused,
         "names a relationship \"rId9\" it does not have"},
        {"the workbook's relationships part missing",
         {{sheet1, mallory}, {workbook_rels, QByteArray()}},
         refused,
         "xl/_rels/workbook.xml.rels is missing"},
        {"the workbook's relationships part not well formed",
         {{sheet1, mallory},
          {workbook_rels,
           Relationships("<Relationship Id=rId1 Target=\"worksheets/sheet1.xml\"/>")}},
         refused,
         "xl/_rels/workbook.xml.rels is not well formed"},
        {"a relationships part of another namespace",
         {{workbook_rels,
           "<Relationships xmlns=\"urn:portora:newer\">" + to_mallory + "</Relationships>"}},
         refused,
         "xl/_rels/workbook.xml.rels is not a relationships part"},
        {"a target above the package root",
         {{workbook_rels,
           Relationships(Relationship("rId1", "worksheet", "../../xl/worksheets/mallory.xml"))}},
         refused,
         "leads outside the package"},
        {"an external target",
         {{workbook_rels, Relationships(Relationship("rId1", "worksheet", "worksheets/mallory.xml",
                                                     " TargetMode=\"External\""))}},
         refused,
         "the first worksheet lies outside the package"},
        {"the package's relationships missing",
         {{sheet1, mallory}, {QStringLiteral("_rels/.rels"), QByteArray()}},
         refused,
         "_rels/.rels is missing"},
        {"two office documents",
         with(book, {{QStringLiteral("_rels/.rels"),
                      Relationships(Relationship("rId1", "officeDocument", "xl/workbook.xml") +
                                    Relationship("rId2", "officeDocument", "xl/book.xml"))}}),
         refused, "more than one officeDocument part"},
        {"two parts whose names differ only in case",
         {{QStringLiteral("xl/worksheets/SHEET1.xml"), mallory}},
         refused,
         "holds xl/worksheets/sheet1.xml more than once"},
        // Valid packages whose parts a spreadsheet program finds wherever they are named.
        {"the workbook part as xl/book.xml",
         {{QStringLiteral("xl/workbook.xml"), QByteArray()},
          {workbook_rels, QByteArray()},
          {QStringLiteral("xl/book.xml"), WorkbookListing("rId1")},
          {QStringLiteral("xl/_rels/book.xml.rels"), Relationships(sheet_rel)},
          {QStringLiteral("_rels/.rels"),
           Relationships(Relationship("rId1", "officeDocument", "xl/book.xml"))}},
         alice},
        {"the shared strings as xl/strings.xml",
         {{sheet1, Sheet(Rows(Row4(kSharedCells)))},
          {workbook_rels,
           Relationships(sheet_rel + Relationship("rId2", "sharedStrings", "strings.xml"))},
          {QStringLiteral("xl/strings.xml"), clean_strings}},
         shared},
        {"targets from the root and through \"..\"",
         {{sheet1, Sheet(Rows(Row4(kSharedCells)))},
          {workbook_rels,
           Relationships(Relationship("rId1", "worksheet", "/xl/worksheets/sheet1.xml") +
                         Relationship("rId2", "sharedStrings", "../xl/./strings.xml"))},
          {QStringLiteral("xl/strings.xml"), clean_strings}},
         shared},
    };
}

// A user list saved as Strict Open XML: every part in the Strict namespaces, as a spreadsheet
// program writes them. Rows 4 and 5 show, by hand:
//   12 | Ann | | Lee | | | | | | | 1 | ann | pw1
//   42 | Bo | 2024-03-01 (45352 in a date style) | | 1 | | 98765
constexpr const char* kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
// Serves as the namespace of r:id and, with a kind such as "/worksheet" added, as the start of the
// relationship types. Ordinary searches for this exact text, so StrictUsers must build both uses
// from it.
constexpr const char* kStrictRelationships =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
// Gives a complete set of parts, content types included, instead of changes to the clean workbook.
inline managertest::XlsxParts StrictUsers() {
    const QByteArray main = kStrictMain, rel = kStrictRelationships;
    // The namespace of relationships parts is the same in Strict and ordinary files, so it is
    // written out here and Ordinary leaves it alone.
    const QByteArray package =
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    // Strings 0 to 4 are the title, Ann, Lee, ann and Bo, so B4 with 1 reads "Ann" and L4 with 3
    // reads "ann". Empty cells are left out, and the column comes from the cell's reference: D4 is
    // the third cell written but belongs to column 4. Rows 2 and 3 are absent in the same way. C5
    // has s="1", the second cell format, which is a date, so 45352 shows as 2024-03-01.
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"), "<Relationships " + package +
                                            "><Relationship Id=\"rId1\" "
                                            "Type=\"" +
                                            rel +
                                            "/officeDocument\" "
                                            "Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\" conformance=\"strict\"><workbookPr/><sheets><sheet name=\"Users\" "
             "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships " + package + "><Relationship Id=\"rId1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
             "Type=\"" +
             rel +
             "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" "
             "Type=\"" +
             rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/styles.xml"),
         "<styleSheet xmlns=\"" + main +
             "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
             "</styleSheet>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         "<sst xmlns=\"" + main +
             "\" count=\"5\" uniqueCount=\"5\"><si><t>User workbook</t></si><si><t>Ann</t></si>"
             "<si><t>Lee</t></si><si><t>ann</t></si><si><t>Bo</t></si></sst>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
             "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
             "mc:Ignorable=\"x14ac\"><dimension ref=\"A1:M5\"/><sheetData>"
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
             "<row r=\"4\" spans=\"1:13\" x14ac:dyDescent=\"0.25\"><c r=\"A4\"><v>12</v></c>"
             "<c r=\"B4\" t=\"s\"><v>1</v></c><c r=\"D4\" t=\"s\"><v>2</v></c>"
             "<c r=\"K4\"><v>1</v></c><c r=\"L4\" t=\"s\"><v>3</v></c>"
             "<c r=\"M4\" t=\"inlineStr\"><is><t>pw1</t></is></c></row>"
             "<row r=\"5\" spans=\"1:13\" x14ac:dyDescent=\"0.25\"><c r=\"A5\"><v>42</v></c>"
             "<c r=\"B5\" t=\"s\"><v>4</v></c><c r=\"C5\" s=\"1\"><v>45352</v></c>"
             "<c r=\"E5\"><v>1</v></c><c r=\"G5\"><v>98765</v></c></row>"
             "</sheetData></worksheet>"},
    };
}

// The package's parts: the clean workbook, with Alice as its sheet and a sheet that makes her a
// master as xl/worksheets/mallory.xml, that nothing names, changed by the package's changes.
inline managertest::XlsxParts Parts(const Package& p) {
    // The inner call adds the decoy sheet to the clean workbook, the outer one applies the case's
    // changes. In this order a case has the last word on every part. With no changes at all the
    // decoy is still in the package, and the row must come out as Alice's.
    return managertest::ChangedParts(
        managertest::ChangedParts(
            managertest::XlsxWorkbookParts(Sheet(Rows(Row4(kAlice)))),
            {{QStringLiteral("xl/worksheets/mallory.xml"), Sheet(Rows(Row4(kAlice + kMallory)))}}),
        p.changes);
}

// The same parts in the ordinary namespaces.
inline managertest::XlsxParts Ordinary(managertest::XlsxParts parts) {
    // Changes the contents in place, on this function's own copy of the list. Neither text
    // contains the other, so the order of the two replacements does not matter. A type such as the
    // one ending in "/worksheet" keeps its ending, since only the part before it is replaced.
    for (auto& part : parts)
        part.second
            .replace(kStrictMain, "http://schemas.openxmlformats.org/spreadsheetml/2006/main")
            .replace(kStrictRelationships,
                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    // The cells are untouched, so both forms of the list have to read the same.
    return parts;
}

}  // namespace crafted
