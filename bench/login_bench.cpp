// How the window answers while a password is checked or hashed: the longest gap between two ticks
// of a 5 ms window timer while the login's OK checks a login ID that three users share (three
// checks) and while the user editor's OK hashes a new user's password (target: under 100 ms
// each, the check and the hash taking far longer). Each is run a few rounds and judged by its
// worst, the round the operator may meet; prints the worst and the best gap and the times taken.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "shell/f_mainlogin.h"
#include "testing/schema_database.h"
#include "timing.h"
#include "users/f_setuserdatabase.h"

namespace {

constexpr int kRounds = 5;
constexpr int kTickMs = 5;
constexpr qint64 kTargetGapMs = 100;

class Silent : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& request) override {
        std::fprintf(stderr, "box: %s\n", request.text.toUtf8().constData());
        ++shown;
        return MsgAnswer::Ok;
    }
    int shown = 0;
};

// The longest gap of the worst and of the best round, with the worst round's time taken; `ok` is
// clicked from an event of its own, as a timer is not fired again while its own handler runs.
struct Watched {
    qint64 gap_ms = -1;
    qint64 best_gap_ms = -1;
    double seconds = 0;
};
Watched Watch(const std::function<void()>& ok) {
    Watched worst;
    for (int round = 0; round < kRounds; ++round) {
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        double seconds = 0;
        QTimer::singleShot(kTickMs * 4, &loop, [&] {
            const auto start = bench::Clock::now();
            ok();
            seconds = bench::Seconds(start);
            loop.quit();
        });
        clock.start();
        tick.start(kTickMs);
        loop.exec();
        longest = std::max(longest, clock.elapsed() - last);
        if (longest > worst.gap_ms) {
            worst.gap_ms = longest;
            worst.seconds = seconds;
        }
        if (worst.best_gap_ms < 0 || longest < worst.best_gap_ms) worst.best_gap_ms = longest;
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Silent boxes;
    SetMessageBoxes(&boxes);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    const QString last = UserPassword::Hash(QStringLiteral("cy"));
    const QString row = QStringLiteral(
        "INSERT INTO Member (UserID, FirstName, UserClass, ID, Password) VALUES ('%1', 'U', '%2', "
        "'twin', '%3')");
    if (const auto made = managertest::MakeSchemaDatabase(
            folder.path(), {row.arg("00000001", "5", hash), row.arg("00000002", "5", hash),
                            row.arg("00000003", "128", last)});
        !made) {
        std::fprintf(stderr, "%s\n", made.message());
        return 1;
    }
    Setup().DatabaseType = 0;
    Setup().INTER = QStringLiteral("0");
    if (!Mod_Database::fnc_DBConnect() || !Mod_Database::fnc_ReadUserTable()) return 1;

    bool logged_in = true;
    const Watched login = Watch([&] {
        F_MainLogin window;
        window.show();
        window.txtID->setText(QStringLiteral("twin"));
        window.txtPassword->setText(QStringLiteral("cy"));
        window.cmdOK->click();
        logged_in = logged_in && window.result() == QDialog::Accepted;
    });
    int user = 10;
    bool saved = true;
    const Watched editor = Watch([&] {
        F_SetUserDatabase window;
        window.show();
        window.cmdNew->click();
        window.MaskEdUserID->setText(QString::number(++user));
        window.TextLoginPassword->setText(QStringLiteral("secret"));
        const int before = members::Users().UserTableCount;
        window.cmdOK->click();
        saved = saved && members::Users().UserTableCount == before + 1;
    });
    if (!logged_in || !saved || boxes.shown != 0) {
        std::fprintf(stderr, "a login or a save failed\n");
        return 1;
    }
    const auto print = [](const char* what, const Watched& w) {
        std::printf(
            "%s: longest window gap %lld ms in the worst of %d rounds (that round took %.0f ms; "
            "the best round's gap %lld ms)\n",
            what, static_cast<long long>(w.gap_ms), kRounds, w.seconds * 1e3,
            static_cast<long long>(w.best_gap_ms));
    };
    print("login, one ID shared by 3 users (3 checks)", login);
    print("user editor OK with a password (1 hash)", editor);
    std::printf("target: each worst gap under %lld ms: %s\n", static_cast<long long>(kTargetGapMs),
                login.gap_ms < kTargetGapMs && editor.gap_ms < kTargetGapMs ? "met" : "missed");
    Mod_Database::fnc_DBClose();
    return 0;
}
