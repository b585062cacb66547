/*
 * Shows one granted access in a small fixed-size window that counts the seconds since it was
 * filled and then closes itself. GrantedCards creates the card for a slot; the constructor builds
 * the labels, fills them through AllDisplay and starts the one-second timer. A later event refills
 * an open card through Update, which sets the count back to zero. The card keeps references to the
 * event record and to its open flag, so both must outlive it. The flag becomes 1 at a fill and 0
 * in closeEvent, whether the user or the timer closes the window.
 */
#include "monitor/f_granted.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

#include "config/form_font.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"
#include "config/twips.h"
#include "data/user_table.h"
#include "monitor/user_card.h"

namespace {

struct CardPlace {
    void (*captions)(QWidget*);
    int left, top;  // twips
};

// Indexed by slot number, so entry 0 only fills the gap and its null function must not be called.
// Card 1 starts at 45 twips and is 4845 wide without its frame, reaching 4890, while card 2 starts
// at 5265; a wider card would need new places here.
constexpr std::array<CardPlace, F_Granted::kCards + 1> kPlaces{{
    {nullptr, 0, 0},
    {&Mod_MutiLanguage::SetLanguage_Granted1, 45, 330},
    {&Mod_MutiLanguage::SetLanguage_Granted2, 5265, 225},
    {&Mod_MutiLanguage::SetLanguage_Granted3, 10380, 225},
    {&Mod_MutiLanguage::SetLanguage_Granted4, 45, 6090},
    {&Mod_MutiLanguage::SetLanguage_Granted5, 5265, 6090},
    {&Mod_MutiLanguage::SetLanguage_Granted6, 10380, 6090},
}};

const QColor kValueYellow(251, 254, 218);
const QColor kElapsedGrey(224, 224, 224);

// With a valid colour the label becomes a sunken, centred value field; without one it stays plain.
// The fill has to be switched on, because a label does not paint its palette's window colour by
// itself.
QLabel* Label(QWidget* parent, const char* name, const QColor& background = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    if (background.isValid()) {
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, background);
        label->setPalette(p);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
    }
    return label;
}

}  // namespace

// Two digits are a least width, not a limit: 6000 seconds give "100:00".
QString ElapsedText(int seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

F_Granted::F_Granted(int slot, const EventRecord& event, int16_t& open, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      slot_(slot),
      event_(event),
      open_(open) {
    setObjectName(QStringLiteral("F_Granted%1").arg(slot));
    // Closing also deletes the card, so whoever keeps a pointer to it needs a guarded one, as
    // GrantedCards has.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(TwipsToPixels(4845), TwipsToPixels(5505));
    // The slot is not checked here; ShowGrantedCard lets only 1 to kCards through.
    const CardPlace& place = kPlaces[static_cast<size_t>(slot)];
    move(TwipsToPixels(place.left), TwipsToPixels(place.top));

    SSPanel1 = new QGroupBox(this);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1_0"));
    LabelTime = Label(SSPanel1, "LabelTime", kValueYellow);
    LabelDTime = Label(SSPanel1, "LabelDTime", kElapsedGrey);
    auto* top = new QHBoxLayout(SSPanel1);
    top->addWidget(LabelTime, 2);
    top->addWidget(LabelDTime, 1);

    ImagePhoto = Label(this, "ImagePhoto");
    ImagePhoto->setFixedSize(TwipsToPixels(1940), TwipsToPixels(1380));
    ImagePhoto->setScaledContents(true);
    LabelUserName = Label(this, "LabelUserName");
    LabelUserID = Label(this, "LabelUserID");
    LabelControllerName = Label(this, "LabelControllerName");
    QFont bold = LabelUserName->font();
    bold.setBold(true);
    LabelUserName->setFont(bold);
    auto* who = new QVBoxLayout;
    who->addWidget(LabelUserName);
    who->addWidget(LabelUserID);
    who->addWidget(LabelControllerName);
    auto* upper = new QHBoxLayout;
    upper->addWidget(ImagePhoto);
    upper->addLayout(who, 1);

    // Rows in screen order: title control index and value.
    LabelDepartment = Label(this, "LabelDepartment", kValueYellow);
    LabelPosition = Label(this, "LabelPosition", kValueYellow);
    LabelCompanyID = Label(this, "LabelCompanyID", kValueYellow);
    LabelSex = Label(this, "LabelSex", kValueYellow);
    LabelResidentNo = Label(this, "LabelResidentNo", kValueYellow);
    LabelTelOffice = Label(this, "LabelTelOffice", kValueYellow);
    // The number goes into the title's object name, Label1_4 for the department, while the place
    // in this array sets the grid row.
    const std::pair<int, QLabel*> rows[] = {{4, LabelDepartment}, {5, LabelPosition},
                                            {3, LabelCompanyID},  {7, LabelSex},
                                            {8, LabelResidentNo}, {9, LabelTelOffice}};
    auto* grid = new QGridLayout;
    int r = 0;
    for (const auto& [title, value] : rows) {
        auto* name = new QLabel(this);
        name->setObjectName(QStringLiteral("Label1_%1").arg(title));
        grid->addWidget(name, r, 0);
        grid->addWidget(value, r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSPanel1);
    layout->addLayout(upper);
    layout->addLayout(grid, 1);

    TimerDelay1000.setInterval(1000);
    connect(&TimerDelay1000, &QTimer::timeout, this, &F_Granted::TimerDelay1000_Timer);

    // The load.
    place.captions(this);
    ApplyFormFont(this);
    // Filled before ShowGrantedCard shows the window, so the card appears with its values in
    // place.
    AllDisplay();
    TimerDelay1000.start();
}

// The card refers to the engine's record and holds no copy, so a call after the record has changed
// is enough to show the new event.
void F_Granted::Update() {
    AllDisplay();
}

void F_Granted::AllDisplay() {
    const auto& texts = Mod_LanguageTable::LanguageTable();
    const EventRecord& e = event_;
    const int u = e.UserIndex;
    LabelControllerName->setText(e.EventPlace);
    LabelTime->setText(e.EventTime);
    // The index must lie in the user table before it is used on the table's lists below. Time and
    // place come from the event alone and are shown for an unknown user too.
    if (!monitor::UserInTable(u)) {
        for (QLabel* l : {LabelUserID, LabelUserName, LabelDepartment, LabelPosition,
                          LabelCompanyID, LabelSex, LabelResidentNo, LabelTelOffice})
            l->setText(texts[37]);
        // No photo of somebody else under "None".
        monitor::ShowPhoto(ImagePhoto, {});
    } else {
        const members::UserTable& t = members::Users();
        const auto i = static_cast<size_t>(u);
        LabelUserID->setText(e.EventUserID);
        LabelUserName->setText(e.EventUserName);
        LabelDepartment->setText(e.EventUserDept);
        LabelPosition->setText(t.Position[i]);
        LabelCompanyID->setText(t.CompanyID[i]);
        LabelSex->setText(monitor::SexText(t.Sex[i]));
        LabelResidentNo->setText(t.ResidentRegNo[i]);
        LabelTelOffice->setText(t.TelOffice[i]);
        monitor::ShowPhoto(ImagePhoto, t.Photo[i]);
    }
    seconds_ = 0;
    // The counter starts again with this event: its old count would pass for this one's age.
    LabelDTime->setText(ElapsedText(seconds_));
    open_ = 1;
}

// With GrantedPopupTime at 5, five ticks show 00:01 to 00:05 and the sixth closes the card; with 0
// the first tick closes it. A refill does not restart the timer, so the first tick after it may
// come in less than a second.
void F_Granted::TimerDelay1000_Timer() {
    if (seconds_ < Setup().GrantedPopupTime) {
        ++seconds_;
        LabelDTime->setText(ElapsedText(seconds_));
        return;
    }
    close();
}

void F_Granted::closeEvent(QCloseEvent* event) {
    // The closed card lives on until the event loop deletes it; a stopped timer cannot tick in
    // between.
    TimerDelay1000.stop();
    seconds_ = 0;
    open_ = 0;
    QWidget::closeEvent(event);
}

// The constructor fills the card, so `open` is already 1 when this returns. A slot outside 1 to 6
// is ignored.
void GrantedCards::ShowGrantedCard(int k, int16_t& open, QWidget* parent) {
    if (k < 1 || k > F_Granted::kCards) return;
    // A card closed a moment ago may still wait for its deletion; the new one replaces it.
    auto* card = new F_Granted(k, event_, open, parent);
    cards_[static_cast<size_t>(k)] = card;
    card->show();
}

void GrantedCards::UpdateGrantedCard(int k) {
    if (F_Granted* card = Card(k)) card->Update();
}

F_Granted* GrantedCards::Card(int k) const {
    if (k < 1 || k > F_Granted::kCards) return nullptr;
    F_Granted* card = cards_[static_cast<size_t>(k)];
    // The guarded pointer turns null once the card is deleted; the visibility test covers the time
    // between closing and deletion.
    return card && card->isVisible() ? card : nullptr;
}
