/*
 * Edits the places and their IN and OUT readers on three tabs, for buildings, departments and
 * rooms, and saves them for the in/out panel. The widgets are a view of the shared InOutConfig:
 * DisplayAll copies the part picked by the tab, EditBldg and EditDept into them, and cmdSave_Click
 * copies them back, writes the settings and rebuilds the panel. Nothing reaches the settings
 * before a save, and switching a tab, building or department reloads the fields from the settings,
 * so edits not saved by then are dropped.
 */
#include "monitor/f_panelinoutset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "data/site_tables.h"
#include "monitor/f_panelinout.h"
#include "monitor/panel_titles.h"

namespace {

// The value is used as the tab index and as the index into TabPanel and row_widgets_, so the order
// must match the order in which the tabs are added. The save buttons count from 1, as level + 1.
enum Level { kBldg = 0, kDept = 1, kRoom = 2 };

using Mod_LanguageTable::Text;

QLabel* Title(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    return label;
}

QComboBox* Combo(QWidget* parent, const QString& name, bool editable) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(editable);
    // What the operator types is kept as typed, never added to the list or completed.
    box->setInsertPolicy(QComboBox::NoInsert);
    if (editable) box->setCompleter(nullptr);
    return box;
}

// Shows a stored text even if the list no longer has it, such as the name of a controller since
// removed: the index becomes -1 and the text stands in the edit field, so a save keeps it. The
// index is set first because setting it replaces the edit text.
void ShowText(QComboBox* box, const QString& text) {
    const int i = box->findText(text, Qt::MatchExactly);
    box->setCurrentIndex(i);
    box->setEditText(text);
}

// Gives 0 for a box with nothing chosen instead of -1. For a count box the position is the count
// itself, since its entries start at "0"; for a box that selects a place, the callers add 1 to get
// the place number.
int16_t Position(const QComboBox* box) {
    return static_cast<int16_t>(std::max(box->currentIndex(), 0));
}

}  // namespace

F_PanelInOutSet::F_PanelInOutSet(F_PanelInOut* panel) : QDialog(panel), panel_(panel) {
    setObjectName(QStringLiteral("F_PanelInOutSet"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    SSTabSettings = new QTabWidget(this);
    SSTabSettings->setObjectName(QStringLiteral("SSTabSettings"));
    for (int level = kBldg; level <= kRoom; ++level)
        SSTabSettings->addTab(MakeTab(level), QString());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTabSettings);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Fills the boxes before the connections below exist, so loading does not set off the
    // handlers. The connections use activated, which reports choices by the operator and not
    // changes made by code, so DisplayAll and the fills do not call the handlers either.
    Form_Load();
    connect(SSTabSettings, &QTabWidget::currentChanged, this,
            &F_PanelInOutSet::SSTabSettings_Click);
    connect(CboDeptSelectBldg, &QComboBox::activated, this,
            &F_PanelInOutSet::CboDeptSelectBldg_Click);
    connect(CboRoomSelectBldg, &QComboBox::activated, this,
            &F_PanelInOutSet::CboRoomSelectBldg_Click);
    connect(CboRoomSelectDept, &QComboBox::activated, this,
            &F_PanelInOutSet::CboRoomSelectDept_Click);
}

// Builds one page with a heading row and a row for each of the kInOutPlaces places, and stores the
// widgets in the members for its level. The page has no parent here; the addTab call in the
// constructor takes ownership of it.
QWidget* F_PanelInOutSet::MakeTab(int level) {
    static const char* const kPanels[] = {"SSPanel_Building", "SSPanel_Department", "SSPanel_Room"};
    // The order IN controller, IN key, OUT controller, OUT key is shared with Form_Load,
    // show_place and take, which go by the position alone. Even positions are controllers and odd
    // ones are keys.
    static const char* const kReaderNames[3][4] = {
        {"CboBldgINController", "CboBldgINFkey", "CboBldgOUTController", "CboBldgOUTFkey"},
        {"CboDeptINController", "CboDeptINFkey", "CboDeptOUTController", "CboDeptOUTFkey"},
        {"CboRoomINController", "CboRoomINFkey", "CboRoomOUTController", "CboRoomOUTFkey"}};
    // Caption labels by the names the language tables give them.
    static const char* const kTitles[3][5] = {
        {"SSPanel15", "SSPanel5", "SSPanel14", "SSPanel16", "SSPanel17"},
        {"SSPanel33", "SSPanel21", "SSPanel32", "SSPanel34", "SSPanel35"},
        {"SSPanel51", nullptr, "SSPanel50", "SSPanel52", "SSPanel53"}};
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(kPanels[level]));
    TabPanel[static_cast<size_t>(level)] = page;
    auto* grid = new QGridLayout;
    auto* top = new QHBoxLayout;
    auto* save = new QPushButton(page);
    save->setObjectName(QStringLiteral("cmdSave_%1").arg(level + 1));
    cmdSave[static_cast<size_t>(level + 1)] = save;
    connect(save, &QPushButton::clicked, this, [this, level] { cmdSave_Click(level + 1); });
    if (level == kBldg) {
        top->addWidget(Title(page, "SSPanel1"));
        CboBldgTotalBldg = Combo(page, QStringLiteral("CboBldgTotalBldg"), false);
        top->addWidget(CboBldgTotalBldg);
    } else {
        top->addWidget(Title(page, level == kDept ? "SSPanel19" : "SSPanel37"));
        auto* bldg = Combo(page,
                           level == kDept ? QStringLiteral("CboDeptSelectBldg")
                                          : QStringLiteral("CboRoomSelectBldg"),
                           false);
        (level == kDept ? CboDeptSelectBldg : CboRoomSelectBldg) = bldg;
        top->addWidget(bldg);
        if (level == kRoom) {
            top->addWidget(Title(page, "SSPanel54"));
            CboRoomSelectDept = Combo(page, QStringLiteral("CboRoomSelectDept"), false);
            top->addWidget(CboRoomSelectDept);
        }
    }
    top->addStretch(1);
    top->addWidget(save);

    const char* const* titles = kTitles[level];
    int col = 0;
    // The last two headings each span two columns, a controller box and its key box. On the
    // building and department tabs they start at columns 3 and 5; the room tab has no count
    // column, so they start at 2 and 4.
    grid->addWidget(Title(page, titles[0]), 0, col++);
    if (titles[1]) grid->addWidget(Title(page, titles[1]), 0, col++);
    grid->addWidget(Title(page, titles[2]), 0, col++);
    grid->addWidget(Title(page, titles[3]), 0, col, 1, 2);
    grid->addWidget(Title(page, titles[4]), 0, col + 2, 1, 2);
    auto& readers = level == kBldg ? CboBldgReader : level == kDept ? CboDeptReader : CboRoomReader;
    static const char* const kCount[] = {"CboBldgTotalDept", "CboDeptTotalRoom"};
    static const char* const kName[] = {"txtBldgName", "txtDeptName", "txtRoomName"};
    for (int i = 1; i <= kInOutPlaces; ++i) {
        // Collects what DisplayAll shows or hides for this row: the count box if there is one, the
        // name and the four reader boxes. A room row has no count, so one slot stays null, which
        // DisplayAll checks. The number label is not among them and stays visible.
        auto& widgets = row_widgets_[static_cast<size_t>(level)][static_cast<size_t>(i)];
        size_t w = 0;
        int c = 0;
        grid->addWidget(new QLabel(QString::number(i), page), i, c++, Qt::AlignCenter);
        if (level != kRoom) {
            auto* count = Combo(
                page, QStringLiteral("%1_%2").arg(QLatin1String(kCount[level])).arg(i), false);
            (level == kBldg ? CboBldgTotalDept : CboDeptTotalRoom)[static_cast<size_t>(i)] = count;
            grid->addWidget(count, i, c++);
            widgets[w++] = count;
        }
        auto* name = new QLineEdit(page);
        name->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(kName[level])).arg(i));
        (level == kBldg   ? txtBldgName
         : level == kDept ? txtDeptName
                          : txtRoomName)[static_cast<size_t>(i)] = name;
        grid->addWidget(name, i, c++);
        widgets[w++] = name;
        for (int r = 0; r < 4; ++r) {
            auto* box = Combo(
                page, QStringLiteral("%1_%2").arg(QLatin1String(kReaderNames[level][r])).arg(i),
                true);
            box->setMinimumWidth(r % 2 == 0 ? 130 : 90);
            readers[static_cast<size_t>(r)][static_cast<size_t>(i)] = box;
            grid->addWidget(box, i, c++);
            widgets[w++] = box;
        }
    }
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

void F_PanelInOutSet::Form_Load() {
    Mod_MutiLanguage::SetLanguage_PanelInOutSet(this);
    ApplyFormFont(this);
    KeepTitleMargins(this);
    QStringList counts;
    // Starts at 0, so that the position of an entry equals the count it shows. DisplayAll and
    // cmdSave_Click use the position directly and never read the text.
    for (int n = 0; n <= kInOutPlaces; ++n) counts << QString::number(n);
    CboBldgTotalBldg->addItems(counts);
    QStringList controllers{Text(37)};
    const site::ControllerTable& t = site::Controllers();
    for (int k = 1; k <= t.ControllerCount; ++k) controllers << t.ControllerName[k];
    QStringList keys{Text(99)};
    for (int k = 1; k <= kFunctionKeys; ++k) keys << Setup().FunctionKeyNames[k];
    for (int i = 1; i <= kInOutPlaces; ++i) {
        CboBldgTotalDept[i]->addItems(counts);
        CboDeptTotalRoom[i]->addItems(counts);
        for (auto* readers : {&CboBldgReader, &CboDeptReader, &CboRoomReader})
            for (int r = 0; r < 4; ++r)
                (*readers)[static_cast<size_t>(r)][static_cast<size_t>(i)]->addItems(
                    r % 2 == 0 ? controllers : keys);
    }
    // Place numbers start at 1. Both must be set before DisplayAll, which uses them as indexes
    // into the settings.
    EditBldg = EditDept = 1;
    const QSignalBlocker quiet(SSTabSettings);
    SSTabSettings->setCurrentIndex(kBldg);
    DisplayAll();
}

// Each change of tab goes back to the first building and department, and the selection boxes are
// filled again so that names saved on another tab show up.
void F_PanelInOutSet::SSTabSettings_Click() {
    EditBldg = EditDept = 1;
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    const int tab = SSTabSettings->currentIndex();
    if (tab == kDept || tab == kRoom) {
        QComboBox* box = tab == kDept ? CboDeptSelectBldg : CboRoomSelectBldg;
        const QSignalBlocker quiet(box);
        box->clear();
        // Lists all places, also those beyond the current count, so that position + 1 is the
        // building number without any mapping.
        for (int b = 1; b <= kInOutPlaces; ++b) box->addItem(c.Building[b].Name);
        box->setCurrentIndex(0);
        if (tab == kRoom) {
            // The room tab also needs the department box filled for building 1. The handler does
            // that and calls DisplayAll itself, so returning here avoids doing it twice.
            CboRoomSelectBldg_Click();
            return;
        }
    }
    DisplayAll();
}

void F_PanelInOutSet::CboDeptSelectBldg_Click() {
    EditBldg = Position(CboDeptSelectBldg) + 1;
    DisplayAll();
}

void F_PanelInOutSet::CboRoomSelectBldg_Click() {
    EditBldg = Position(CboRoomSelectBldg) + 1;
    // The department box is filled again for the new building, so the old choice would no longer
    // match what it shows.
    EditDept = 1;
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    {
        const QSignalBlocker quiet(CboRoomSelectDept);
        CboRoomSelectDept->clear();
        for (int d = 1; d <= kInOutPlaces; ++d)
            CboRoomSelectDept->addItem(c.Dept[EditBldg][d].Name);
        CboRoomSelectDept->setCurrentIndex(0);
    }
    DisplayAll();
}

void F_PanelInOutSet::CboRoomSelectDept_Click() {
    EditDept = Position(CboRoomSelectDept) + 1;
    DisplayAll();
}

// Loads the current tab from the settings and shows as many rows as the place has entries. Rows
// beyond that are filled as well as hidden, because cmdSave_Click writes back all of them; left
// unfilled, they would overwrite stored names and readers with old contents.
void F_PanelInOutSet::DisplayAll() {
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    const int tab = SSTabSettings->currentIndex();
    for (QWidget* p : TabPanel) p->setVisible(false);
    // Takes a pointer to the first of the four reader columns and fills row i. The field order
    // must match kReaderNames and the take function in cmdSave_Click.
    auto show_place = [](const Rows<QComboBox>* readers, int i, const InOutPlace& p) {
        const QString* fields[] = {&p.InController, &p.InFKey, &p.OutController, &p.OutFKey};
        for (int r = 0; r < 4; ++r) ShowText(readers[r][static_cast<size_t>(i)], *fields[r]);
    };
    int visible = 0;
    for (int i = 1; i <= kInOutPlaces; ++i) {
        if (tab == kBldg) {
            // The count is clamped to the entries the box has; an index outside them would leave
            // it with nothing chosen.
            CboBldgTotalDept[i]->setCurrentIndex(std::clamp<int>(c.DeptCount[i], 0, kInOutPlaces));
            txtBldgName[i]->setText(c.Building[i].Name);
            show_place(CboBldgReader.data(), i, c.Building[i]);
        } else if (tab == kDept) {
            CboDeptTotalRoom[i]->setCurrentIndex(
                std::clamp<int>(c.RoomCount[EditBldg][i], 0, kInOutPlaces));
            txtDeptName[i]->setText(c.Dept[EditBldg][i].Name);
            show_place(CboDeptReader.data(), i, c.Dept[EditBldg][i]);
        } else {
            txtRoomName[i]->setText(c.Room[EditBldg][EditDept][i].Name);
            show_place(CboRoomReader.data(), i, c.Room[EditBldg][EditDept][i]);
        }
    }
    if (tab == kBldg) {
        CboBldgTotalBldg->setCurrentIndex(std::clamp<int>(c.BuildingCount, 0, kInOutPlaces));
        visible = c.BuildingCount;
    } else if (tab == kDept) {
        visible = c.DeptCount[EditBldg];
    } else {
        visible = c.RoomCount[EditBldg][EditDept];
    }
    // With a count of 3, rows 1 to 3 are shown and the rest hidden. The count comes from the
    // settings and not from the box, so choosing a larger number brings up new rows only after a
    // save.
    for (int i = 1; i <= kInOutPlaces; ++i)
        for (QWidget* w : row_widgets_[static_cast<size_t>(tab)][static_cast<size_t>(i)])
            if (w) w->setVisible(i <= visible);
    TabPanel[static_cast<size_t>(tab)]->setVisible(true);
}

// Copies the tab of the pressed button into the settings: 1 for buildings, 2 for departments, 3
// for rooms. The other tabs are not read, so edits there are not part of this save.
void F_PanelInOutSet::cmdSave_Click(int index) {
    InOutConfig& c = Mod_UserInOutiniFile::InOut();
    auto take = [](const Rows<QComboBox>* readers, int i, InOutPlace& p) {
        QString* fields[] = {&p.InController, &p.InFKey, &p.OutController, &p.OutFKey};
        for (int r = 0; r < 4; ++r) *fields[r] = readers[r][static_cast<size_t>(i)]->currentText();
    };
    if (index == 1) {
        c.BuildingCount = Position(CboBldgTotalBldg);
        for (int i = 1; i <= kInOutPlaces; ++i) {
            if (i <= c.BuildingCount) {
                // A building beyond the new count loses its department count and all its room
                // counts, but keeps its name and readers. Going from 3 buildings to 2 clears the
                // counts of building 3, and if it is added back later it starts with no
                // departments.
                c.DeptCount[i] = Position(CboBldgTotalDept[i]);
            } else {
                c.DeptCount[i] = 0;
                c.RoomCount[i].fill(0);
            }
            c.Building[i].Name = txtBldgName[i]->text();
            take(CboBldgReader.data(), i, c.Building[i]);
        }
    } else if (index == 2) {
        // Taken from the selection box again, so the rows go to the building that the operator
        // sees chosen.
        EditBldg = Position(CboDeptSelectBldg) + 1;
        for (int i = 1; i <= kInOutPlaces; ++i) {
            c.RoomCount[EditBldg][i] = Position(CboDeptTotalRoom[i]);
            c.Dept[EditBldg][i].Name = txtDeptName[i]->text();
            take(CboDeptReader.data(), i, c.Dept[EditBldg][i]);
        }
    } else {
        EditBldg = Position(CboRoomSelectBldg) + 1;
        EditDept = Position(CboRoomSelectDept) + 1;
        for (int i = 1; i <= kInOutPlaces; ++i) {
            c.Room[EditBldg][EditDept][i].Name = txtRoomName[i]->text();
            take(CboRoomReader.data(), i, c.Room[EditBldg][EditDept][i]);
        }
    }
    // A failed write is logged and the method goes on. The settings in memory already hold the new
    // values, so the panel below works with them in any case.
    if (!Mod_UserInOutiniFile::fnc_SaveInOutSetup())
        mdl_function::fnc_ErrorLog({0, QStringLiteral("QDXUSetup.INI could not be written"),
                                    QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_PanelInOutSet - cmdSave_Click"));
    // Reloads the tab, so that the rows shown follow the count just saved.
    DisplayAll();
    if (panel_) {
        // The stored state was worked out with the old places and readers. DisplayTree clears it
        // and forgets the last run, which makes the Run after it read the full first window with
        // the new settings; in the reverse order the panel would be left with an empty state.
        panel_->DisplayTree();
        panel_->Run();
    }
}
