/*
 * Lists alarms as they arrive, sounds them and sends the fire release. AlarmInsert queues a copy
 * of the current event and works the queue off through Insert, which puts the row on top, starts
 * the sound if it is switched on and releases the fire group unless the latch is set. The latch
 * stays set until cmdDel_Click clears it. The buttons tick, acknowledge and delete rows and stop
 * the sound, while the option boxes are filled from the shared settings and saved to them. Closing
 * the window only hides it, so the rows are still there at the next showing.
 */
#include "monitor/f_panelalarm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_setup.h"
#include "config/number_text.h"
#include "config/qt_alarm_player.h"
#include "config/setup_config.h"
#include "monitor/fire_release.h"

namespace {

constexpr int kSoundPosition = 3;  // INTER position of the sound switch
constexpr int kMaxSoundCount = 9999;
// Stands in the settings for an empty file box: FillSoundOptions turns it into an empty text and
// cmd_iniwrite_Click turns that back.
const QString kNoSoundFile = QStringLiteral("0");

using Mod_LanguageTable::Text;

// A date that does not parse is shown as it came, so the row still tells when the alarm happened.
QString DateTimeText(const EventRecord& e) {
    const QDate date = QDate::fromString(e.EventDate, QStringLiteral("yyyy-MM-dd"));
    const QString day =
        date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : e.EventDate;
    return day + u' ' + e.EventTime;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text = {}) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

// The event record and the fire latch are held by reference and must outlive the panel. The panel
// owns the player; a null one is replaced by QtAlarmPlayer, so player_ can be used without a
// check.
F_PanelAlarm::F_PanelAlarm(const EventRecord& event, int16_t& fire_latched,
                           std::unique_ptr<AlarmPlayer> player, QWidget* parent)
    : DeviceWindow(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      event_(event),
      fire_latched_(fire_latched),
      player_(player ? std::move(player) : std::make_unique<QtAlarmPlayer>()) {
    setObjectName(QStringLiteral("F_PanelAlarm"));
    setModal(false);
    resize(760, 420);

    cmdControllerListSelect = Button(this, "cmdControllerListSelect");
    cmdControllerListSelect->setMinimumWidth(90);
    chk_sound = new QCheckBox(this);
    chk_sound->setObjectName(QStringLiteral("chk_sound"));
    txt_play_maxcount = new QLineEdit(this);
    txt_play_maxcount->setObjectName(QStringLiteral("txt_play_maxcount"));
    // This limits typing only. A validator lets unfinished input such as an empty box stand, so
    // cmd_iniwrite_Click checks the text again.
    txt_play_maxcount->setValidator(new QIntValidator(0, kMaxSoundCount, txt_play_maxcount));
    txt_play_maxcount->setMaximumWidth(60);
    txt_gt_sound = new QLineEdit(this);
    txt_gt_sound->setObjectName(QStringLiteral("txt_gt_sound"));
    cmd_iniread = Button(this, "cmd_iniread", QStringLiteral("Read"));
    cmd_iniwrite = Button(this, "cmd_iniwrite", QStringLiteral("Save"));
    auto* options = new QHBoxLayout;
    options->addWidget(cmdControllerListSelect);
    options->addWidget(chk_sound);
    options->addWidget(new QLabel(QStringLiteral("Sound Count"), this));
    options->addWidget(txt_play_maxcount);
    options->addWidget(new QLabel(QStringLiteral("Sound File"), this));
    options->addWidget(txt_gt_sound, 1);
    options->addWidget(cmd_iniread);
    options->addWidget(cmd_iniwrite);

    ListViewAlarm = new QTreeView(this);
    ListViewAlarm->setObjectName(QStringLiteral("ListViewAlarm"));
    ListViewAlarm->setRootIsDecorated(false);
    // Spares the view measuring each row, which counts when the list is long; every row must then
    // have the same height.
    ListViewAlarm->setUniformRowHeights(true);
    ListViewAlarm->setItemsExpandable(false);
    ListViewAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not take ownership of the model; list_ stays a member of the panel.
    ListViewAlarm->setModel(&list_);

    cmdOK = Button(this, "cmdOK");
    cmdDel = Button(this, "cmdDel");
    cmd_Exit = Button(this, "cmd_Exit");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdDel);
    buttons->addWidget(cmd_Exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(ListViewAlarm, 1);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &F_PanelAlarm::cmdOK_Click);
    connect(cmdDel, &QPushButton::clicked, this, &F_PanelAlarm::cmdDel_Click);
    connect(cmd_Exit, &QPushButton::clicked, this, &F_PanelAlarm::cmd_Exit_Click);
    connect(cmdControllerListSelect, &QPushButton::clicked, this,
            &F_PanelAlarm::cmdControllerListSelect_Click);
    // The clicked signal comes from the user's action and not from setChecked, so FillSoundOptions
    // can set the box without writing the switch back to the settings.
    connect(chk_sound, &QCheckBox::clicked, this, &F_PanelAlarm::chk_sound_Click);
    connect(cmd_iniread, &QPushButton::clicked, this, &F_PanelAlarm::cmd_iniread_Click);
    connect(cmd_iniwrite, &QPushButton::clicked, this, &F_PanelAlarm::cmd_iniwrite_Click);
    connect(ListViewAlarm, &QTreeView::doubleClicked, this, [this] { ListViewAlarm_DblClick(); });
    // Comes last because it sets texts on the widgets made above.
    Form_Load();
}

F_PanelAlarm::~F_PanelAlarm() {
    // The player goes with the panel; a run still going must not call into it.
    player_->Ended = nullptr;
}

// A true select_ means that the next click on the select button ticks all rows, which fits the
// caption Text(67) set in FirstDisplay.
void F_PanelAlarm::Form_Load() {
    cmdOK->setText(Text(14));
    cmdDel->setText(Text(20));
    cmd_Exit->setText(Text(18));
    select_ = true;
    FillSoundOptions();
    ApplyFormFont(this);
}

void F_PanelAlarm::FillSoundOptions() {
    const SetupConfig& s = Setup();
    const bool on = InterOn(s, kSoundPosition);
    chk_sound->setChecked(on);
    chk_sound->setText(on ? QStringLiteral("Using sound") : QStringLiteral("No sound"));
    // "0" is the settings' word for no file: the box shows no file then.
    txt_gt_sound->setText(s.AlarmSoundFile == kNoSoundFile ? QString() : s.AlarmSoundFile);
    txt_play_maxcount->setText(QString::number(s.AlarmSoundCount));
}

void F_PanelAlarm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the window again after Exit must not run FirstDisplay, which clears the list.
    if (!displayed_) {
        displayed_ = true;
        FirstDisplay();
    }
}

// The columns take their widths from the viewport at the first showing. The shares add up to 99
// percent, so the columns fit: a viewport of 700 gives 140, 126, 126, 126 and 175, together 693. A
// new column needs a title and a share here and a text in Insert.
void F_PanelAlarm::FirstDisplay() {
    setWindowTitle(Setup().LANGUAGE == 1 ? QStringLiteral("알람") : QStringLiteral("Alarm"));
    list_.Clear();
    list_.SetTitles({Text(7), Text(168), Text(193), Text(155), Text(215)});
    const int width = ListViewAlarm->viewport()->width();
    const int shares[] = {20, 18, 18, 18, 25};
    for (int c = 0; c < monitor::AlarmListModel::kColumns; ++c)
        ListViewAlarm->setColumnWidth(c, width * shares[c] / 100);
    cmdControllerListSelect->setText(Text(67));
}

void F_PanelAlarm::closeEvent(QCloseEvent* event) {
    // The list outlives the window: the close hides it as Exit does.
    event->ignore();
    cmd_Exit_Click();
}

// A call that comes while a row is being inserted only adds its event to the queue, and the
// running loop takes it up next. Rows so go in one after another in order of arrival. The event is
// copied at once because the shared record may hold another one by the time its turn comes.
void F_PanelAlarm::AlarmInsert() {
    waiting_.push_back(event_);
    if (inserting_) return;
    inserting_ = true;
    while (!waiting_.empty()) {
        // Copied out, since a reference would dangle after pop_front.
        const EventRecord e = waiting_.front();
        waiting_.pop_front();
        Insert(e);
    }
    inserting_ = false;
}

void F_PanelAlarm::Insert(const EventRecord& e) {
    monitor::AlarmRow row;
    // The texts follow the order of the titles set in FirstDisplay.
    row.texts = {QString(20, u' '), DateTimeText(e),
                 QString::number(e.ControllerIndex) + u',' + e.EventPlace,
                 Mod_LanguageTable::fnc_TranslateEventName(e.EventName), e.EventDesc};
    list_.InsertTop(row);
    // The view lays the whole list out to select a row; a burst of alarms selects once.
    if (!select_pending_) {
        select_pending_ = true;
        // Runs when control is back in the event loop: thirty alarms inserted before that lead to
        // one selection, of the newest row. The list may have been emptied by then, hence the row
        // count test.
        QTimer::singleShot(0, this, [this] {
            select_pending_ = false;
            if (list_.rowCount() > 0) ListViewAlarm->setCurrentIndex(list_.index(0, 0));
        });
    }

    Mod_AlarmSound::AlarmSoundPlaying() = QStringLiteral("Y");
    if (InterOn(Setup(), kSoundPosition)) Mod_AlarmSound::fnc_AlarmSoundPlay(*player_);

    // One latch serves all controllers. After a fire alarm from controller 3 has sent its release,
    // one from controller 5 is listed and sounded but sends none until cmdDel_Click sets the latch
    // back to 0.
    if (e.EventDesc == QLatin1String("ALARM (FIRE)") && fire_latched_ == 0) {
        fire_latched_ = -1;  // before any command: a fire alarm arriving meanwhile sends none
        monitor::ReleaseFireGroup(e.ControllerIndex);
    }
}

// The sound goes on when no ticked row was acknowledged. The fire latch is left as it is.
void F_PanelAlarm::cmdOK_Click() {
    if (list_.AcknowledgeTicked() > 0) Mod_AlarmSound::fnc_AlarmSoundStop(*player_);
    ListViewAlarm->viewport()->update();
}

// The latch is cleared and the sound stopped whether or not a row was ticked.
void F_PanelAlarm::cmdDel_Click() {
    list_.DeleteTicked();
    ListViewAlarm->viewport()->update();
    fire_latched_ = 0;
    Mod_AlarmSound::fnc_AlarmSoundStop(*player_);
}

void F_PanelAlarm::cmd_Exit_Click() {
    Mod_AlarmSound::fnc_AlarmSoundStop(*player_);
    hide();
}

// Silences the alarm without acknowledging or deleting the row.
void F_PanelAlarm::ListViewAlarm_DblClick() {
    Mod_AlarmSound::fnc_AlarmSoundStop(*player_);
}

// The button alternates: the first click ticks all rows and changes the caption to Text(68), the
// second unticks them and brings back Text(67).
void F_PanelAlarm::cmdControllerListSelect_Click() {
    list_.TickAll(select_);
    select_ = !select_;
    cmdControllerListSelect->setText(Text(select_ ? 67 : 68));
}

// The switch counts from the next alarm on, as Insert reads it from the same settings. It is not
// saved here; cmd_iniwrite_Click does that.
void F_PanelAlarm::chk_sound_Click() {
    const bool on = chk_sound->isChecked();
    chk_sound->setText(on ? QStringLiteral("Using sound") : QStringLiteral("No sound"));
    SetInter(Setup(), kSoundPosition, on);
}

// Entries typed but not saved are replaced by the settings in force after the load.
void F_PanelAlarm::cmd_iniread_Click() {
    Mod_Setup::LoadSetup();
    FillSoundOptions();
}

void F_PanelAlarm::cmd_iniwrite_Click() {
    SetupConfig& s = Setup();
    // An emptied box keeps the count in force; anything else must be a count, or nothing at
    // all is stored.
    const QString count_text = txt_play_maxcount->text().trimmed();
    const auto count = NumberText::StrictInt(count_text.toStdString(), 0, kMaxSoundCount);
    // Checked before the first assignment, so a wrong count leaves the file name and the switch
    // unchanged as well.
    if (!count_text.isEmpty() && !count) {
        ShowMessage(Mod_LanguageTable::LanguageTable()[282] +
                        QStringLiteral(": Sound Count \"%1\" is not a whole number from 0 to %2")
                            .arg(count_text)
                            .arg(kMaxSoundCount),
                    Mod_LanguageTable::LanguageTable()[272]);
        txt_play_maxcount->setFocus();
        return;
    }
    s.AlarmSoundFile = txt_gt_sound->text().isEmpty() ? kNoSoundFile : txt_gt_sound->text();
    // Tests whether there is a number, not its value, so a count of 0 is stored too.
    if (count) s.AlarmSoundCount = *count;
    // Shows the count in force: with 5 stored, saving an emptied box brings the 5 back.
    txt_play_maxcount->setText(QString::number(s.AlarmSoundCount));
    SetInter(s, kSoundPosition, chk_sound->isChecked());
    Mod_Setup::SaveSetup(s);
}
