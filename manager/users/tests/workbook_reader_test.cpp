// The workbook reader over the committed .xls and .xlsx workbooks (made by
// workbooks/make_workbooks.py) and over archives damaged on purpose.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crafted_workbooks.h"
#include "testing/xlsx_workbook.h"
#include "users/cell_text.h"
#include "users/workbook_reader.h"
#include "users/xls_boolerr.h"
#include "users/xls_process.h"
#include "users/xlsx_relationships.h"
#include "users/xlsx_worksheet.h"

namespace {

QString Workbook(const QString& name) {
    return QStringLiteral(PORTORA_WORKBOOKS "/") + name;
}

std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

std::string Show(const std::optional<QString>& cell) {
    return cell ? Quoted(cell->toStdString()) : "error";
}

class BothFormats : public ::testing::TestWithParam<const char*> {
  protected:
    QString File(const char* stem) const { return Workbook(QLatin1String(stem) + GetParam()); }
};

TEST_P(BothFormats, CellsReadAsTheTextExcelShows) {
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(File("users"))) << reader.Error().toStdString();
    struct Case {
        int row, column;
        const char* want;
    };
    const Case cases[] = {
        {2, 17, "12"},           // a whole number: no ".0"
        {2, 18, "12.5"},         //
        {2, 19, "  42 "},        // a text keeps its spaces
        {2, 20, "2024-03-01"},   // a date
        {2, 23, "12345678901"},  // beyond 32 bits, still no exponent
        {3, 1, "UserID"},        //
        {4, 1, "12"},            //
        {4, 3, ""},              // empty inside the used range
        {5, 8, "   "},           //
        {5, 11, " 1"},           //
        {6, 1, ""},              //
        {7, 2, "Dee"},           //
        {40, 40, ""},            // beyond the used range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(Show(reader.Cell(c.row, c.column)), Quoted(c.want));
    }
    EXPECT_EQ(reader.LastRow(), 7);  // the second worksheet is not read
}

TEST_P(BothFormats, LastRowIsTheNumberOfTheLastUsedRow) {
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(File("row1_empty")));
    EXPECT_EQ(reader.LastRow(), 20);
    EXPECT_EQ(Show(reader.Cell(1, 1)), "\"\"");
    EXPECT_EQ(Show(reader.Cell(20, 2)), "\"User20\"");
}

TEST_P(BothFormats, AFileThatIsNoWorkbookDoesNotOpen) {
    users::WorkbookReader reader;
    for (const QString& name : {Workbook(QStringLiteral("not_a_workbook.xls")),
                                Workbook(QStringLiteral("truncated.xlsx")),
                                Workbook(QStringLiteral("missing") + QLatin1String(GetParam()))}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(reader.Open(name));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_FALSE(reader.Error().isEmpty());
        EXPECT_EQ(reader.LastRow(), 0);
    }
}

TEST(HostileWorkbooks, AreRefusedWithoutHarm) {
    const struct {
        const char* name;
        const char* error;  // the start of the reason; empty: opening may succeed
    } cases[] = {
        {"bomb_cell.xlsx", "xl/worksheets/sheet1.xml is too large"},
        {"bomb_parts.xlsx", "xl/styles.xml is too large"},
        // Read past a stack buffer inside libfreexl once; here it can only fail its child.
        {"crafted.xls", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        users::WorkbookReader reader;
        const bool opened = reader.Open(Workbook(QLatin1String(c.name)));
        if (*c.error) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(reader.Error().startsWith(QLatin1String(c.error)))
                << reader.Error().toStdString();
        } else if (!opened) {
            EXPECT_FALSE(reader.Error().isEmpty());
        }
        // The child that read the .xls is gone: none is left behind.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    }
}

TEST(HostileWorkbooks, TheXlsChildIsBoundInTime) {
    // No time at all: the child is ended and the workbook refused, not waited for.
    QString error;
    users::XlsLimits limits;
    limits.time_ms = 0;
    EXPECT_FALSE(users::ReadXlsCells(Workbook(QStringLiteral("users.xls")), error, limits));
    EXPECT_EQ(error, QStringLiteral("not a readable .xls workbook (took longer than 0 s)"));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    limits.time_ms = 20000;
    auto cells = users::ReadXlsCells(Workbook(QStringLiteral("users.xls")), error, limits);
    ASSERT_TRUE(cells) << error.toStdString();
    EXPECT_EQ(cells->rows, 7);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, BothFormats, ::testing::Values(".xls", ".xlsx"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST_P(BothFormats, BooleansReadAsTheirNamesAndErrorValuesAsErrors) {
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(File("users")));
    EXPECT_EQ(Show(reader.Cell(2, 21)), "\"True\"");
    EXPECT_EQ(Show(reader.Cell(2, 22)), "\"False\"");
    EXPECT_EQ(Show(reader.Cell(2, 24)), "error");
    ASSERT_TRUE(reader.Open(File("error_cell")));
    EXPECT_EQ(Show(reader.Cell(5, 9)), "error");
    EXPECT_EQ(Show(reader.Cell(5, 1)), "\"6\"");
}

TEST(NumberCellText, WholeNumbersWithoutFractionOrExponent) {
    struct Case {
        double value;
        const char* want;
    };
    const Case cases[] = {
        {12, "12"},
        {12.0, "12"},
        {-3, "-3"},
        {0.0, "0"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1000000000000000"},
        {2.5e-7, "0.00000025"},
        {99999999, "99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(users::NumberCellText(c.value).toStdString(), c.want);
    }
}

// Each cell's text as Show gives it.
struct CellCase {
    int row, column;
    const char* want;
};
void ExpectCells(const users::WorkbookReader& reader, std::initializer_list<CellCase> cases) {
    for (const CellCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(Show(reader.Cell(c.row, c.column)), c.want);
    }
}

// A workbook of a worksheet written by hand, with a date style as style 1 and, when given, its
// shared strings.
// `stored`: every part kept as it is, not compressed.
// `replaced`: parts put in place of those of the same name.
using managertest::XlsxParts;
bool WriteSheet(const QString& path, const QByteArray& sheet, const QByteArray& shared = {},
                bool stored = false, const XlsxParts& replaced = {}) {
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    return managertest::WriteZipParts(
        path,
        managertest::ChangedParts(managertest::XlsxWorkbookParts(sheet, shared, styles), replaced),
        stored);
}

TEST(XlsxSheet, CellsOfAHandWrittenWorksheet) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hand.xlsx"));
    ASSERT_TRUE(WriteSheet(
        path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetData><x:row r=\"1\">"
        "<x:c r=\"A1\"><x:v>007</x:v></x:c>"
        "<x:c r=\"B1\"><x:v>-0</x:v></x:c>"
        "<x:c r=\"C1\"><x:v>-12</x:v></x:c>"
        "<x:c r=\"D1\"><x:v>1e3</x:v></x:c>"
        "<x:c r=\"E1\"><x:v>12.50</x:v></x:c>"
        "<x:c r=\"F1\"><x:v> 5</x:v></x:c>"
        "<x:c r=\"G1\" s=\"1\"><x:v>44</x:v></x:c>"
        "<x:c r=\"H1\" t=\"str\"><x:f>A1&amp;\"\"</x:f><x:v>7</x:v></x:c>"
        "<x:c r=\"I1\" t=\"inlineStr\"><x:is><x:r><x:t>Ann</x:t></x:r>"
        "<x:r><x:t xml:space=\"preserve\"> Lee</x:t></x:r>"
        "<x:rPh sb=\"0\" eb=\"1\"><x:t>an</x:t></x:rPh></x:is></x:c>"
        "<x:c r=\"J1\" t=\"inlineStr\"><x:is><x:t>a &lt;b&gt; <![CDATA[&c]]></x:t></x:is></x:c>"
        "<x:c r=\"K1\" s=\"1\"/>"
        "<x:c><x:v>99999999</x:v></x:c>"
        "</x:row><x:row><x:c><x:v>1</x:v></x:c><x:c r=\"C2\" t=\"e\"><x:v>#N/A</x:v></x:c>"
        "</x:row></x:sheetData></x:worksheet>"));
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
    ExpectCells(reader, {
                            {1, 1, "\"7\""},     // leading zeros go, as Excel shows the number
                            {1, 2, "\"0\""},     //
                            {1, 3, "\"-12\""},   //
                            {1, 4, "\"1000\""},  //
                            {1, 5, "\"12.5\""},  //
                            {1, 6, "\"5\""},     //
                            {1, 7, "\"1900-02-13\""},  // a whole number in a date style
                            {1, 8, "\"7\""},           // a formula's cached value
                            {1, 9, "\"Ann Lee\""},     // runs joined, the phonetic reading left out
                            {1, 10, "\"a <b> &c\""},   //
                            {1, 11, "\"\""},           // formatted but empty
                            {1, 12, "\"99999999\""},   // no reference: the column after the last
                            {2, 1, "\"1\""},           // no row number: the row after the last
                            {2, 3, "error"},           //
                        });
    EXPECT_EQ(reader.LastRow(), 2);
}

// Shared and inline strings, entities and empty values give the same texts, however the values
// are laid one after another while the sheet is read.
TEST(XlsxSheet, SharedAndInlineStringsReadAlike) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.xlsx"));
    ASSERT_TRUE(
        WriteSheet(path,
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<sheetData><row r=\"1\">"
                   "<c r=\"A1\" t=\"s\"><v>0</v></c>"
                   "<c r=\"B1\" t=\"inlineStr\"><is><t>Ann</t></is></c>"
                   "<c r=\"C1\" t=\"s\"><v>2</v></c>"
                   "<c r=\"D1\" t=\"inlineStr\"><is><t>a &amp; <![CDATA[<b>]]></t></is></c>"
                   "<c r=\"E1\" t=\"s\"><v>3</v></c>"
                   "<c r=\"F1\" t=\"s\"><v></v></c>"
                   "</row><row r=\"2\">"
                   "<c r=\"A2\" t=\"s\"><v>1</v></c>"
                   "<c r=\"B2\" t=\"str\"><v></v></c>"
                   "<c r=\"C2\"><v>12</v></c>"
                   "<c r=\"E2\" s=\"1\"/>"
                   "<c r=\"F2\" t=\"inlineStr\"><is><t>Ann</t></is></c>"
                   "</row></sheetData></worksheet>",
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<si><t>Ann</t></si><si><r><t>Bo</t></r><r><t>b</t></r></si>"
                   "<si><t>a &amp; &lt;b&gt;</t></si></sst>"));
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
    ExpectCells(reader, {
                            {1, 1, "\"Ann\""},      // shared
                            {1, 2, "\"Ann\""},      // inline, the same text
                            {1, 3, "\"a & <b>\""},  // shared, with entities
                            {1, 4, "\"a & <b>\""},  // inline, with an entity and CDATA
                            {1, 5, "error"},        // no such shared string
                            {1, 6, "error"},        // no index at all
                            {2, 1, "\"Bob\""},      // shared, in runs
                            {2, 2, "\"\""},         // an empty formula text
                            {2, 3, "\"12\""},       //
                            {2, 4, "\"\""},         // a missing cell
                            {2, 5, "\"\""},         // formatted but empty
                            {2, 6, "\"Ann\""},      //
                            {2, 7, "\"\""},         // past the row's last cell
                        });
}

TEST(XlsxSheet, AnElementInsideAValueDamagesTheSheet) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested.xlsx"));
    ASSERT_TRUE(WriteSheet(path,
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                           "2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1<b/></v></c>"
                           "</row></sheetData></worksheet>"));
    users::WorkbookReader reader;
    EXPECT_FALSE(reader.Open(path));
    EXPECT_TRUE(reader.Error().startsWith(QStringLiteral("the first worksheet is damaged")))
        << reader.Error().toStdString();
}

// The worksheet cut into pieces parsed apart reads as the whole parse reads it, or is left to
// the whole parse where a cut could read otherwise.
namespace pieces {

// Reads `xml` 1000 bytes at a time, so that tags fall across reads; -1 after `fail_at` bytes.
users::XlsxPartRead Reader(const QByteArray& xml, qsizetype fail_at = -1) {
    return [xml, fail_at, at = qsizetype{0}](char* to, qint64 size) mutable -> qint64 {
        if (fail_at >= 0 && at >= fail_at) return -1;
        const qsizetype n = std::min<qsizetype>({size, 1000, xml.size() - at});
        std::memcpy(to, xml.constData() + at, static_cast<size_t>(n));
        at += n;
        return n;
    };
}

// Each cell as its type, style and value bytes, row by row.
std::vector<std::string> Cells(const users::XlsxRows& rows) {
    std::vector<std::string> out;
    for (size_t r = 0; r < rows.rows.size(); ++r)
        for (size_t c = 0; c < rows.rows[r].size(); ++c) {
            const users::XlsxCell& cell = rows.rows[r][c];
            out.push_back(std::to_string(r + 1) + "," + std::to_string(cell.column) + " " +
                          std::to_string(static_cast<int>(cell.type)) + " s" +
                          std::to_string(cell.style) + " " +
                          rows.bytes.substr(cell.offset, cell.size));
        }
    return out;
}

QByteArray Sheet(const QByteArray& head, const QByteArray& rows, const QByteArray& tail = {}) {
    return head + "<sheetData>" + rows + "</sheetData>" + tail + "</worksheet>";
}

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"" +
    kMain + "\"><dimension ref=\"A1:C300\"/>";

// 300 rows of numbers, inline and shared strings, entities, a repeated cell and a missing one.
QByteArray ManyRows() {
    QByteArray rows;
    for (int r = 1; r <= 300; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\" spans=\"1:3\">";
        if (r % 7 != 0) rows += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
        rows += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">N&amp;" + n +
                " \xC3\xA9</t></is></c><c s=\"1\" t=\"s\"><v>" + QByteArray::number(r % 3) +
                "</v></c>";
        if (r % 11 == 0) rows += "<c r=\"B" + n + "\"><v>again</v></c>";
        rows += "</row>\n";
    }
    return rows;
}

}  // namespace pieces

TEST(XlsxPieces, ReadAsTheWholeParseReads) {
    using namespace pieces;
    const QByteArray xml = Sheet(kHead, ManyRows(), "<pageMargins left=\"0.7\"/>");
    users::XlsxRows whole;
    QString error;
    ASSERT_TRUE(users::ParseXlsxWorksheet(Reader(xml), whole, error)) << error.toStdString();
    ASSERT_EQ(whole.rows.size(), 300u);
    // 0: every row a piece; 1500: pieces cut inside reads; the default: a single piece.
    for (const size_t piece : {size_t{0}, size_t{1500}, users::kXlsxPieceBytes}) {
        SCOPED_TRACE(piece);
        users::XlsxRows in_pieces;
        ASSERT_TRUE(users::ParseXlsxWorksheetInPieces(Reader(xml), in_pieces, piece));
        EXPECT_EQ(Cells(in_pieces), Cells(whole));
    }
}

TEST(XlsxPieces, SheetsACutCouldReadOtherwiseAreLeftToTheWholeParse) {
    using namespace pieces;
    const QByteArray rows = ManyRows();
    const QByteArray row = "<row r=\"400\"><c><v>4</v></c></row>";
    const struct {
        const char* name;
        QByteArray xml;
        qsizetype fail_at = -1;
    } cases[] = {
        {"a row without its number", Sheet(kHead, rows + "<row><c><v>5</v></c></row>" + row)},
        {"a row tag inside a comment", Sheet(kHead, rows + "<!-- <row r=\"9\"> -->" + row)},
        {"a row tag inside a value",
         Sheet(kHead, rows + "<row r=\"401\"><c t=\"inlineStr\"><is><t><![CDATA[<row r=\"2\">]]>"
                             "</t></is></c></row>")},
        {"rows inside a cell",
         Sheet(kHead, rows + "<row r=\"401\"><c>" + row + "<v>1</v></c></row>")},
        {"a document type",
         Sheet("<!DOCTYPE worksheet [<!ENTITY e \"x\">]><worksheet xmlns=\"" + kMain + "\">",
               rows + "<row r=\"401\"><c><v>&e;</v></c></row>")},
        {"another encoding",
         Sheet("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + kMain + "\">",
               rows)},
        {"prefixed names",
         "<x:worksheet xmlns:x=\"" + kMain +
             "\"><x:sheetData><x:row r=\"1\"><x:c><x:v>1</x:v></x:c></x:row></x:sheetData>"
             "</x:worksheet>"},
        {"rows among rows of another namespace",
         Sheet(kHead, rows + "</sheetData><sheetData xmlns=\"urn:x\">" + row)},
        {"no rows", Sheet(kHead, {})},
        {"a damaged row", Sheet(kHead, rows + "<row r=\"401\"><c><v>1</c></v></row>")},
        {"a row closing the piece", Sheet(kHead, rows + "</piece><piece>" + row)},
        {"a read that fails", Sheet(kHead, rows), 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        users::XlsxRows whole;
        QString error;
        const bool parsed = users::ParseXlsxWorksheet(Reader(c.xml, c.fail_at), whole, error);
        // Cut before every row, each sheet is left to the whole parse; in one piece, what is
        // read is what the whole parse reads.
        users::XlsxRows in_pieces;
        EXPECT_FALSE(users::ParseXlsxWorksheetInPieces(Reader(c.xml, c.fail_at), in_pieces, 0));
        if (users::ParseXlsxWorksheetInPieces(Reader(c.xml, c.fail_at), in_pieces)) {
            EXPECT_TRUE(parsed);
            EXPECT_EQ(Cells(in_pieces), Cells(whole));
        }
    }
}

namespace pieces {

// Three user rows, the first of them a master with a login and a password.
const QByteArray kUserRows =
    "<row r=\"4\"><c r=\"A4\"><v>101</v></c><c r=\"K4\"><v>1</v></c>"
    "<c r=\"L4\" t=\"inlineStr\"><is><t>boss</t></is></c>"
    "<c r=\"M4\" t=\"inlineStr\"><is><t>secret</t></is></c></row>"
    "<row r=\"5\"><c r=\"A5\"><v>102</v></c></row><row r=\"6\"><c r=\"A6\"><v>103</v></c></row>";

QByteArray Utf16(const QByteArray& ascii) {
    QByteArray out;
    for (const char c : ascii) out.append(c).append('\0');
    return out;
}

// Sheets whose text holds rows where the XML holds none: in a processing instruction, a
// comment, a CDATA section, or bytes of a UTF-16 document that read as ASCII. The same sheets
// are the seeds of fuzz_xlsx_pieces.
struct Crafted {
    const char* name;
    QByteArray xml;
    int lastRow;  // as the XML says
};
std::vector<Crafted> CraftedSheets() {
    const QByteArray mallory =
        "<row r=\"4\"><c r=\"K4\"><v>1</v></c><c r=\"L4\" t=\"inlineStr\"><is><t>mallory</t>"
        "</is></c><c r=\"M4\" t=\"inlineStr\"><is><t>letmein</t></is></c></row>";
    const QByteArray real4 =
        "<row r=\"4\"><c r=\"A4\"><v>101</v></c><c r=\"B4\" t=\"inlineStr\"><is><t>Ann</t></is>"
        "</c></row>";
    QByteArray ascii = kUserRows;
    if (ascii.size() % 2) ascii += ' ';
    ascii += "</sheetData>";
    return {
        // The frame around the rows closes the instruction in the comment, which hides a
        // second end of the sheet's data from the XML but not from a cut at the text.
        {"a master row in a processing instruction before the real row 4",
         kHead + "<sheetData><?mso " + mallory + "?>" + real4 +
             "</sheetData><!-- ?></sheetData >--></worksheet>",
         4},
        {"rows in a comment after an empty sheet",
         kHead + "<sheetData/><!-- " + kUserRows + "</sheetData> --></worksheet>", 0},
        {"rows in a processing instruction after an empty sheet",
         kHead + "<sheetData/><?mso " + kUserRows + "</sheetData> ?></worksheet>", 0},
        {"rows in a CDATA section after an empty sheet",
         kHead + "<sheetData/><extLst><ext><![CDATA[" + kUserRows +
             "</sheetData>]]></ext>"
             "</extLst></worksheet>",
         0},
        {"rows in the text of a UTF-16 page header",
         "\xFF\xFE" +
             Utf16("<worksheet xmlns=\"" + kMain + "\"><sheetData/><headerFooter><oddHeader>") +
             ascii + Utf16("</oddHeader></headerFooter></worksheet>"),
         0},
    };
}

}  // namespace pieces

// Only rows that the XML holds are read, however the sheet is cut.
TEST(XlsxPieces, RowsOutsideTheXmlsElementsAreNeverRead) {
    using namespace pieces;
    for (const Crafted& c : CraftedSheets()) {
        SCOPED_TRACE(c.name);
        users::XlsxRows whole;
        QString error;
        ASSERT_TRUE(users::ParseXlsxWorksheet(Reader(c.xml), whole, error)) << error.toStdString();
        EXPECT_EQ(whole.rows.size(), static_cast<size_t>(c.lastRow));
        for (const size_t piece : {size_t{0}, size_t{40}, users::kXlsxPieceBytes}) {
            SCOPED_TRACE(piece);
            users::XlsxRows in_pieces;
            if (users::ParseXlsxWorksheetInPieces(Reader(c.xml), in_pieces, piece)) {
                EXPECT_EQ(Cells(in_pieces), Cells(whole));
            }
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crafted.xlsx"));
        ASSERT_TRUE(WriteSheet(path, c.xml));
        users::WorkbookReader reader;
        ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
        EXPECT_EQ(reader.LastRow(), c.lastRow);
        EXPECT_EQ(Show(reader.Cell(4, 11)), "\"\"");  // no master
        EXPECT_EQ(Show(reader.Cell(4, 12)), "\"\"");
    }
}

// Only the cells a spreadsheet program shows are read: a <c> of the main namespace in a <row> of
// the worksheet's <sheetData>, with markup compatibility applied; and only the strings it shows
// are shared strings. However the sheet is cut, its pieces read the same or leave it whole.
TEST(XlsxSheet, OnlyTheCellsASpreadsheetProgramShowsAreRead) {
    using namespace pieces;
    for (const crafted::Workbook& w : crafted::Workbooks()) {
        SCOPED_TRACE(w.name);
        users::XlsxRows whole;
        QString error;
        ASSERT_TRUE(users::ParseXlsxWorksheet(Reader(w.sheet), whole, error))
            << error.toStdString();
        for (const size_t piece : {size_t{0}, size_t{40}, users::kXlsxPieceBytes}) {
            SCOPED_TRACE(piece);
            users::XlsxRows in_pieces;
            if (users::ParseXlsxWorksheetInPieces(Reader(w.sheet), in_pieces, piece)) {
                EXPECT_EQ(Cells(in_pieces), Cells(whole));
            }
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crafted.xlsx"));
        ASSERT_TRUE(WriteSheet(path, w.sheet, w.shared));
        users::WorkbookReader reader;
        ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
        EXPECT_EQ(reader.LastRow(), 4);
        for (int column = 1; column <= 13; ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(Show(reader.Cell(4, column)),
                      Quoted(w.row4[static_cast<size_t>(column - 1)]));
        }
        EXPECT_EQ(Show(reader.Cell(4, 14)), "\"\"");
    }
}

// The first worksheet and the cell styles are those a spreadsheet program reads: a sheet listed
// or a style written in an ignorable namespace is none, and moves no other.
TEST(XlsxSheet, TheFirstSheetAndTheStylesAreTheOnesShown) {
    const QByteArray ns =
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:z=\"urn:portora:newer\" mc:Ignorable=\"z\"";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>"
        "<Relationship Id=\"rId2\" Target=\"worksheets/sheet2.xml\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>"
        "<Relationship Id=\"rId3\" Target=\"styles.xml\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\"/>"
        "</Relationships>";
    const QByteArray alice = crafted::Sheet(
        crafted::Rows(crafted::Row4(crafted::kAlice + "<c r=\"K4\" s=\"1\"><v>1</v></c>")));
    const QByteArray mallory = crafted::Sheet(crafted::Rows(crafted::Row4(crafted::kMallory)));
    const struct {
        const char* name;
        QByteArray workbook, styles;
        const char* k4;  // as shown: the first sheet's 1 in style 1, a date
    } cases[] = {
        {"a sheet listed in an ignorable namespace before the first",
         "<workbook " + ns +
             "><sheets><z:sheet name=\"M\" sheetId=\"2\" r:id=\"rId2\"/>"
             "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
         {},
         "1900-01-01"},
        {"a sheet listed in an extension list",
         "<workbook " + ns +
             "><extLst><ext uri=\"u\"><sheets><sheet name=\"M\" sheetId=\"2\" "
             "r:id=\"rId2\"/></sheets></ext></extLst><sheets><sheet name=\"A\" sheetId=\"1\" "
             "r:id=\"rId1\"/></sheets></workbook>",
         {},
         "1900-01-01"},
        {"a cell style in an ignorable namespace: style 1 is the date",
         {},
         "<styleSheet " + ns +
             "><numFmts><numFmt numFmtId=\"164\" formatCode=\"0\"/></numFmts>"
             "<cellXfs><xf numFmtId=\"0\"/><z:xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
             "</cellXfs></styleSheet>",
         "1900-01-01"},
        {"a number format of a differential format: style 1 is still a date",
         {},
         "<styleSheet " + ns +
             "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
             "</numFmts><dxfs><dxf><numFmt numFmtId=\"164\" formatCode=\"0\"/></dxf></dxfs>"
             "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>",
         "1900-01-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XlsxParts parts = {{QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                           {QStringLiteral("xl/worksheets/sheet2.xml"), mallory}};
        if (!c.workbook.isEmpty()) parts.push_back({QStringLiteral("xl/workbook.xml"), c.workbook});
        if (!c.styles.isEmpty()) parts.push_back({QStringLiteral("xl/styles.xml"), c.styles});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("listed.xlsx"));
        ASSERT_TRUE(WriteSheet(path, alice, {}, false, parts));
        users::WorkbookReader reader;
        ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
        ExpectCells(reader, {{4, 1, "\"101\""},
                             {4, 2, "\"Alice\""},
                             {4, 11, Quoted(c.k4).c_str()},
                             {4, 12, "\"\""}});
    }
}

// Every part is found through the relationships, read strictly: the parts a spreadsheet program
// opens are read, decoys under the usual names never, and relationships it refuses refuse the
// workbook.
TEST(XlsxPackage, PartsAreThoseTheRelationshipsName) {
    for (const crafted::Package& p : crafted::Packages()) {
        SCOPED_TRACE(p.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.xlsx"));
        ASSERT_TRUE(managertest::WriteZipParts(path, crafted::Parts(p)));
        users::WorkbookReader reader;
        const bool opened = reader.Open(path);
        if (p.row4.empty()) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(reader.Error().contains(QLatin1String(p.why)))
                << reader.Error().toStdString();
            continue;
        }
        EXPECT_TRUE(opened) << reader.Error().toStdString();
        EXPECT_EQ(reader.LastRow(), 4);
        for (int column = 1; opened && column <= 13; ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(Show(reader.Cell(4, column)),
                      Quoted(p.row4[static_cast<size_t>(column - 1)]));
        }
    }
}

// A target names a part from the folder of the part that names it, or from the package root,
// and never one outside the package or no part at all (vectors worked out by hand).
TEST(XlsxPackage, TargetsResolveFromThePartThatNamesThem) {
    const struct {
        const char* source;
        const char* target;
        const char* part;  // null: refused
    } cases[] = {
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "./sharedStrings.xml", "xl/sharedStrings.xml"},
        {"xl/worksheets/sheet1.xml", "../drawings/d.xml", "xl/drawings/d.xml"},
        {"xl/workbook.xml", "../book.xml", "book.xml"},
        {"book.xml", "a%20b.xml", "a b.xml"},
        {"xl/workbook.xml", "../../book.xml", nullptr},
        {"", "../book.xml", nullptr},
        {"xl/workbook.xml", "a/../../../b.xml", nullptr},
        {"xl/workbook.xml", "http://example.invalid/sheet1.xml", nullptr},
        {"xl/workbook.xml", "C:\\sheet1.xml", nullptr},
        {"xl/workbook.xml", "//host/xl/sheet1.xml", nullptr},
        {"xl/workbook.xml", "sheet1.xml?x=1", nullptr},
        {"xl/workbook.xml", "sheet1.xml#a", nullptr},
        {"xl/workbook.xml", "worksheets\\sheet1.xml", nullptr},
        {"xl/workbook.xml", "a%2Fb.xml", nullptr},
        {"xl/workbook.xml", "%2e%2e/%2E%2E/b.xml", nullptr},
        {"xl/workbook.xml", "a%00.xml", nullptr},
        {"xl/workbook.xml", "worksheets//sheet1.xml", nullptr},
        {"xl/workbook.xml", "worksheets/", nullptr},
        {"xl/workbook.xml", "worksheets/..", nullptr},
        {"xl/workbook.xml", ".", nullptr},
        {"xl/workbook.xml", "/", nullptr},
        {"xl/workbook.xml", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        QString part = QStringLiteral("unchanged");
        const bool resolved = users::ResolveXlsxTarget(QString::fromUtf8(c.source), c.target, part);
        EXPECT_EQ(resolved, c.part != nullptr);
        EXPECT_EQ(part.toStdString(), c.part ? c.part : "");
    }
    EXPECT_EQ(users::XlsxRelationshipsPart(QString()), "_rels/.rels");
    EXPECT_EQ(users::XlsxRelationshipsPart(QStringLiteral("xl/workbook.xml")),
              "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(users::XlsxRelationshipsPart(QStringLiteral("book.xml")), "_rels/book.xml.rels");
    // Relationship types in either form, compared as case-insensitive ASCII.
    EXPECT_TRUE(users::IsXlsxRelationshipType(
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
        "worksheet"));
    EXPECT_TRUE(users::IsXlsxRelationshipType(
        "http://purl.oclc.org/ooxml/officeDocument/relationships/Worksheet", "worksheet"));
    EXPECT_FALSE(users::IsXlsxRelationshipType(
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheets",
        "worksheet"));
    EXPECT_FALSE(users::IsXlsxRelationshipType("urn:x/worksheet", "worksheet"));
}

// A workbook saved as Strict Open XML reads as the same workbook saved the ordinary way.
TEST(XlsxPackage, AStrictWorkbookReadsAsTheOrdinaryOne) {
    const auto strict = crafted::StrictUsers();
    for (const auto& parts : {strict, crafted::Ordinary(strict)}) {
        SCOPED_TRACE(parts[3].second.left(200).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("users.xlsx"));
        ASSERT_TRUE(managertest::WriteZipParts(path, parts));
        users::WorkbookReader reader;
        ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
        EXPECT_EQ(reader.LastRow(), 5);
        ExpectCells(reader, {{1, 1, "\"User workbook\""},
                             {4, 1, "\"12\""},
                             {4, 2, "\"Ann\""},
                             {4, 3, "\"\""},
                             {4, 4, "\"Lee\""},
                             {4, 11, "\"1\""},
                             {4, 12, "\"ann\""},
                             {4, 13, "\"pw1\""},
                             {5, 1, "\"42\""},
                             {5, 2, "\"Bo\""},
                             {5, 3, "\"2024-03-01\""},
                             {5, 5, "\"1\""},
                             {5, 7, "\"98765\""}});
    }
}

// A <c> beside the rows, before or after them, is no cell, in pieces as read whole.
TEST(XlsxPieces, ACellBesideTheRowsIsNone) {
    using namespace pieces;
    const QByteArray rows = ManyRows(), cell = "<c r=\"Z1\"><v>9</v></c>";
    for (const QByteArray& xml : {Sheet(kHead + cell, rows), Sheet(kHead, rows, cell)}) {
        users::XlsxRows whole;
        QString error;
        ASSERT_TRUE(users::ParseXlsxWorksheet(Reader(xml), whole, error)) << error.toStdString();
        EXPECT_EQ(whole.rows.size(), 300u);
        EXPECT_EQ(whole.rows.Find(0, 26), nullptr);
        for (const size_t piece : {size_t{0}, size_t{1500}, users::kXlsxPieceBytes}) {
            SCOPED_TRACE(piece);
            users::XlsxRows in_pieces;
            ASSERT_TRUE(users::ParseXlsxWorksheetInPieces(Reader(xml), in_pieces, piece));
            EXPECT_EQ(Cells(in_pieces), Cells(whole));
        }
    }
}

// A row holds the cells present, in column order, whatever its width and the order the cells
// come in: one value in the last column costs one cell, not 16384.
TEST(XlsxPieces, ARowHoldsOnlyItsCells) {
    using namespace pieces;
    QByteArray rows;
    for (int r = 1; r <= 2000; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"XFD" + n + "\"><v>" + n + "</v></c>";
        if (r % 3 == 0)  // out of order, and a place read twice: the later read counts
            rows += "<c r=\"C" + n + "\"><v>x</v></c><c r=\"A" + n + "\"><v>a</v></c><c r=\"C" + n +
                    "\"><v>c</v></c>";
        rows += "</row>";
    }
    // The same cells with the rows backwards, which the parse lays out once all are read.
    QByteArray backwards;
    for (qsizetype end = rows.size(); end > 0;) {
        const qsizetype begin = rows.lastIndexOf("<row ", end - 1);
        backwards += rows.mid(begin, end - begin);
        end = begin;
    }
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "backwards" : "in order");
        const QByteArray xml = Sheet(kHead, reversed ? backwards : rows);
        users::XlsxRows whole;
        QString error;
        ASSERT_TRUE(users::ParseXlsxWorksheet(Reader(xml), whole, error)) << error.toStdString();
        ASSERT_EQ(whole.rows.size(), 2000u);
        for (const size_t r : {size_t{0}, size_t{2}, size_t{1999}}) {
            SCOPED_TRACE(r);
            const auto row = whole.rows[r];
            std::vector<int> columns;
            for (const users::XlsxCell& cell : row) columns.push_back(cell.column);
            const std::vector<int> want =
                r % 3 == 2 ? std::vector<int>{1, 3, 16384} : std::vector<int>{16384};
            EXPECT_EQ(columns, want);
            const users::XlsxCell* far = whole.rows.Find(r, 16384);
            ASSERT_NE(far, nullptr);
            EXPECT_EQ(whole.bytes.substr(far->offset, far->size), std::to_string(r + 1));
            EXPECT_EQ(whole.rows.Find(r, 2), nullptr);
            if (r % 3 == 2) {
                const users::XlsxCell* c = whole.rows.Find(r, 3);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(whole.bytes.substr(c->offset, c->size), "c");
            }
        }
        for (const size_t piece : {size_t{0}, size_t{1500}, users::kXlsxPieceBytes}) {
            SCOPED_TRACE(piece);
            users::XlsxRows in_pieces;
            if (users::ParseXlsxWorksheetInPieces(Reader(xml), in_pieces, piece)) {
                EXPECT_EQ(Cells(in_pieces), Cells(whole));
            }
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.xlsx"));
    ASSERT_TRUE(WriteSheet(path, Sheet(kHead, rows)));
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
    ExpectCells(reader, {{3, 1, "\"a\""},
                         {3, 3, "\"c\""},
                         {3, 16384, "\"3\""},
                         {4, 1, "\"\""},
                         {2000, 16384, "\"2000\""},
                         {2000, 16383, "\"\""}});
}

// A sheet of more cells than any import needs is refused, not held, and said so.
TEST(XlsxPieces, ASheetOfTooManyCellsIsRefused) {
    using namespace pieces;
    // Generated as it is read: kMaxXlsxCells + 1 empty values, a thousand to a row.
    const QByteArray head = kHead + "<sheetData>", tail = "</sheetData></worksheet>";
    QByteArray row;
    for (int c = 0; c < 1000; ++c) row += "<c><v/></c>";
    const size_t rows = users::kMaxXlsxCells / 1000 + 1;
    const auto reader = [&, at = size_t{0}, r = size_t{0}, text = QByteArray()](
                            char* to, qint64 size) mutable -> qint64 {
        if (at == static_cast<size_t>(text.size())) {
            at = 0;
            if (r > rows + 1) return 0;
            text = r == 0 ? head
                   : r <= rows
                       ? "<row r=\"" + QByteArray::number(qulonglong{r}) + "\">" + row + "</row>"
                       : tail;
            ++r;
        }
        const size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(text.size()) - at);
        std::memcpy(to, text.constData() + at, n);
        at += n;
        return static_cast<qint64>(n);
    };
    users::XlsxRows out;
    QString error;
    EXPECT_FALSE(users::ParseXlsxWorksheetInPieces(reader, out));
    EXPECT_FALSE(users::ParseXlsxWorksheet(reader, out, error));
    EXPECT_EQ(
        error,
        QStringLiteral("the first worksheet holds more than %1 cells").arg(users::kMaxXlsxCells));
    EXPECT_EQ(out.rows.size(), 0u);
}

// A worksheet whose compressed bytes are damaged half way is reported as a damaged part, not
// as the XML its first blocks made.
TEST(XlsxDamage, AWorksheetThatDoesNotInflateWholeIsDamaged) {
    QByteArray sheet = "<worksheet xmlns=\"" + pieces::kMain + "\"><sheetData>";
    uint32_t seed = 7;
    for (int r = 1; r <= 4000; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 5; ++c) {
            seed = seed * 1103515245u + 12345u;
            sheet += "<c><v>" + QByteArray::number(seed >> 4) + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.xlsx"));
    ASSERT_TRUE(WriteSheet(path, sheet));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The sheet is the last and by far the largest entry: its data holds the middle.
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = '\xFF';
    file.seek(0);
    file.write(bytes);
    file.close();
    users::WorkbookReader reader;
    EXPECT_FALSE(reader.Open(path));
    EXPECT_EQ(reader.Error().toStdString(), "the first worksheet is damaged");
}

// A part stored as it is and changed after the archive was made fails its checksum: it is
// damaged, whichever of its bytes changed.
TEST(XlsxDamage, AStoredPartChangedAfterZippingIsDamaged) {
    const QByteArray sheet =
        "<worksheet xmlns=\"" + pieces::kMain +
        "\"><sheetData><row r=\"4\"><c r=\"A4\"><v>101</v></c>"
        "<c r=\"L4\" t=\"inlineStr\"><is><t>Ann</t></is></c></row></sheetData></worksheet>";
    const QByteArray shared = "<sst xmlns=\"" + pieces::kMain + "\"><si><t>Bob</t></si></sst>";
    const struct {
        const char* name;
        QByteArray from, to;
        const char* error;
    } cases[] = {
        {"the worksheet", "<t>Ann</t>", "<t>Eve</t>", "the first worksheet is damaged"},
        {"the shared strings", "<t>Bob</t>", "<t>Eve</t>", "xl/sharedStrings.xml is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stored.xlsx"));
        ASSERT_TRUE(WriteSheet(path, sheet, shared, true));
        users::WorkbookReader reader;
        ASSERT_TRUE(reader.Open(path)) << reader.Error().toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        ASSERT_EQ(bytes.count(c.from), 1);
        bytes.replace(c.from, c.to);
        file.seek(0);
        file.write(bytes);
        file.close();
        EXPECT_FALSE(reader.Open(path));
        EXPECT_EQ(reader.Error().toStdString(), c.error);
    }
}

// A token of many MB (a comment of 63 MiB of "<rowx", within the part's cap) is read in
// seconds, in a row or before the rows; and while a workbook is read, the window's events run.
TEST(XlsxDamage, ALongTokenIsReadInSecondsWhileTheWindowRuns) {
    QByteArray comment = "<!--";
    comment += QByteArray("<rowx").repeated(63 * 1024 * 1024 / 5);
    comment += "-->";
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"in a row", "<worksheet xmlns=\"" + pieces::kMain + "\"><sheetData><row r=\"1\">" +
                         comment + "<c><v>1</v></c></row></sheetData></worksheet>"},
        {"before the rows", "<worksheet xmlns=\"" + pieces::kMain + "\">" + comment +
                                "<sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData>"
                                "</worksheet>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xlsx"));
        ASSERT_TRUE(WriteSheet(path, c.xml));
        EXPECT_LT(QFileInfo(path).size(), 200 * 1024);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(10);
        users::WorkbookReader reader;
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(reader.OpenWhileWindowRuns(path)) << reader.Error().toStdString();
        // It took minutes once; a loaded machine with sanitizers takes a few seconds.
        EXPECT_LT(took.elapsed(), 90000);
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(Show(reader.Cell(1, 1)), "\"1\"");
    }
}

// Damaged archives: a workbook without its sheet, a sheet that is not XML.
TEST(XlsxDamage, MissingOrBrokenPartsFailTheOpen) {
    QTemporaryDir dir;
    QFile source(Workbook(QStringLiteral("users.xlsx")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Renaming the sheet's entry (same length) in both directory records loses the sheet.
    bytes.replace("xl/worksheets/sheet1.xml", "xl/worksheets/sheetX.xml");
    const QString path = dir.filePath(QStringLiteral("renamed.xlsx"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    users::WorkbookReader reader;
    EXPECT_FALSE(reader.Open(path));
    EXPECT_FALSE(reader.Error().isEmpty());
}

}  // namespace

namespace {

QByteArray FileBytes(const QString& name) {
    QFile f(Workbook(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(XlsBoolErr, FindsTheFirstWorksheetsBooleanAndErrorCells) {
    const auto cells = users::XlsBoolErrCells(FileBytes(QStringLiteral("users.xls")));
    ASSERT_TRUE(cells);
    // Row 2, columns 21, 22 and 24 from 1: True, False and #DIV/0!; the second sheet has none.
    ASSERT_EQ(cells->size(), 3u);
    EXPECT_FALSE(cells->at({1, 20}).error);
    EXPECT_TRUE(cells->at({1, 20}).value);
    EXPECT_FALSE(cells->at({1, 21}).value);
    EXPECT_TRUE(cells->at({1, 23}).error);
}

// Cut short or with any one byte broken, a file yields nothing or some cells, and is never
// read beyond its end (the sanitizer build checks that).
TEST(XlsBoolErr, DamagedFilesAreNeverReadOutOfBounds) {
    const QByteArray whole = FileBytes(QStringLiteral("users.xls"));
    ASSERT_FALSE(whole.isEmpty());
    for (qsizetype cut : {qsizetype{0}, qsizetype{7}, qsizetype{511}, qsizetype{600},
                          whole.size() / 2, whole.size() - 1})
        EXPECT_FALSE(users::XlsBoolErrCells(whole.left(cut))) << cut;
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray broken = whole;
        broken[at] = static_cast<char>(broken[at] ^ 0xFF);
        (void)users::XlsBoolErrCells(broken);
    }
    EXPECT_FALSE(users::XlsBoolErrCells(FileBytes(QStringLiteral("not_a_workbook.xls"))));
}

// The first sheet's stream offset, in its BOUNDSHEET record, near the top of a 32-bit number:
// the offset and the record header after it must not wrap around to a small one.
TEST(XlsBoolErr, ASheetOffsetAtTheTopOfTheRangeFindsNoSheet) {
    const QByteArray whole = FileBytes(QStringLiteral("users.xls"));
    const qsizetype record = whole.indexOf(QByteArray("\x85\x00\x0D\x00\x07\x05\x00\x00", 8));
    ASSERT_GT(record, 0);
    for (const uint32_t offset : {0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        QByteArray broken = whole;
        for (int i = 0; i < 4; ++i)
            broken[record + 4 + i] = static_cast<char>(offset >> (8 * i) & 0xFF);
        EXPECT_FALSE(users::XlsBoolErrCells(broken));
    }
}

}  // namespace
