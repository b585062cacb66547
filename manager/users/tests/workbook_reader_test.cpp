// The workbook reader over the committed .xls and .xlsx workbooks (made by
// workbooks/make_workbooks.py) and over archives damaged on purpose.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "users/workbook_reader.h"

namespace {

QString Workbook(const QString& name) {
    return QStringLiteral(PORTORA_WORKBOOKS "/") + name;
}

std::string Show(const std::optional<QString>& cell) {
    return cell ? "\"" + cell->toStdString() + "\"" : "error";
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
        EXPECT_EQ(Show(reader.Cell(c.row, c.column)), "\"" + std::string(c.want) + "\"");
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

INSTANTIATE_TEST_SUITE_P(Workbooks, BothFormats, ::testing::Values(".xls", ".xlsx"),
                         [](const auto& info) { return std::string(info.param + 1); });

// Booleans and error values are told apart only in .xlsx: libfreexl reads both kinds of the
// .xls BOOLERR record as the numbers 1 and 0.
TEST(XlsxCells, BooleansAndErrorValues) {
    users::WorkbookReader reader;
    ASSERT_TRUE(reader.Open(Workbook(QStringLiteral("users.xlsx"))));
    EXPECT_EQ(Show(reader.Cell(2, 21)), "\"True\"");
    EXPECT_EQ(Show(reader.Cell(2, 22)), "\"False\"");
    EXPECT_EQ(Show(reader.Cell(2, 24)), "error");
    ASSERT_TRUE(reader.Open(Workbook(QStringLiteral("error_cell.xlsx"))));
    EXPECT_EQ(Show(reader.Cell(5, 9)), "error");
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
