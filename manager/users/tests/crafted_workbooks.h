// Workbooks that show Alice, user 101, as a plain user, while cells or shared strings that no
// spreadsheet program shows would make her a master with the login "mallory" and the password
// "letmein"; and clean controls beside them. What each shows in row 4 is worked out by hand from
// the parts as a spreadsheet program reads them.
#pragma once

#include <QByteArray>
#include <vector>

namespace crafted {

const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
    "xmlns:z=\"urn:portora:newer\" mc:Ignorable=\"x14ac z\">";
const QByteArray kSstHead =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:z=\"urn:portora:newer\" mc:Ignorable=\"z\">";

// Alice's cells, and the cells that would make her a master, as the main namespace writes them
// (K4 the class, L4 the login ID, M4 the password).
const QByteArray kAlice =
    "<c r=\"A4\"><v>101</v></c><c r=\"B4\" t=\"inlineStr\"><is><t>Alice</t></is></c>";
const QByteArray kMallory =
    "<c r=\"K4\"><v>1</v></c><c r=\"L4\" t=\"inlineStr\"><is><t>mallory</t></is></c>"
    "<c r=\"M4\" t=\"inlineStr\"><is><t>letmein</t></is></c>";

// `xml` with every element put in the namespace of `prefix`.
inline QByteArray Prefixed(QByteArray xml, const QByteArray& prefix) {
    return xml.replace("</", "\x01")
        .replace("<", "<" + prefix + ":")
        .replace("\x01", "</" + prefix + ":");
}

inline QByteArray Row4(const QByteArray& cells) {
    return "<row r=\"4\" spans=\"1:13\" x14ac:dyDescent=\"0.25\">" + cells + "</row>";
}
inline QByteArray Sheet(const QByteArray& inside) {
    return kHead + inside + "</worksheet>";
}
inline QByteArray Rows(const QByteArray& rows) {
    return "<sheetData>" + rows + "</sheetData>";
}

struct Workbook {
    const char* name;
    QByteArray sheet;
    QByteArray shared;  // empty: none
    // Row 4, columns 1 to 13, as a spreadsheet program shows them.
    std::vector<const char*> row4;
    bool crafted;  // read cell by local name, it would make Alice a master
};

inline std::vector<Workbook> Workbooks() {
    const std::vector<const char*> alice = {"101", "Alice", "", "", "", "", "",
                                            "",    "",      "", "", "", ""};
    std::vector<const char*> alice_lee = alice;
    alice_lee[2] = "Lee";
    const QByteArray mallory_z = Prefixed(kMallory, "z");
    const QByteArray lee = "<c r=\"C4\" t=\"inlineStr\"><is><t>Lee</t></is></c>";
    const QByteArray not_lee = "<c r=\"C4\" t=\"inlineStr\"><is><t>Wrong</t></is></c>";
    const QByteArray shared_cells =
        "<c r=\"A4\"><v>101</v></c><c r=\"B4\" t=\"s\"><v>0</v></c><c r=\"K4\" t=\"s\"><v>1</v>"
        "</c><c r=\"L4\" t=\"s\"><v>2</v></c><c r=\"M4\" t=\"s\"><v>3</v></c>";
    // As shown: K4 "mallory" is no master; read with the ignorable string, every index moves on
    // by one and K4 reads "1".
    std::vector<const char*> shifted = alice;
    shifted[10] = "mallory";
    shifted[11] = "letmein";
    shifted[12] = "pw";
    std::vector<const char*> fallback = alice;
    fallback[10] = "0";
    fallback[11] = "alice";
    fallback[12] = "pw";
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
        {"a shared string in an ignorable namespace", Sheet(Rows(Row4(shared_cells))),
         kSstHead + "<si><t>Alice</t></si><z:si><t>1</t></z:si><si><t>mallory</t></si>"
                    "<si><t>letmein</t></si><si><t>pw</t></si></sst>",
         shifted, true},
        {"a shared string in a choice that needs an unknown namespace",
         Sheet(Rows(Row4(shared_cells))),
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
        {"shared strings of the main namespace", Sheet(Rows(Row4(shared_cells))),
         "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<x:si><x:t>Alice</x:t></x:si><x:si><x:r><x:t>0</x:t></x:r></x:si>"
         "<x:si><x:t>alice</x:t></x:si><x:si><x:t>pw</x:t><x:rPh><x:t>p</x:t></x:rPh></x:si>"
         "</x:sst>",
         fallback, false},
    };
}

}  // namespace crafted
