// The site connection text, from Setup.INI's five values or from conn.ini [vm_db].
#include <gtest/gtest.h>

#include "config/setup_config.h"
#include "config/setup_keys.h"
#include "integration/mod_process.h"
#include "integration/vm_database.h"
#include "testing/program_folder_test.h"

namespace {

// After the name come the five arguments in the order the function takes them, then the text
// expected from them.
struct TextCase {
    const char *name, *ip, *db, *id, *pw, *port, *text;
};

// A port follows the server after a comma when it is all digits and not zero; otherwise it is left
// out whole, so 14x3 does not become 14. A value with a semicolon, an equals sign, a brace or a
// blank at either end is put in braces, and a closing brace inside it is doubled: {d} becomes
// {{d}}}.
TEST(ConnectionText, FromFiveValues) {
    const TextCase cases[] = {
        {"with port", "10.1.2.3", "MARLO_QN", "sa", "7395", "1433",
         "DRIVER={SQL SERVER};SERVER=10.1.2.3,1433;UID=sa;PWD=7395;DATABASE=MARLO_QN"},
        {"port 0", "10.1.2.3", "MARLO_QN", "sa", "7395", "0",
         "DRIVER={SQL SERVER};SERVER=10.1.2.3;UID=sa;PWD=7395;DATABASE=MARLO_QN"},
        {"port 00", "h", "d", "u", "p", "00",
         "DRIVER={SQL SERVER};SERVER=h;UID=u;PWD=p;DATABASE=d"},
        {"no port", "h", "d", "u", "p", "", "DRIVER={SQL SERVER};SERVER=h;UID=u;PWD=p;DATABASE=d"},
        {"port not digits", "h", "d", "u", "p", "14x3",
         "DRIVER={SQL SERVER};SERVER=h;UID=u;PWD=p;DATABASE=d"},
        {"port with a blank", "h", "d", "u", "p", " 1433",
         "DRIVER={SQL SERVER};SERVER=h;UID=u;PWD=p;DATABASE=d"},
        {"port attribute", "h", "d", "u", "p", "1;PORT=9",
         "DRIVER={SQL SERVER};SERVER=h;UID=u;PWD=p;DATABASE=d"},
        {"password with ; and }", "10.1.2.3", "MARLO_QN", "sa", "a;b}c", "1433",
         "DRIVER={SQL SERVER};SERVER=10.1.2.3,1433;UID=sa;PWD={a;b}}c};DATABASE=MARLO_QN"},
        {"braces and =", "h", "{d}", "u=v", "p", "0",
         "DRIVER={SQL SERVER};SERVER=h;UID={u=v};PWD=p;DATABASE={{d}}}"},
        {"edge blanks", " h", "d ", "u", " ", "0",
         "DRIVER={SQL SERVER};SERVER={ h};UID=u;PWD={ };DATABASE={d }"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(IntegrationConnectionText(c.ip, c.db, c.id, c.pw, c.port), c.text) << c.name;
}

// WithoutPassword is given just the message, so it has to take the password from the connection
// text in Setup. A message may hold it bare or in its braced and doubled form, and both must turn
// into the same four stars.
TEST(ConnectionText, PasswordBlankedOut) {
    ::Setup().IntegrationConnectionText =
        IntegrationConnectionText("h", "d", "u", "a;b}c", "0");  // PWD={a;b}}c}
    EXPECT_EQ(Mod_Process::WithoutPassword("login a;b}c failed for PWD={a;b}}c};"),
              "login **** failed for PWD=****;");
    ::Setup().IntegrationConnectionText = IntegrationConnectionText("h", "d", "u", "s3cret", "0");
    EXPECT_EQ(Mod_Process::WithoutPassword("bad s3cret"), "bad ****");
}

// Starts each test with a known text in Setup, so that a test can tell whether conn.ini replaced
// it or left it alone.
class ConnIni : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ::Setup().IntegrationConnectionText = kFromSetup;
    }
    const QString kFromSetup = QStringLiteral("DRIVER={SQL SERVER};SERVER=setup");
};

// The cases run one after another on the same Setup. A key the file lacks takes its fixed default,
// not the value of the case before: the third file names no db and gets dbname.
TEST_F(ConnIni, Sections) {
    struct Case {
        const char* name;
        QByteArray file;
        const char* text;
    };
    // Longer than a value may be: 127 of the 200 characters must remain.
    const QByteArray long_db = QByteArray(200, 'd');
    const Case cases[] = {
        {"all keys", "[vm_db]\r\nip=10.1.2.3\r\ndb=MARLO_QN\r\nid=sa\r\npw=7395\r\nport=1433\r\n",
         "DRIVER={SQL SERVER};SERVER=10.1.2.3,1433;UID=sa;PWD=7395;DATABASE=MARLO_QN"},
        {"no section", "[other]\nip=1.1.1.1\n",
         "DRIVER={SQL SERVER};SERVER=127.0.0.1;UID=id;PWD=pw;DATABASE=dbname"},
        {"names in any case, other sections not read",
         "[db2]\nIP=9.9.9.9\n[VM_DB]\nIP=10.0.0.1\nPORT=0\nPw=x;y\n",
         "DRIVER={SQL SERVER};SERVER=10.0.0.1;UID=id;PWD={x;y};DATABASE=dbname"},
        {"127 characters at most", "[vm_db]\ndb=" + long_db + "\n",
         "DRIVER={SQL SERVER};SERVER=127.0.0.1;UID=id;PWD=pw;DATABASE="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("conn.ini", c.file);
        Mod_Process::fnc_ReadConnIni();
        QString expected = QString::fromLatin1(c.text);
        // The long-name case is the one whose expected text ends in an equals sign; its 127
        // letters are added here, as the table holds plain literals.
        if (expected.endsWith(u'=')) expected += QString(127, u'd');
        EXPECT_EQ(::Setup().IntegrationConnectionText, expected);
    }
    // A file that exists raises no message box, even when it has no [vm_db] section.
    EXPECT_TRUE(boxes.shown.empty());
}

// A missing file is not read as an empty one: the user is shown the path, and the text already in
// Setup stays instead of giving way to the defaults.
TEST_F(ConnIni, MissingFileShowsItsPath) {
    Mod_Process::fnc_ReadConnIni();
    // Must stop the test when it fails, because the lines below index the first box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, Path("conn.ini"));
    EXPECT_EQ(boxes.shown[0].title, "confirm");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(::Setup().IntegrationConnectionText, kFromSetup);
}

}  // namespace
