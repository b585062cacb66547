/*
 * Edits one floor-plan map at a time in a modal dialog. The number in pnl_no decides which map is
 * meant: the scroll bar writes it, Map() reads it back and ReSetting fills the fields from the
 * shared setup. Edits stay in the widgets until cmdOK_Click copies them into the setup and has it
 * saved, so moving to another map first drops them. Maps, doors and controllers are numbered from
 * 1; a door row at 0 has no controller.
 */
#include "monitor/f_panelmapset.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/site_tables.h"
#include "monitor/panel_titles.h"

namespace {

// Pads with a zero, so 7 gives "07" and 12 gives "12"; Map() turns the text back into the number.
QString TwoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QLabel* Title(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

QLineEdit* ReadOnly(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

// Each stored line is split at ",", so no name may carry one.
QString WithoutCommas(QString text) {
    return text.remove(u',');
}

}  // namespace

QString MapPictureFilter() {
    return QStringLiteral("Pictures (*.jpg *.bmp *.gif *.wmf *.emf)");
}

// The flags give a title bar without a close button. cmdOK_Click leaves the dialog open, so the
// user leaves it through ButtonCancel or Escape.
F_PanelMapSet::F_PanelMapSet(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("F_PanelMapSet"));
    setModal(true);
    setFixedSize(610, 664);
    PictureDialog = [](QWidget* owner, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, {}, folder, filter);
    };

    pnl_no = Title(this, QStringLiteral("pnl_no"));
    pnl_no->setFixedWidth(60);
    HScroll1 = new QScrollBar(Qt::Horizontal, this);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setRange(1, kMaps);
    HScroll1->setPageStep(1);
    auto* chooser = new QHBoxLayout;
    chooser->addWidget(pnl_no);
    chooser->addWidget(new QLabel(QStringLiteral("01"), this));
    chooser->addWidget(HScroll1, 1);
    chooser->addWidget(new QLabel(QStringLiteral("99"), this));

    CheckEnable = new QCheckBox(this);
    CheckEnable->setObjectName(QStringLiteral("CheckEnable"));
    txtMapName = new QLineEdit(this);
    txtMapName->setObjectName(QStringLiteral("txtMapName"));
    // Stops a comma only while typing: setText is not validated, so a name loaded from the setup
    // could still hold one, and cmdOK_Click strips commas again.
    txtMapName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), txtMapName));
    txtMapFile = ReadOnly(this, QStringLiteral("txtMapFile"));
    cmdMapSearch = new QPushButton(this);
    cmdMapSearch->setObjectName(QStringLiteral("cmdMapSearch"));
    auto* fields = new QGridLayout;
    fields->addWidget(Title(this, QStringLiteral("EventColor_8")), 0, 0);
    fields->addWidget(CheckEnable, 0, 1);
    fields->addWidget(Title(this, QStringLiteral("EventColor_9")), 1, 0);
    fields->addWidget(txtMapName, 1, 1, 1, 2);
    fields->addWidget(Title(this, QStringLiteral("EventColor_18")), 2, 0);
    fields->addWidget(txtMapFile, 2, 1);
    fields->addWidget(cmdMapSearch, 2, 2);
    fields->setColumnStretch(1, 1);

    auto* doors = new QGridLayout;
    doors->setVerticalSpacing(1);
    const char* titles[] = {"SSPanel1_1", "SSPanel1_4", "SSPanel1_6", "SSPanel1_7"};
    for (int c = 0; c < 4; ++c) doors->addWidget(Title(this, QLatin1String(titles[c])), 0, c);
    // Row i is door i, so element 0 of the three arrays stays null and loops over them must start
    // at 1.
    for (int i = 1; i <= kDoors; ++i) {
        doors->addWidget(new QLabel(TwoDigits(i), this), i, 0, Qt::AlignCenter);
        ComboControllerID[i] = new QComboBox(this);
        ComboControllerID[i]->setObjectName(QStringLiteral("ComboControllerID_%1").arg(i));
        TextXPosition[i] = ReadOnly(this, QStringLiteral("TextXPosition_%1").arg(i));
        TextYPosition[i] = ReadOnly(this, QStringLiteral("TextYPosition_%1").arg(i));
        doors->addWidget(ComboControllerID[i], i, 1);
        doors->addWidget(TextXPosition[i], i, 2);
        doors->addWidget(TextYPosition[i], i, 3);
    }
    doors->setColumnStretch(1, 2);
    doors->setColumnStretch(2, 1);
    doors->setColumnStretch(3, 1);

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(chooser);
    layout->addLayout(fields);
    layout->addLayout(doors, 1);
    layout->addLayout(buttons);

    // Connected only after the rows exist: setRange has already moved the bar from 0 to 1, and a
    // slot run at that moment would have reached fields not yet created.
    connect(HScroll1, &QScrollBar::valueChanged, this, &F_PanelMapSet::HScroll1_Change);
    connect(cmdMapSearch, &QPushButton::clicked, this, &F_PanelMapSet::cmdMapSearch_Click);
    connect(cmdOK, &QPushButton::clicked, this, &F_PanelMapSet::cmdOK_Click);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The load.
    Mod_MutiLanguage::SetLanguage_PanelMapSet(this);
    ApplyFormFont(this);
    KeepTitleMargins(this);
    const site::ControllerTable& t = site::Controllers();
    // The dashes take index 0, so controller k sits at index k. ReSetting and cmdOK_Click use the
    // index as the controller number; sorting or filtering this list would bind doors to the wrong
    // controllers.
    QStringList names{QStringLiteral("-----")};
    for (int k = 1; k <= t.ControllerCount; ++k) names << t.ControllerName[static_cast<size_t>(k)];
    for (int i = 1; i <= kDoors; ++i) ComboControllerID[i]->addItems(names);
    pnl_no->setText(TwoDigits(1));
    ReSetting();
}

// Text that is no number reads as 0 and becomes map 1, so the result can index the setup's map
// arrays.
int F_PanelMapSet::Map() const {
    return std::clamp(pnl_no->text().toInt(), 1, kMaps);
}

void F_PanelMapSet::ReSetting() {
    const SetupConfig& s = Setup();
    const auto m = static_cast<size_t>(Map());
    CheckEnable->setChecked(s.MapEnabled[m] == 1);
    txtMapName->setText(s.MapName[m]);
    txtMapFile->setText(s.MapPicture[m]);
    for (int i = 1; i <= kDoors; ++i) {
        const auto d = static_cast<size_t>(i);
        // With 5 controllers the list has 6 entries, so a stored 8 shows as entry 0. Pressing
        // cmdOK then writes that 0 over the 8.
        const int32_t k = s.MapDoorController[m][d];
        // A controller removed since the map was set: the row offers no door.
        ComboControllerID[i]->setCurrentIndex(k >= 0 && k < ComboControllerID[i]->count() ? k : 0);
        TextXPosition[i]->setText(QString::number(s.MapDoorX[m][d]));
        TextYPosition[i]->setText(QString::number(s.MapDoorY[m][d]));
    }
}

void F_PanelMapSet::HScroll1_Change() {
    pnl_no->setText(TwoDigits(HScroll1->value()));
    ReSetting();
}

void F_PanelMapSet::cmdMapSearch_Click() {
    const QString folder = ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("MapScreen"));
    const QString file = PictureDialog(this, folder, MapPictureFilter());
    // An empty path means the chooser was cancelled and keeps the picture already set. A chosen
    // one reaches the setup only through cmdOK_Click.
    if (!file.isEmpty()) txtMapFile->setText(file);
}

void F_PanelMapSet::cmdOK_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cmdOK->setEnabled(false);
    // Each way out must call this once, since override cursors stack and a missed restore would
    // leave the wait cursor on the whole program.
    const auto done = [this] {
        cmdOK->setEnabled(true);
        QApplication::restoreOverrideCursor();
    };
    const auto& texts = Mod_LanguageTable::LanguageTable();
    // Commas go before the test, so a name of nothing but commas counts as empty. Only an enabled
    // map needs a name.
    const QString name = WithoutCommas(txtMapName->text());
    if (CheckEnable->isChecked() && name.isEmpty()) {
        ShowMessage(texts[283], texts[272], MsgButtons::Ok);
        done();
        return;
    }
    SetupConfig& s = Setup();
    const int map = Map();
    const auto m = static_cast<size_t>(map);
    s.MapEnabled[m] = CheckEnable->isChecked() ? 1 : 0;
    s.MapName[m] = name;
    s.MapPicture[m] = txtMapFile->text();
    for (int i = 1; i <= kDoors; ++i) {
        const auto d = static_cast<size_t>(i);
        s.MapDoorController[m][d] = ComboControllerID[i]->currentIndex();
        // A controller's name may hold commas, so only this stored text loses them; the binding
        // itself is the index above.
        s.MapDoorControllerText[m][d] = WithoutCommas(ComboControllerID[i]->currentText());
        s.MapDoorMap[m][d] = map;
    }
    // Covers each door of maps 1 to 10, not just the map on show: an X of 0 becomes 330, while 400
    // stays. Y is left as it is.
    for (size_t l = 1; l <= kListedMaps; ++l)
        for (size_t d = 1; d <= kDoors; ++d)
            if (s.MapDoorX[l][d] <= kPictureLeft) s.MapDoorX[l][d] = kPictureLeft;
    Mod_Setup::SaveMapSetup(s);
    // Reloads the fields so that they show what was stored, including raised X values and a name
    // without its commas.
    ReSetting();
    done();
}
