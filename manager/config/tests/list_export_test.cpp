// List export: the file byte for byte, the dialog and the messages.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "config/list_export.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

// Exports a small QTreeWidget through fnc_ListViewToCsv and checks the written file, the arguments
// the save dialog gets and the recorded message boxes. The fixture puts a FixedChooser in place of
// the dialog, so the path a test stores in `answer` is the one the export works with. Rows and
// answer must therefore be set before the export is called; the file and `boxes` are looked at
// afterwards.
class FixedChooser : public SaveFileChooser {
  public:
    QString ChooseSaveFile(const QString& f, const QString& filt) override {
        folder = f;
        filter = filt;
        return answer;
    }
    QString answer, folder, filter;
};

class ListExport : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The chooser in use before is kept for TearDown, as a pointer to this fixture's member
        // must not stay registered after the test.
        previous_chooser = SetSaveFileChooser(&chooser);
        list.setHeaderLabels({"Type", "Date", "Name"});
    }
    void TearDown() override {
        SetSaveFileChooser(previous_chooser);
        ProgramFolderTest::TearDown();
    }
    void Row(const QStringList& cells) {
        // Built with the list as parent, the item is appended to it and deleted with it.
        auto* item = new QTreeWidgetItem(&list);
        for (int i = 0; i < cells.size(); ++i) item->setText(i, cells[i]);
    }
    QTreeWidget list;
    FixedChooser chooser;
    SaveFileChooser* previous_chooser = nullptr;
};

TEST_F(ListExport, EveryColumnByteForByte) {
    Row({"ACC", "2024-01-07", "Kim"});
    Row({"SYS", "2024-01-08", "Lee, Park"});
    Row({"ACC", "", "say \"hi\"\nthere"});
    chooser.answer = Path("out.csv");
    ASSERT_TRUE(Mod_GeneralFun::fnc_ListViewToCsv(&list, "1"));
    // Each row, the header included, ends with a comma and CRLF. Quotes inside a cell are doubled,
    // and its bare line feed stays as it is within the quoted cell.
    EXPECT_EQ(ReadFile("out.csv"),
              "Type,Date,Name,\r\n"
              "ACC,2024-01-07,Kim,\r\n"
              "SYS,2024-01-08,\"Lee, Park\",\r\n"
              "ACC,,\"say \"\"hi\"\"\nthere\",\r\n");
    EXPECT_EQ(chooser.folder, Path("ExcelOutput"));
    EXPECT_EQ(chooser.filter, "Excel Files(*.csv)");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, Path("out.csv"));
    EXPECT_EQ(boxes.shown[0].title, "confirm");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Information);
}

TEST_F(ListExport, FromSecondColumn) {
    Row({"ACC", "2024-01-07", "Kim"});
    chooser.answer = Path("out.csv");
    // Columns count from one here, so "2" drops Type from the header and the row alike.
    ASSERT_TRUE(Mod_GeneralFun::fnc_ListViewToCsv(&list, "2"));
    EXPECT_EQ(ReadFile("out.csv"), "Date,Name,\r\n2024-01-07,Kim,\r\n");
}

TEST_F(ListExport, EmptyListWritesHeaderAndConfirms) {
    chooser.answer = Path("out.csv");
    // Longer than the new contents, so a write that did not truncate the file would leave a tail.
    WriteFile("out.csv", "old contents that are replaced");
    ASSERT_TRUE(Mod_GeneralFun::fnc_ListViewToCsv(&list, "1"));
    EXPECT_EQ(ReadFile("out.csv"), "Type,Date,Name,\r\n");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, Path("out.csv"));
}

TEST_F(ListExport, CancelledDialogEndsQuietly) {
    chooser.answer = QString();
    EXPECT_FALSE(Mod_GeneralFun::fnc_ListViewToCsv(&list, "1"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListExport, FailedWriteIsReported) {
    chooser.answer = Path("no/such/folder/out.csv");
    EXPECT_FALSE(Mod_GeneralFun::fnc_ListViewToCsv(&list, "1"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_TRUE(boxes.shown[0].text.contains(Path("no/such/folder/out.csv")));
}

}  // namespace
