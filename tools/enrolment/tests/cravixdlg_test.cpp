// The dialog headless over the stand-in engine: start-up, an enrolment, every failure, the end
// of the program with or without an enrolment running, and the about box.
#include "cravixdlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace ravix {
namespace {

namespace fs = std::filesystem;

// Records each message text and returns at once, so an enrolment under test never waits for
// someone to close a box.
struct Boxes : RavixMessages {
    QStringList shown;
    void Show(const QString& text) override { shown << text; }
};
// Keeps the beeps in order. onBeep runs inside Beep(), after the kind is stored, which lets a test
// act at an exact point of an enrolment.
struct Beeps : RavixBeeps {
    std::vector<unsigned> kinds;
    std::function<void(unsigned)> onBeep;
    void Beep(unsigned kind) override {
        kinds.push_back(kind);
        if (onBeep) onBeep(kind);
    }
};

// The folder is named by process ID, so test processes running side by side don't share files.
// Within one process the name repeats, which is why SetUp() clears it first. The environment must
// be set before a test builds its dialog, because the constructor already opens the engine.
class RavixDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ravix_dlg_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        script = folder / "script.txt";
        journal = folder / "journal.txt";
        ::setenv("RAVIX_ENGINE", FAKE_NPX, 1);
        ::setenv("RAVIX_ENGINE_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("RAVIX_ENGINE");
        ::unsetenv("RAVIX_ENGINE_SCRIPT");
        fs::remove_all(folder);
    }
    // Replaces the whole script and adds the journal line at the end. A text that isn't empty has
    // to end in a newline, or "journal" would run into its last line.
    void Script(const std::string& text) {
        std::ofstream(script) << text << "journal " << journal.string() << "\n";
    }
    // One line per engine call: the command and its p2, so "34 1" is command 34 for sample 1. When
    // the engine was never loaded there is no file, and the result is empty.
    std::vector<std::string> Journal() const {
        std::ifstream in(journal);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Looks a button up by its exact caption and gives null if none matches. The tests use the
    // result directly, so a changed caption has to be changed here too.
    QPushButton* Button(CRavixDlg& d, const char* text) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    fs::path folder, script, journal;
    Boxes boxes;
    Beeps beeps;
};

// Either form of the argument names the same user and the same file, rebuilt from the number.
TEST_F(RavixDlgTest, StartAndEnrolOneFinger) {
    for (const char* argument : {"00000042.dat", "42.dat"}) {
        SCOPED_TRACE(argument);
        // Without this the second pass could find the first pass's file and succeed without saving
        // anything.
        fs::remove_all(folder / "FingerTemplete");
        // Three samples, each a probe of 50 (above 45, so one image is enough) followed by -1 for
        // the lifted finger. The even fill of 200 makes the picture easy to find in the window
        // later.
        Script("probes 50 -1 50 -1 50 -1\nimage-fill 200\n");
        beeps.kinds.clear();
        CRavixDlg dlg(argument, folder, &boxes, &beeps);
        EXPECT_EQ(dlg.windowTitle(), "Get Finger Templete (TXR-846)");
        EXPECT_EQ(dlg.UserId(), 42u);
        auto* id = dlg.findChild<QLineEdit*>();
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->text(), "42");
        EXPECT_FALSE(id->isEnabled());
        // Compares both ways: button "1" must be checked and the others must not be.
        for (QRadioButton* r : dlg.findChildren<QRadioButton*>())
            EXPECT_EQ(r->isChecked(), r->text() == "1");
        EXPECT_EQ(dlg.Status(), "FP Engine Opened.");
        EXPECT_EQ(beeps.kinds, (std::vector<unsigned>{kBeepExclamation}));
        EXPECT_TRUE(Button(dlg, "Register Start")->isEnabled());
        EXPECT_FALSE(Button(dlg, "Stop")->isEnabled());
        // click() returns only when the whole enrolment has ended, so the lines below see its
        // final state.
        Button(dlg, "Register Start")->click();
        EXPECT_EQ(dlg.Status(), "Save OK!");
        EXPECT_EQ(fs::file_size(folder / "FingerTemplete" / "00000042.dat"), 1416u);
        EXPECT_FALSE(fs::exists(folder / "FingerTemplete1"));
        EXPECT_TRUE(Button(dlg, "Register Start")->isEnabled());
        EXPECT_FALSE(Button(dlg, "Stop")->isEnabled());
        EXPECT_TRUE(boxes.shown.isEmpty());  // one finger: no "first fingerprint" box
        // The last finger picture at (15, 49), drawn again whenever the window is painted.
        const QImage shown = dlg.grab().toImage();
        // Two opposite corners and the middle of a 256 by 256 picture: 15 + 255 = 270 and 49 + 255
        // = 304 are its last column and row, and (143, 177) is 128 in from the first corner.
        for (const QPoint at : {QPoint(15, 49), QPoint(15 + 255, 49 + 255), QPoint(143, 177)})
            EXPECT_EQ(qGray(shown.pixel(at)), 200) << at.x() << "," << at.y();
        // The pixel diagonally outside the corner must differ, or a picture placed too far up and
        // left would pass as well.
        EXPECT_NE(qGray(shown.pixel(14, 48)), 200);
    }
}

// Every failure of the enrolment, through the dialog and the loaded stand-in: the box, the
// status line, the beeps, the files (an old one left as it was, none created) and the buttons.
TEST_F(RavixDlgTest, Failures) {
    // When Stop is pressed: before a finger has been seen, or after the first sample while the
    // finger still rests on the scanner.
    enum class Press { None, Start, StopWhileSampling, StopWhileLifting };
    // Rows are filled by position, so one that sets engine has to give argument too. The other
    // rows leave both at their defaults.
    struct Case {
        const char* name;
        std::string script;
        Press press;
        QStringList boxes;
        QString status;
        std::vector<unsigned> beeps;
        bool startEnabled, stopEnabled;
        std::string lastCall;  // the engine is called no more after the failure
        const char* argument = "00000042.dat";
        bool engine = true;
    };
    const QString check = "Please check USB Scanner!";
    // Enough for three samples. There is no -1 at the end because nothing waits for a lift after
    // the third.
    const std::string finger = "probes 50 -1 50 -1 50\n";
    std::string stays = "probes";  // the finger is never lifted
    // Far more probes than the stop needs, so the script can't run out and look like a lifted
    // finger. The row that uses it adds the newline.
    for (int i = 0; i < 1000; ++i) stays += " 50";
    // A fail line names the command, its result and, if given, the call at which it fails. "fail
    // 61 1 2" lets the first 61 pass during sampling and fails the second, in the wait for the
    // lift. That row therefore has a second exclamation beep, for the accepted sample. For command
    // 35 the beeps are one for the opening, three for the samples and one for the failure.
    const Case cases[] = {
        {"library missing",
         "",
         Press::Start,
         {"Can't load the FP library."},
         "Can't load the FP library.",
         {},
         false,
         false,
         "",
         "00000042.dat",
         false},
        {"command 1 fails",
         finger + "fail 1 5\n",
         Press::Start,
         {},
         "FP Engine Open fail!. Please restart program!",
         {kBeepOk},
         false,
         false,
         "1 0"},
        {"user ID 0",
         finger,
         Press::Start,
         {"Input user ID and restart"},
         "FP Engine Opened.",
         {kBeepExclamation},
         false,
         true,
         "1 0",
         "abc"},
        {"command 31 refused",
         finger + "fail 31 1\n",
         Press::Start,
         {},
         "FP Engine Opened.",
         {kBeepExclamation, kBeepHand},
         false,
         true,
         "31 0"},
        {"command 61 fails while sampling",
         finger + "fail 61 1 1\n",
         Press::Start,
         {check},
         "Capture fail.",
         {kBeepExclamation, kBeepHand},
         true,
         false,
         "61 0"},
        {"command 61 fails while lifting",
         finger + "fail 61 1 2\n",
         Press::Start,
         {check},
         "Capture fail.",
         {kBeepExclamation, kBeepExclamation},
         true,
         false,
         "61 0"},
        {"command 63 fails",
         finger + "fail 63 1\n",
         Press::Start,
         {check},
         "Get image fail.",
         {kBeepExclamation, kBeepHand},
         true,
         false,
         "63 0"},
        {"command 64 fails",
         finger + "fail 64 1\n",
         Press::Start,
         {},
         "Can't extract feature.",
         {kBeepExclamation, kBeepHand},
         true,
         false,
         "64 0"},
        {"command 35 negative",
         finger + "fail 35 -1\n",
         Press::Start,
         {},
         "Fp Merge Error!",
         {kBeepExclamation, kBeepExclamation, kBeepExclamation, kBeepExclamation, kBeepHand},
         true,
         false,
         "35 0"},
        {"Stop while sampling",
         "",
         Press::StopWhileSampling,
         {},
         "Registering stopped.",
         {kBeepExclamation, kBeepHand},
         true,
         false,
         "31 0"},
        {"Stop while lifting",
         stays + "\n",
         Press::StopWhileLifting,
         {},
         "Registering stopped.",
         {kBeepExclamation, kBeepExclamation, kBeepHand},
         true,
         false,
         "34 1"},
    };
    const fs::path first = folder / "FingerTemplete" / "00000042.dat";
    const fs::path second = folder / "FingerTemplete1" / "00000042.dat";
    for (const Case& c : cases) {
        // A failure must neither create a file nor touch one that is there, so each row runs once
        // without and once with an old file.
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", old file" : ", no file"));
            fs::remove_all(folder / "FingerTemplete");
            // Otherwise the last line could come from the run before, above all in the row where
            // no engine is loaded and nothing is written.
            fs::remove(journal);
            if (existing) {
                fs::create_directories(first.parent_path());
                std::ofstream(first) << "old";
            }
            Script(c.script);
            ::setenv("RAVIX_ENGINE", c.engine ? FAKE_NPX : (folder / "libNPX.so").c_str(), 1);
            boxes.shown.clear();
            beeps.kinds.clear();
            // The handler of an earlier run refers to that run's dialog and counter, which are
            // gone. It has to be dropped before the new constructor beeps.
            beeps.onBeep = nullptr;
            CRavixDlg dlg(c.argument, folder, &boxes, &beeps);
            int successes = 0;
            // Posted before the click on "Register Start", because that click doesn't return until
            // the enrolment ends. The timer is then served when the enrolment pumps events.
            if (c.press == Press::StopWhileSampling)
                QTimer::singleShot(0, &dlg, [&] { Button(dlg, "Stop")->click(); });
            // Installed after the dialog is built, so the opening beep isn't counted and the first
            // exclamation is the first sample's. Stop is posted rather than clicked inside Beep(),
            // so it arrives at a later pump, during the wait for the lift.
            if (c.press == Press::StopWhileLifting)  // after the first sample's beep
                beeps.onBeep = [&](unsigned kind) {
                    if (kind == kBeepExclamation && ++successes == 1)
                        QTimer::singleShot(0, &dlg, [&] { Button(dlg, "Stop")->click(); });
                };
            // click() does nothing on a disabled button, so a dialog that disabled it after a
            // failed opening keeps the status it already shows.
            if (c.press != Press::None) Button(dlg, "Register Start")->click();
            EXPECT_EQ(boxes.shown, c.boxes);
            EXPECT_EQ(dlg.Status(), c.status);
            EXPECT_EQ(beeps.kinds, c.beeps);
            EXPECT_EQ(Button(dlg, "Register Start")->isEnabled(), c.startEnabled);
            EXPECT_EQ(Button(dlg, "Stop")->isEnabled(), c.stopEnabled);
            const auto calls = Journal();
            EXPECT_EQ(calls.empty() ? "" : calls.back(), c.lastCall);
            if (existing) {
                std::ifstream in(first);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
            } else {
                EXPECT_FALSE(fs::exists(first));
            }
            EXPECT_FALSE(fs::exists(second));
        }
    }
}

// "Exit", Esc and the close box, with and without an enrolment running: a running one is
// stopped, and the engine is closed after its last call, before the program ends.
TEST_F(RavixDlgTest, EndingClosesTheEngineLast) {
    struct Case {
        const char* name;
        std::function<void(CRavixDlg&)> end;
    };
    const Case cases[] = {
        {"Exit", [this](CRavixDlg& d) { Button(d, "Exit")->click(); }},
        {"Esc", [](CRavixDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](CRavixDlg& d) { d.close(); }},
        {"SIGTERM",
         [](CRavixDlg& d) {
             // Has to come before raise(): the default action of SIGTERM would end the test
             // process itself.
             d.EndOnCloseSignals();
             ::raise(SIGTERM);
         }},
    };
    for (const Case& c : cases) {
        for (bool enrolling : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (enrolling ? " while enrolling" : " when idle"));
            fs::remove(journal);
            Script("probes 50\n");  // the first image is taken at once
            beeps.kinds.clear();
            CRavixDlg dlg("42.dat", folder, &boxes, &beeps);
            // Runs once exec() has started its event loop, so the dialog is ended from inside its
            // own run, as a user would do it.
            QTimer::singleShot(0, &dlg, [&] {
                if (!enrolling) return c.end(dlg);
                // Served at the enrolment's second pump: the image is taken and the feature
                // not yet extracted, so the engine is still to be called.
                QTimer::singleShot(0, &dlg,
                                   [&] { QTimer::singleShot(0, &dlg, [&] { c.end(dlg); }); });
                // Comes after the timer is posted, since this call stays inside the enrolment
                // until c.end has stopped it.
                Button(dlg, "Register Start")->click();
            });
            // The program ends when the dialog's run ends.
            EXPECT_EQ(dlg.exec(), QDialog::Rejected);
            const auto calls = Journal();
            ASSERT_FALSE(calls.empty());
            // Command 2 closes the engine. It must be called once, even though both the ending and
            // the dialog's destruction could lead to it.
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "2 0"), 1);
            if (enrolling) {
                // The sample under way is finished, then nothing but the close.
                ASSERT_GE(calls.size(), 3u);
                // Extract the feature, add it as sample 1, close. The size check above keeps end()
                // - 3 inside the vector.
                EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                          (std::vector<std::string>{"64 0", "34 1", "2 0"}));
                EXPECT_EQ(dlg.Status(), "Registering stopped.");
                // In order: engine opened, sample accepted, enrolment stopped, engine closed. The
                // idle run has only the first and the last.
                EXPECT_EQ(beeps.kinds, (std::vector<unsigned>{kBeepExclamation, kBeepExclamation,
                                                              kBeepHand, kBeepExclamation}));
            } else {
                EXPECT_EQ(calls, (std::vector<std::string>{"1 0", "2 0"}));
                EXPECT_EQ(beeps.kinds, (std::vector<unsigned>{kBeepExclamation, kBeepExclamation}));
            }
            EXPECT_FALSE(fs::exists(folder / "FingerTemplete" / "00000042.dat"));
        }
    }
}

TEST_F(RavixDlgTest, AboutBox) {
    Script("");
    CRavixDlg dlg("42.dat", folder, &boxes, &beeps);
    // With this policy Qt builds the right-click menu from the widget's own actions, which is
    // where the loop below looks for the entry.
    EXPECT_EQ(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* about = nullptr;
    for (QAction* a : dlg.actions())
        if (a->text() == "&About Ravix...") about = a;
    ASSERT_NE(about, nullptr);
    QString title;
    QStringList texts;
    bool answered = false;
    // Posted before trigger(), which blocks while the modal box is open; the box's own event loop
    // then runs this and presses OK.
    QTimer::singleShot(0, &dlg, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With no modal box up, answered stays false and the check after trigger() reports it.
        if (!box) return;
        title = box->windowTitle();
        for (QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
        if (auto* ok = box->findChild<QDialogButtonBox*>()) {
            ok->button(QDialogButtonBox::Ok)->click();
            answered = true;
        }
    });
    about->trigger();
    EXPECT_TRUE(answered);
    EXPECT_EQ(title, "About Ravix");
    // Comparing the whole list also fails if the box gains another label.
    EXPECT_EQ(texts, QStringList{"Ravix Version 1.1"});
}

}  // namespace
}  // namespace ravix
