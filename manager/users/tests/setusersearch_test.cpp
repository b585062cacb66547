// The user search, headless: what it lists for each selector and text, its header sorting,
// the Enter key, and the position it hands to the editor.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <optional>

#include "data/user_table.h"
#include "testing/program_folder_test.h"
#include "users/f_setusersearch.h"

namespace {

// Each test fills the in-memory member table with Users, builds the dialog with Open, works its
// widgets directly and reads the outcome back from the tree with Column. Users comes before Open
// because the dialog lists its rows as soon as it is built, without a search. The dialog reports a
// chosen position through the callback given to its constructor, which the fixture keeps in
// `moved`; an empty `moved` means the editor was not told to move.
struct User {
    const char* id;
    const char* name;
    const char* card;
};

class UserSearch : public managertest::ProgramFolderTest {
  protected:
    // Entries count from 1, so n is raised before the first write and each index is reserved
    // before it is filled. The company ID follows the position: the third user gets C3.
    void Users(std::initializer_list<User> list) {
        members::UserTable& t = members::Users();
        int n = 0;
        for (const User& u : list) {
            t.Reserve(++n);
            t.UserID[n] = QString::fromLatin1(u.id);
            t.DisplayName[n] = QString::fromUtf8(u.name);
            t.CardID[n] = QString::fromLatin1(u.card);
            t.CompanyID[n] = QStringLiteral("C%1").arg(n);
            t.Department[n] = QStringLiteral("D");
        }
        t.UserTableCount = static_cast<int16_t>(n);
    }
    F_SetUserSearch& Open() {
        // The callback captures the fixture, so the form must not outlive it. A second Open
        // replaces the dialog but does not clear `moved`.
        form = std::make_unique<F_SetUserSearch>([this](int16_t i) { moved = i; });
        return *form;
    }
    // One column of the rows listed, top to bottom.
    QStringList Column(int c) {
        QStringList texts;
        for (int r = 0; r < form->ListView1->topLevelItemCount(); ++r)
            texts << form->ListView1->topLevelItem(r)->text(c);
        return texts;
    }
    // The selector is the index in ComboSearch: 1 looks in the names, 2 in the user IDs, 3 in the
    // card numbers, and 0 lists everyone whatever the text says.
    void Search(int selector, const QString& text) {
        form->ComboSearch->setCurrentIndex(selector);
        form->TextSearch->setText(text);
        form->cmdSearch->click();
    }

    std::unique_ptr<F_SetUserSearch> form;
    std::optional<int16_t> moved;
};

TEST_F(UserSearch, OpensListingEveryoneByName) {
    Users({{"00000001", "Alpha", "11"}, {"00000002", "Cabin", "12"}});
    Open();
    EXPECT_EQ(form->windowTitle(), "Search User");
    EXPECT_EQ(form->ComboSearch->currentText(), "User Name");
    EXPECT_TRUE(form->ListView1->isColumnHidden(0));
    const QTreeWidgetItem* header = form->ListView1->headerItem();
    EXPECT_EQ(header->text(1), "User ID");
    EXPECT_EQ(header->text(2), "Company ID");
    EXPECT_EQ(header->text(3), "Card ID");
    EXPECT_EQ(header->text(4), "Name");
    EXPECT_EQ(header->text(5), "Department");
    // The hidden column holds the 1-based table position as text.
    EXPECT_EQ(Column(0), QStringList({"1", "2"}));
    EXPECT_EQ(Column(4), QStringList({"Alpha", "Cabin"}));
}

TEST_F(UserSearch, Matching) {
    // "ab" stands in the middle, at the end and at the start of three names, so only a search for
    // any part of the name finds them all.
    Users({{"00000001", "Alpha", "0000000012"},
           {"00000012", " Cabin ", "0000000500"},
           {"00000120", "Tab", "0000000777"},
           {"00001200", "Ab", "0000000001"}});
    Open();
    const struct {
        int selector;
        const char* text;
        QStringList ids;
    } cases[] = {
        {1, "ab", {"00000012", "00000120", "00001200"}},
        {1, "AB", {"00000012", "00000120", "00001200"}},
        {1, " cabin ", {"00000012"}},  // both sides trimmed
        {2, " 0012 ", {"00000012", "00000120", "00001200"}},
        {3, "12", {"00000001"}},
        {3, "0000000001", {"00001200"}},
        {1, "", {"00000001", "00000012", "00000120", "00001200"}},
        {0, "zzz", {"00000001", "00000012", "00000120", "00001200"}},
        {1, "zzz", {}},
    };
    // All searches use the same open dialog, so each must clear the rows of the one before; the
    // search that finds nobody comes last, when rows are still listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " \"" << c.text << '"');
        Search(c.selector, QString::fromLatin1(c.text));
        EXPECT_EQ(Column(1), c.ids);
    }
}

TEST_F(UserSearch, EnterSearchesAndIsNotTyped) {
    Users({{"00000001", "Alpha", "1"}, {"00000002", "Cabin", "2"}});
    Open();
    // Shown so that the visibility check at the end can tell an open dialog from one that Enter
    // closed.
    form->show();
    form->TextSearch->setText(QStringLiteral("cab"));
    QTest::keyClick(form->TextSearch, Qt::Key_Return);
    EXPECT_EQ(Column(4), QStringList({"Cabin"}));
    EXPECT_EQ(form->TextSearch->text(), "cab");
    EXPECT_TRUE(form->isVisible());  // no button took the key
    EXPECT_FALSE(moved);
}

TEST_F(UserSearch, HeaderClicksAlternatePerColumn) {
    Users({{"00000002", "Bo", "9"}, {"00000010", "Al", "10"}, {"00000001", "Cy", "100"}});
    Open();
    QHeaderView* header = form->ListView1->header();
    const struct {
        int column;
        QStringList names;
    } clicks[] = {
        {4, {"Cy", "Bo", "Al"}},                           // first click: descending
        {4, {"Al", "Bo", "Cy"}}, {1, {"Al", "Bo", "Cy"}},  // a column of its own starts descending
        {4, {"Cy", "Bo", "Al"}}, {3, {"Bo", "Cy", "Al"}},  // by text: "9" > "100" > "10"
        {0, {"Cy", "Al", "Bo"}},  // the hidden number column sorts as text too
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.column);
        // The signal is emitted directly, as no mouse click can reach the hidden column 0.
        emit header->sectionClicked(c.column);
        EXPECT_EQ(Column(4), c.names);
    }
}

TEST_F(UserSearch, OkMovesTheEditorToTheFirstHolder) {
    Users({{"00000001", "Alpha", "1"}, {"00000007", "Twin", "2"}, {"00000007", "Twin", "3"}});
    Open();
    Search(1, QStringLiteral("twin"));
    // Row 1 is the second twin, at table position 3, yet OK reports 2: the first matching entry
    // wins over the row selected.
    form->ListView1->setCurrentItem(form->ListView1->topLevelItem(1));
    form->cmdOK->click();
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(UserSearch, OkWithoutARowOnlyCloses) {
    Users({{"00000001", "Alpha", "1"}});
    Open();
    Search(1, QStringLiteral("nobody"));
    form->cmdOK->click();
    EXPECT_FALSE(moved);
    // Only the count is reset; the first entry keeps its texts, so the list has to go by the
    // count.
    members::Users().UserTableCount = 0;
    Open();
    form->cmdOK->click();
    EXPECT_FALSE(moved);
    Open();
    form->cmdCancel->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the search with a few users listed.
TEST_F(UserSearch, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    Users({{"00000001", "Alpha Stone", "0000000011"},
           {"00000012", "Cabin Boy", "0000000500"},
           {"00000042", "Ann Lee", "0000004242"},
           {"00000120", "Tab Hunter", "0000000777"}});
    Open();
    // Finds Cabin Boy and Tab Hunter, so the picture shows a filtered list.
    Search(1, QStringLiteral("ab"));
    form->show();
    QTest::qWait(100);
    // The folder must exist already, since saving a pixmap does not create it.
    form->grab().save(folder + QStringLiteral("/user_search.png"));
}

}  // namespace
