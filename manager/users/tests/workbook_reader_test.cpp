// The workbook reader over the committed .xls and .xlsx workbooks (made by
// workbooks/make_workbooks.py) and over archives damaged on purpose.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "users/workbook_reader.h"
#include "users/xls_boolerr.h"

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

}  // namespace
