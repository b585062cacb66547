// The quick read of a worksheet's rows: what it reads, by hand, and that it leaves to the XML
// parse whatever it does not read exactly as that parse does.
#include "users/xlsx_row_scan.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "users/xlsx_worksheet.h"

namespace {

using users::XlsxType;

// Each cell as "row,column type style bytes".
std::vector<std::string> Cells(const users::XlsxRows& rows) {
    // The row number comes from the index, since `rows[0]` is row 1, but the column comes from the
    // cell itself. A row or column that holds no cell therefore adds no entry: row 5 with values
    // in A and C gives "5,1 …" and "5,3 …" and nothing for B.
    std::vector<std::string> out;
    for (size_t r = 0; r < rows.rows.size(); ++r)
        for (size_t c = 0; c < rows.rows[r].size(); ++c) {
            const users::XlsxCell& cell = rows.rows[r][c];
            // A cell keeps no text of its own, only an offset and size into the buffer shared by
            // the whole sheet. An empty value has size 0, so its entry ends in the blank after the
            // style.
            out.push_back(std::to_string(r + 1) + "," + std::to_string(cell.column) + " " +
                          std::to_string(static_cast<int>(cell.type)) + " s" +
                          std::to_string(cell.style) + " " +
                          rows.bytes.substr(cell.offset, cell.size));
        }
    return out;
}

// Builds an expected entry in exactly the format `Cells` prints, so the two must change together
// or every comparison of cells fails. `Cell(2, 3, XlsxType::Number, 0, "-1.5")` starts with "2,3 "
// and ends with " s0 -1.5".
std::string Cell(int row, int column, XlsxType type, int style, const std::string& bytes) {
    return std::to_string(row) + "," + std::to_string(column) + " " +
           std::to_string(static_cast<int>(type)) + " s" + std::to_string(style) + " " + bytes;
}

// The prefixes the worksheet binds: two of one namespace, as a sheet may.
const std::string kPrefixes[] = {"x14ac", "y"};

// The scan of `rows`, or nothing when it leaves them to the XML parse.
std::optional<std::vector<std::string>> Scan(const std::string& rows) {
    users::XlsxRows out;
    users::SheetCells cells;
    // Value bytes go straight into `out.bytes` while the cells gather in `cells`. A refusal
    // returns before `Into`, so whatever was gathered up to that point is dropped and no half-read
    // sheet reaches a comparison.
    if (!users::ScanXlsxRows(rows, out.bytes, cells, kPrefixes)) return std::nullopt;
    cells.Into(out.rows);
    return Cells(out);
}

// The XML parse of `rows` as a whole worksheet; nothing when it refuses them.
std::optional<std::vector<std::string>> Parsed(const std::string& rows) {
    // The root element has to bind the same prefixes as `kPrefixes`, or the two readers would be
    // judging different sheets. Both prefixes stand for one namespace, which makes `x14ac:d` and
    // `y:d` the same attribute twice.
    const std::string xml =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:x14ac=\"urn:x\" xmlns:y=\"urn:x\"><sheetData>" +
        rows + "</sheetData></worksheet>";
    // Hands the text over piece by piece, as a file would. The position `at` lives inside the
    // lambda and moves on with each call; `xml` is held by reference and has to outlive the parse.
    const auto read = [&xml, at = size_t{0}](char* to, qint64 size) mutable -> qint64 {
        // Clamped to what is left, so the last piece may be short and any call after it returns 0,
        // which marks the end.
        const size_t n = std::min(static_cast<size_t>(size), xml.size() - at);
        std::memcpy(to, xml.data() + at, n);
        at += n;
        return static_cast<qint64>(n);
    };
    users::XlsxRows out;
    QString error;
    if (!users::ParseXlsxWorksheet(read, out, error)) return std::nullopt;
    return Cells(out);
}

}  // namespace

// Checks each input twice: against cells written out by hand, and against the XML parse of the
// same rows. The first catches an error both readers share, the second any difference between
// them.
TEST(XlsxRowScan, ReadsRowsAsSpreadsheetProgramsWriteThem) {
    // Some values worth tracing: `&#x4E2D;` and `&#20013;` are one character, the bytes E4 B8 AD.
    // The styled cell without a value gives no entry but still takes column 2, so the next lands
    // in column 3. The row after the empty row 9 is row 10, and `r="C"` gives a column alone. XFD
    // is 24*676 + 6*26 + 4 = 16384, the last column.
    const struct {
        const char* name;
        std::string rows;
        std::vector<std::string> cells;
    } cases[] = {
        {"a shared string, a style and a number",
         "<row r=\"2\" spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c r=\"B2\" s=\"3\" t=\"s\"><v>7</v>"
         "</c><c r=\"C2\"><v>-1.5</v></c></row>",
         {Cell(2, 2, XlsxType::Shared, 3, "7"), Cell(2, 3, XlsxType::Number, 0, "-1.5")}},
        {"an inline string with references and UTF-8",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
         " A&amp;B &lt;&#x4E2D;&#20013;&gt; \xED\x95\x9C ]></t></is></c></row>",
         {Cell(1, 1, XlsxType::String, 0, " A&B <\xE4\xB8\xAD\xE4\xB8\xAD> \xED\x95\x9C ]>")}},
        {"line ends read as line feeds",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\rc\nd</v></c></row>",
         {Cell(1, 1, XlsxType::String, 0, "a\nb\nc\nd")}},
        {"cells and rows without their places follow the ones before",
         "<row r=\"5\"><c><v>1</v></c><c s=\"2\"/><c><v>3</v></c></row><row><c><v>4</v></c>"
         "</row><row r=\"9\"/><row><c r=\"C\"><v>5</v></c></row>",
         {Cell(5, 1, XlsxType::Number, 0, "1"), Cell(5, 3, XlsxType::Number, 0, "3"),
          Cell(6, 1, XlsxType::Number, 0, "4"), Cell(10, 3, XlsxType::Number, 0, "5")}},
        {"a formula before its value, empty values, blanks and quotes",
         "\n <row r='1' >\n  <c r='A1' t=\"b\" ><f>AND(1,2&gt;1)</f><v>1</v></c>\n"
         "  <c r=\"B1\" t=\"e\"><f t=\"shared\" si=\"0\"/><v>#N/A</v></c > <c r=\"c1\"><v/></c>"
         "<c r=\"D1\" t=\"inlineStr\"><is> <t/> </is></c><c r=\"E1\" t='d'><v></v></c></row >\n",
         {Cell(1, 1, XlsxType::Bool, 0, "1"), Cell(1, 2, XlsxType::Error, 0, "#N/A"),
          Cell(1, 3, XlsxType::Number, 0, ""), Cell(1, 4, XlsxType::String, 0, ""),
          Cell(1, 5, XlsxType::Date, 0, "")}},
        {"a later cell of the same place replaces the earlier",
         "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"A3\"><v>2</v></c></row>",
         {Cell(3, 1, XlsxType::Number, 0, "2")}},
        {"the last place of a sheet",
         "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"s\"><v>0</v></c></row>",
         {Cell(1048576, 16384, XlsxType::Shared, 0, "0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scanned = Scan(c.rows);
        // An assertion, not an expectation, because the next line dereferences the optional. It
        // ends the whole test, so the cases after a refused one do not run.
        ASSERT_TRUE(scanned.has_value());
        EXPECT_EQ(*scanned, c.cells);
        // Compares the optionals themselves, so a sheet the XML parse refuses fails here too.
        EXPECT_EQ(Parsed(c.rows), scanned);
    }
}

// Only the refusal is checked, not what the XML parse then makes of the rows. Some inputs are
// well-formed, such as a comment or rich text, and others are broken, such as a row that does not
// end; the scan need not tell them apart.
TEST(XlsxRowScan, LeavesAnythingElseToTheXmlParse) {
    // A plain cell the scan can read, so that a case built around it is refused for what surrounds
    // the cell.
    const std::string cell = "<c r=\"A1\"><v>1</v></c>";
    // The limits are tried one step past the end: XFE is column 16385 and the row is 1048577.
    // Among the byte cases, C0 AF is "/" spelled in two bytes instead of one, and ED A0 80 would
    // be the surrogate U+D800.
    const struct {
        const char* name;
        std::string rows;
    } cases[] = {
        {"a comment", "<row r=\"1\"><!-- x -->" + cell + "</row>"},
        {"a character data section", "<row r=\"1\"><c t=\"str\"><v><![CDATA[<b>]]></v></c></row>"},
        {"a processing instruction", "<row r=\"1\"><?x y?>" + cell + "</row>"},
        {"a prefixed element", "<row r=\"1\"><x:c r=\"A1\"><v>1</v></x:c></row>"},
        {"rich text", "<row r=\"1\"><c t=\"inlineStr\"><is><r><t>a</t></r></is></c></row>"},
        {"a phonetic reading",
         "<row r=\"1\"><c t=\"inlineStr\"><is><t>a</t><rPh><t>b</t>"
         "</rPh></is></c></row>"},
        {"two values", "<row r=\"1\"><c><v>1</v><v>2</v></c></row>"},
        {"another element in a cell", "<row r=\"1\"><c><extLst/><v>1</v></c></row>"},
        {"text beside the cells", "<row r=\"1\">x" + cell + "</row>"},
        {"a reference in an attribute", "<row r=\"1\"><c r=\"A&#49;\"><v>1</v></c></row>"},
        {"a line end in an attribute", "<row r=\"1\"><c r=\"A1\" s=\"1\n\"><v>1</v></c></row>"},
        {"a first row without its number", "<row>" + cell + "</row>"},
        {"a row number that is no number", "<row r=\"1x\">" + cell + "</row>"},
        {"a place past the sheet", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"},
        {"a place after its row", "<row r=\"1\"><c r=\"A1B\"><v>1</v></c></row>"},
        {"a row past the sheet", "<row r=\"1048577\"><c><v>1</v></c></row>"},
        {"an unknown entity", "<row r=\"1\"><c t=\"str\"><v>&nbsp;</v></c></row>"},
        {"a reference to no character", "<row r=\"1\"><c t=\"str\"><v>&#1;</v></c></row>"},
        {"a control character", "<row r=\"1\"><c t=\"str\"><v>a\x01</v></c></row>"},
        {"the end of a character data section in text",
         "<row r=\"1\"><c t=\"str\"><v>a]]>b</v></c></row>"},
        {"an overlong UTF-8 form", "<row r=\"1\"><c t=\"str\"><v>\xC0\xAF</v></c></row>"},
        {"a lone continuation byte", "<row r=\"1\"><c t=\"str\"><v>\x80</v></c></row>"},
        {"a surrogate", "<row r=\"1\"><c t=\"str\"><v>\xED\xA0\x80</v></c></row>"},
        {"U+FFFE", "<row r=\"1\"><c t=\"str\"><v>\xEF\xBF\xBE</v></c></row>"},
        {"a cut UTF-8 sequence", "<row r=\"1\"><c t=\"str\"><v>\xE4\xB8</v></c></row>"},
        {"a repeated attribute", "<row r=\"1\"><c r=\"A1\" r=\"B1\"><v>1</v></c></row>"},
        {"one attribute under two prefixes",
         "<row r=\"1\" x14ac:d=\"1\" y:d=\"2\">" + cell + "</row>"},
        {"an attribute of a prefix the sheet does not bind",
         "<row r=\"1\" q:d=\"1\">" + cell + "</row>"},
        {"another default namespace", "<row r=\"1\" xmlns=\"urn:q\">" + cell + "</row>"},
        {"a prefix bound in a row", "<row r=\"1\" xmlns:q=\"urn:q\">" + cell + "</row>"},
        {"a compatibility choice",
         "<row r=\"1\"><mc:AlternateContent><mc:Choice Requires=\"x14ac\">" + cell +
             "</mc:Choice></mc:AlternateContent></row>"},
        {"an extension list in a row",
         "<row r=\"1\">" + cell + "<extLst><ext uri=\"u\">" + cell + "</ext></extLst></row>"},
        {"attributes run together", "<row r=\"1\"><c r=\"A1\"s=\"1\"><v>1</v></c></row>"},
        {"an end tag of another element", "<row r=\"1\"><c r=\"A1\"><v>1</c></v></row>"},
        {"a row that does not end", "<row r=\"1\">" + cell},
        {"a value that does not end", "<row r=\"1\"><c r=\"A1\"><v>1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Scan(c.rows).has_value());
    }
}
