/*
 * Edits one work schedule of one time shift and draws its times as bars on an hour chart. The two
 * tab bars choose the schedule; SSTABDisplayAll sets current_shift_ and current_schedule_ from
 * them, SetDataToComponent fills the controls from the shared settings, and cmdRefresh_Click draws
 * the bars from the controls. A schedule is an array of numbered texts, and BuildControls ties the
 * lists to their item numbers in times_, numbered_lists_ and controller_lists_, which loading and
 * saving both walk. cmdOK_Click stores the schedule on show and leaves the dialog open.
 */
#include "attendance/f_tsaworksch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_mutilanguage.h"
#include "config/number_text.h"
#include "config/setup_config.h"
#include "data/site_tables.h"

namespace {

// This is 35 * 60 + 59. Times are minutes counted from 00:00 of the first day and may run past
// midnight: 1500 is 25:00.
constexpr int kLastMinute = 2159;
constexpr int kLabelWidth = 104;
// One hour is 24 pixels wide, so a pixel stands for 2.5 minutes.
constexpr int kColumnWidth = 24;
constexpr int kRowHeight = 22;

// Chart rows: the row label's member of SSPanel1 and the bars drawn in it.
struct ChartRow {
    int label;
    // Bar numbers, used as indexes into SSPanelLine. Several bars share a row when they belong to
    // the same kind of time.
    std::initializer_list<int> bars;
    const char* colour;
};
// Bars 1 and 11 are the working time before and after lunch. The last three rows are the overtime
// types, each with one bar per band: type 1 has bars 7, 17 and 27.
const ChartRow kChartRows[] = {
    {4, {1, 11}, "#1f4e9c"},      {6, {2}, "#2e8b57"},          {12, {3}, "#d2691e"},
    {24, {4}, "#808080"},         {8, {5}, "#c0392b"},          {9, {6}, "#8e44ad"},
    {14, {7, 17, 27}, "#b8860b"}, {16, {8, 18, 28}, "#b8860b"}, {18, {9, 19, 29}, "#b8860b"}};

QString TwoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QComboBox* List(QWidget* parent, const QString& name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

QLabel* Panel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLabel* Caption(QWidget* parent, int index) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("Label1_%1").arg(index));
    return l;
}

// "H : M", or "H : M ~ H : M" for a period.
QHBoxLayout* TimeRow(std::initializer_list<QComboBox*> lists) {
    auto* row = new QHBoxLayout;
    int n = 0;
    for (QComboBox* c : lists) {
        // Counting from 0, a "~" goes before the third list and a ":" before the second and
        // fourth, so two lists make a time and four make a period.
        if (n == 2) row->addWidget(new QLabel(QStringLiteral("~")));
        if (n % 2 == 1) row->addWidget(new QLabel(QStringLiteral(":")));
        row->addWidget(c);
        ++n;
    }
    row->addStretch();
    return row;
}

}  // namespace

F_TSAWorkSch::F_TSAWorkSch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TSAWorkSch"));
    // The order matters: Form_Load needs the controls, and the tab handlers are connected after
    // both, so that the first filling does not start them.
    BuildControls();
    Form_Load();
    connect(SSTabTimeShift, &QTabBar::currentChanged, this, [this] {
        // Another shift starts at its first schedule. Without the blocker the reset would run
        // SSTABDisplayAll through the schedule tab's own handler, and then once more below.
        const QSignalBlocker block(SSTabWorkSchedule);
        SSTabWorkSchedule->setCurrentIndex(0);
        SSTABDisplayAll();
    });
    connect(SSTabWorkSchedule, &QTabBar::currentChanged, this, [this] { SSTABDisplayAll(); });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // Picking one half of a time that showed none completes it, so that what is saved shows.
    for (const TimeControls& t : times_) {
        // The activated signal comes from the operator's picks and not from setCurrentIndex, so
        // loading a schedule does not turn an unset time into 00:00. Each time is connected both
        // ways, hour to minute and minute to hour.
        for (auto [picked, other] : {std::pair{t.hour, t.minute}, std::pair{t.minute, t.hour}})
            connect(picked, &QComboBox::activated, this, [other = other] {
                if (other->currentIndex() < 0) other->setCurrentIndex(0);
            });
    }
}

void F_TSAWorkSch::BuildControls() {
    SSTabTimeShift = new QTabBar(this);
    SSTabTimeShift->setObjectName(QStringLiteral("SSTabTimeShift"));
    SSTabTimeShift->setExpanding(false);
    SSTabWorkSchedule = new QTabBar(this);
    SSTabWorkSchedule->setObjectName(QStringLiteral("SSTabWorkSchedule"));
    SSTabWorkSchedule->setShape(QTabBar::RoundedWest);

    auto* editor = new QWidget(this);
    auto* grid = new QGridLayout(editor);

    // Day types.
    grid->addWidget(Panel(editor, QStringLiteral("SSPanel1_22")), 0, 0);
    auto* days = new QHBoxLayout;
    // Index 0 is a filler: day box i belongs to item i of the schedule, from 1 to 8.
    const char* const kDayNames[9] = {nullptr,       "CheckDayHol", "CheckDaySun",
                                      "CheckDayMon", "CheckDayTue", "CheckDayWed",
                                      "CheckDayThu", "CheckDayFri", "CheckDaySat"};
    for (int i = 1; i <= 8; ++i) {
        CheckDay[static_cast<size_t>(i)] = new QCheckBox(editor);
        CheckDay[static_cast<size_t>(i)]->setObjectName(QLatin1String(kDayNames[i]));
        days->addWidget(CheckDay[static_cast<size_t>(i)]);
    }
    days->addStretch();
    grid->addLayout(days, 0, 1, 1, 3);

    const auto hours = [editor](const QString& name) { return List(editor, name + u'H'); };
    const auto minutes = [editor](const QString& name) { return List(editor, name + u'M'); };
    // Builds the arrival or the leaving half of the editor. The prefix forms the object names, so
    // "Att" gives CboAttTypicalH, the numbers pick the caption labels, and the lists go back
    // through the references into the members.
    const auto side = [&](const QString& prefix, int column, int header, int key_label,
                          int controller_label, int typical_label, int period_label,
                          QComboBox*& key, QComboBox*& controller, QComboBox*& typicalH,
                          QComboBox*& typicalM, QComboBox*& staH, QComboBox*& staM,
                          QComboBox*& endH, QComboBox*& endM) {
        grid->addWidget(Panel(editor, QStringLiteral("SSPanel1_%1").arg(header)), 1, column, 1, 2);
        key = List(editor, QStringLiteral("Cbo%1FKey").arg(prefix));
        controller = List(editor, QStringLiteral("Cbo%1Controller").arg(prefix));
        typicalH = hours(QStringLiteral("Cbo%1Typical").arg(prefix));
        typicalM = minutes(QStringLiteral("Cbo%1Typical").arg(prefix));
        staH = hours(QStringLiteral("Cbo%1EnaSta").arg(prefix));
        staM = minutes(QStringLiteral("Cbo%1EnaSta").arg(prefix));
        endH = hours(QStringLiteral("Cbo%1EnaEnd").arg(prefix));
        endM = minutes(QStringLiteral("Cbo%1EnaEnd").arg(prefix));
        grid->addWidget(Caption(editor, key_label), 2, column);
        grid->addWidget(key, 2, column + 1);
        grid->addWidget(Caption(editor, controller_label), 3, column);
        grid->addWidget(controller, 3, column + 1);
        grid->addWidget(Caption(editor, typical_label), 4, column);
        grid->addLayout(TimeRow({typicalH, typicalM}), 4, column + 1);
        grid->addWidget(Caption(editor, period_label), 5, column);
        grid->addLayout(TimeRow({staH, staM, endH, endM}), 5, column + 1);
    };
    side(QStringLiteral("Att"), 0, 0, 2, 1, 6, 0, CboAttFKey, CboAttController, CboAttTypicalH,
         CboAttTypicalM, CboAttEnaStaH, CboAttEnaStaM, CboAttEnaEndH, CboAttEnaEndM);
    side(QStringLiteral("Lea"), 2, 2, 4, 5, 13, 12, CboLeaFKey, CboLeaController, CboLeaTypicalH,
         CboLeaTypicalM, CboLeaEnaStaH, CboLeaEnaStaM, CboLeaEnaEndH, CboLeaEnaEndM);

    // Lunch.
    grid->addWidget(Panel(editor, QStringLiteral("SSPanel1_23")), 6, 0, 1, 2);
    CheckLunEnable = new QCheckBox(QStringLiteral("ON"), editor);
    CheckLunEnable->setObjectName(QStringLiteral("CheckLunEnable"));
    CheckLunEnable->setChecked(true);
    grid->addWidget(Caption(editor, 18), 7, 0);
    grid->addWidget(CheckLunEnable, 7, 1);
    CboLunEnaStaH = hours(QStringLiteral("CboLunEnaSta"));
    CboLunEnaStaM = minutes(QStringLiteral("CboLunEnaSta"));
    CboLunEnaEndH = hours(QStringLiteral("CboLunEnaEnd"));
    CboLunEnaEndM = minutes(QStringLiteral("CboLunEnaEnd"));
    grid->addWidget(Caption(editor, 7), 8, 0);
    grid->addLayout(TimeRow({CboLunEnaStaH, CboLunEnaStaM, CboLunEnaEndH, CboLunEnaEndM}), 8, 1);

    // Overtime bands.
    grid->addWidget(Panel(editor, QStringLiteral("SSPanel1_1")), 6, 2, 1, 2);
    // Element 0 is unused, so that the labels can be picked by the band number 1 to 3.
    const int kTypeLabels[4] = {0, 11, 14, 19}, kPeriodLabels[4] = {0, 10, 15, 16};
    for (size_t k = 1; k <= 3; ++k) {
        const QString name = QStringLiteral("CboOT%1").arg(k);
        CboOTType[k] = List(editor, name + QStringLiteral("Type"));
        CboOTEnaStaH[k] = hours(name + QStringLiteral("EnaSta"));
        CboOTEnaStaM[k] = minutes(name + QStringLiteral("EnaSta"));
        CboOTEnaEndH[k] = hours(name + QStringLiteral("EnaEnd"));
        CboOTEnaEndM[k] = minutes(name + QStringLiteral("EnaEnd"));
        auto* band = new QHBoxLayout;
        band->addWidget(Caption(editor, kTypeLabels[k]));
        band->addWidget(CboOTType[k]);
        band->addWidget(Caption(editor, kPeriodLabels[k]));
        band->addLayout(
            TimeRow({CboOTEnaStaH[k], CboOTEnaStaM[k], CboOTEnaEndH[k], CboOTEnaEndM[k]}));
        // The heading is in row 6, so bands 1 to 3 take rows 7 to 9.
        grid->addLayout(band, 6 + static_cast<int>(k), 2, 1, 2);
    }

    // The timing chart: hour columns and bar rows in fixed positions, as GetPoint reads them.
    auto* chart = new QWidget(this);
    chart->setObjectName(QStringLiteral("Chart"));
    const int rows = static_cast<int>(std::size(kChartRows));
    // The fixed size keeps the columns where they are placed when the dialog grows. Nine bar rows
    // and the hour row make 10 * 22 = 220 pixels of height.
    chart->setFixedSize(kLabelWidth + kHours * kColumnWidth, (rows + 1) * kRowHeight);
    Panel(chart, QStringLiteral("SSPanel1_3"))->setGeometry(0, 0, kLabelWidth, kRowHeight);
    for (int h = 0; h < kHours; ++h) {
        QLabel* g = Panel(chart, QStringLiteral("SSPanelGrid_%1").arg(h));
        g->setText(TwoDigits(h));
        // Set directly and not by a layout, so GetPoint finds the right positions even when
        // Form_Load draws the first bars before the dialog is shown.
        g->setGeometry(kLabelWidth + h * kColumnWidth, 0, kColumnWidth, kRowHeight);
        SSPanelGrid[static_cast<size_t>(h)] = g;
    }
    int y = kRowHeight;
    for (const ChartRow& r : kChartRows) {
        Panel(chart, QStringLiteral("SSPanel1_%1").arg(r.label))
            ->setGeometry(0, y, kLabelWidth, kRowHeight);
        for (int bar : r.bars) {
            // A child of the chart like the hour labels, so the x that GetPoint takes from them
            // fits the bar without conversion.
            auto* line = new QLabel(chart);
            line->setObjectName(QStringLiteral("SSPanelLine_%1").arg(bar));
            line->setStyleSheet(QStringLiteral("background-color: %1;").arg(r.colour));
            line->hide();
            SSPanelLine[static_cast<size_t>(bar)] = line;
            // The row is fixed here and the horizontal extent later by PlaceBar. Four pixels
            // above, and as many below through the height of 22 - 8 = 14, keep the bar clear of
            // its neighbours.
            bar_row_y_[static_cast<size_t>(bar)] = y + 4;
        }
        y += kRowHeight;
    }

    cmdRefresh = new QPushButton(this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    // Enter redraws the chart; saving takes a deliberate press of OK.
    cmdRefresh->setDefault(true);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(false);

    auto* middle = new QHBoxLayout;
    middle->addWidget(SSTabWorkSchedule, 0, Qt::AlignTop);
    middle->addWidget(editor, 1);
    auto* sheet = new QVBoxLayout;
    sheet->addWidget(Panel(this, QStringLiteral("SSPanel1_20")));
    sheet->addWidget(chart);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTabTimeShift);
    layout->addLayout(middle);
    layout->addLayout(sheet);
    layout->addLayout(buttons);

    // The first number is the item of the schedule that holds the time, in minutes. Loading and
    // saving both use this table, so a changed number changes where the value is stored.
    times_ = {{11, CboAttTypicalH, CboAttTypicalM}, {12, CboAttEnaStaH, CboAttEnaStaM},
              {13, CboAttEnaEndH, CboAttEnaEndM},   {16, CboLeaTypicalH, CboLeaTypicalM},
              {17, CboLeaEnaStaH, CboLeaEnaStaM},   {18, CboLeaEnaEndH, CboLeaEnaEndM},
              {20, CboLunEnaStaH, CboLunEnaStaM},   {21, CboLunEnaEndH, CboLunEnaEndM}};
    for (size_t k = 1; k <= 3; ++k) {
        // Each band takes three items in a row, type, start and end: band 1 has 22 to 24, band 2
        // has 25 to 27, band 3 has 28 to 30.
        const int first = 22 + 3 * static_cast<int>(k - 1);
        times_.push_back({first + 1, CboOTEnaStaH[k], CboOTEnaStaM[k]});
        times_.push_back({first + 2, CboOTEnaEndH[k], CboOTEnaEndM[k]});
        numbered_lists_.push_back({first, CboOTType[k]});
    }
    numbered_lists_.push_back({9, CboAttFKey});
    numbered_lists_.push_back({14, CboLeaFKey});
    // Kept apart from numbered_lists_ because the item holds the controller's name and not the
    // position in the list.
    controller_lists_ = {{10, CboAttController}, {15, CboLeaController}};
}

void F_TSAWorkSch::Form_Load() {
    SSTabTimeShift->setCurrentIndex(0);
    SSTabWorkSchedule->setCurrentIndex(0);
    Mod_MutiLanguage::SetLanguage_TSAWorkSch(this);
    ApplyFormFont(this);
    // With "All" as entry 0, function key n is entry n, and that index is what the schedule
    // stores.
    QStringList keys{QStringLiteral("All")};
    for (int n = 1; n <= 40; ++n) keys << Setup().FunctionKeyNames[static_cast<size_t>(n)];
    QStringList controllers{QStringLiteral("All")};
    const site::ControllerTable& c = site::Controllers();
    for (int k = 1; k <= c.ControllerCount && k <= site::kMaxControllers; ++k)
        controllers << c.ControllerName[static_cast<size_t>(k)];
    // The index is the stored type, and cmdRefresh_Click computes the bar number from it; the
    // order must not change.
    const QStringList types{QStringLiteral("None"), QStringLiteral("OverTime-1"),
                            QStringLiteral("OverTime-2"), QStringLiteral("OverTime-3")};
    QStringList hours, minutes;
    // Hour h and minute m stand at index h and m, which the conversions in SetDataToComponent and
    // TimeOf depend on.
    for (int h = 0; h < kHours; ++h) hours << TwoDigits(h);
    for (int m = 0; m < 60; ++m) minutes << TwoDigits(m);
    CboAttFKey->addItems(keys);
    CboLeaFKey->addItems(keys);
    CboAttController->addItems(controllers);
    CboLeaController->addItems(controllers);
    for (size_t k = 1; k <= 3; ++k) CboOTType[k]->addItems(types);
    for (const TimeControls& t : times_) {
        t.hour->addItems(hours);
        t.minute->addItems(minutes);
    }
    // Comes last, since a stored value can be selected only once its list has entries. It also
    // replaces the first entry that Qt selects by itself while a list is being filled.
    SSTABDisplayAll();
}

void F_TSAWorkSch::SSTABDisplayAll() {
    const TimeShiftConfig& c = Mod_TSAIniFile::TimeShift();
    {
        // Adding the first tab or removing the current one makes a tab bar report a change, which
        // would call this method again from within itself. The blockers end with this block.
        const QSignalBlocker a(SSTabTimeShift), b(SSTabWorkSchedule);
        // At least one tab stays whatever the settings say: a total of 0 is treated as 1, and one
        // above the array's size as that size.
        const int shifts = std::clamp<int>(c.TotalTS, 1, kTimeShifts);
        while (SSTabTimeShift->count() > shifts) SSTabTimeShift->removeTab(shifts);
        while (SSTabTimeShift->count() < shifts) SSTabTimeShift->addTab(QString());
        // The names are set anew each time, as they may have been changed since; tab t is shift t
        // + 1.
        for (int t = 0; t < shifts; ++t)
            SSTabTimeShift->setTabText(t, c.TSName[static_cast<size_t>(t + 1)]);
        // Read after the tabs were adjusted, because removing tabs can move the current one. The
        // number of schedules below depends on this shift.
        current_shift_ = std::max(SSTabTimeShift->currentIndex(), 0) + 1;

        const int schedules =
            std::clamp<int>(c.TotalWS[static_cast<size_t>(current_shift_)], 1, kWorkSchedules);
        while (SSTabWorkSchedule->count() > schedules) SSTabWorkSchedule->removeTab(schedules);
        // Tabs come and go at the end alone, so the label keeps matching the position: the tab at
        // index 2 is WS-3.
        while (SSTabWorkSchedule->count() < schedules)
            SSTabWorkSchedule->addTab(QStringLiteral("WS-%1").arg(SSTabWorkSchedule->count() + 1));
        current_schedule_ = std::max(SSTabWorkSchedule->currentIndex(), 0) + 1;
    }
    // The controls are overwritten from the shared settings, so entries not yet saved with OK give
    // way when a tab changes.
    SetDataToComponent();
    cmdRefresh_Click();
}

void F_TSAWorkSch::SetDataToComponent() {
    const auto& items =
        Mod_TSAIniFile::TimeShift().WorkSchedule[static_cast<size_t>(current_shift_)]
                                                [static_cast<size_t>(current_schedule_)];
    const auto item = [&items](int i) -> const QString& { return items[static_cast<size_t>(i)]; };
    for (int i = 1; i <= 8; ++i)
        CheckDay[static_cast<size_t>(i)]->setChecked(item(i) == QLatin1String("1"));
    CheckLunEnable->setChecked(item(19) == QLatin1String("1"));
    // A value no entry shows selects none, and is kept until the operator picks one.
    for (const ListControl& l : numbered_lists_) {
        // The upper limit is the last entry of the list at hand: for an overtime type "3" is
        // accepted, while "4" or text that is no number selects nothing.
        const auto v = NumberText::StrictInt(item(l.item).toStdString(), 0, l.list->count() - 1);
        l.list->setCurrentIndex(v.value_or(-1));
    }
    for (const ListControl& l : controller_lists_) {
        // Starts at "All", which stays selected when no entry has the stored name. Of several
        // entries with the same name the first is taken.
        l.list->setCurrentIndex(0);
        for (int e = 0; e < l.list->count(); ++e)
            if (l.list->itemText(e) == item(l.item)) {
                l.list->setCurrentIndex(e);
                break;
            }
    }
    for (const TimeControls& t : times_) {
        const auto v = NumberText::StrictInt(item(t.item).toStdString(), 0, kLastMinute);
        // For example 510 selects 8 and 30, and 1500 selects 25 and 0. Without a valid value both
        // lists show nothing, which TimeOf later reads as no time.
        t.hour->setCurrentIndex(v ? *v / 60 : -1);
        t.minute->setCurrentIndex(v ? *v % 60 : -1);
    }
}

void F_TSAWorkSch::SetDataFromComponent() {
    // Writes straight into the shared settings and not into the file; cmdOK_Click keeps a copy to
    // undo this.
    auto& items = Mod_TSAIniFile::TimeShift().WorkSchedule[static_cast<size_t>(current_shift_)]
                                                          [static_cast<size_t>(current_schedule_)];
    const auto set = [&items](int i, const QString& v) { items[static_cast<size_t>(i)] = v; };
    const auto check = [](QCheckBox* box) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    for (int i = 1; i <= 8; ++i) set(i, check(CheckDay[static_cast<size_t>(i)]));
    set(19, check(CheckLunEnable));
    // A list that shows nothing is passed over, so its stored value survives the saving.
    for (const ListControl& l : numbered_lists_)
        if (l.list->currentIndex() >= 0) set(l.item, QString::number(l.list->currentIndex()));
    for (const ListControl& l : controller_lists_) set(l.item, l.list->currentText());
    // The same rule for times: an item is left alone as long as neither half of its time is
    // chosen.
    for (const TimeControls& t : times_)
        if (const auto v = TimeOf(t.hour, t.minute)) set(t.item, QString::number(*v));
}

std::optional<int> F_TSAWorkSch::TimeOf(QComboBox* hour, QComboBox* minute) const {
    // No time at all takes both halves unset. If one is set the other counts as 0, so hour 8
    // without a minute is 480.
    if (hour->currentIndex() < 0 && minute->currentIndex() < 0) return std::nullopt;
    return std::max(hour->currentIndex(), 0) * 60 + std::max(minute->currentIndex(), 0);
}

// Gives the x of a time within the chart by reading the hour label's position and adding the
// minute's share of its width. 08:30 is at 104 + 8 * 24 + 12 = 308. The clamp keeps the index
// inside the label array.
int F_TSAWorkSch::GetPoint(int hour, int minute) const {
    const QLabel* g = SSPanelGrid[static_cast<size_t>(std::clamp(hour, 0, kHours - 1))];
    return static_cast<int>(std::lround(g->x() + g->width() * minute / 60.0));
}

// Draws or hides one bar; a missing end hides it just as shown being false does, so callers can
// pass on what TimeOf returns. A period from 08:30 to 17:00 starts at 308, ends at 512 and is 204
// pixels wide.
void F_TSAWorkSch::PlaceBar(int bar, std::optional<int> from, std::optional<int> to, bool shown) {
    QLabel* line = SSPanelLine[static_cast<size_t>(bar)];
    if (!shown || !from || !to) {
        line->hide();
        return;
    }
    const int left = GetPoint(*from / 60, *from % 60);
    const int right = GetPoint(*to / 60, *to % 60);
    // A period that ends before it starts has no length to draw.
    if (right < left) {
        line->hide();
        return;
    }
    line->setGeometry(left, bar_row_y_[static_cast<size_t>(bar)], right - left, kRowHeight - 8);
    line->show();
}

// Redraws all bars from the controls and not from the stored schedule, so the operator sees the
// effect of entries before saving them.
void F_TSAWorkSch::cmdRefresh_Click() {
    const auto t_in = TimeOf(CboAttTypicalH, CboAttTypicalM);
    const auto t_out = TimeOf(CboLeaTypicalH, CboLeaTypicalM);
    const auto lunch_start = TimeOf(CboLunEnaStaH, CboLunEnaStaM);
    const auto lunch_end = TimeOf(CboLunEnaEndH, CboLunEnaEndM);
    const bool lunch = CheckLunEnable->isChecked();
    // With lunch on, the working time is drawn in two pieces, bar 1 up to lunch and bar 11 after
    // it. With lunch off, bar 1 runs through to the leaving time and bar 11 is hidden.
    PlaceBar(1, t_in, lunch ? lunch_start : t_out, true);
    PlaceBar(11, lunch_end, t_out, lunch);
    PlaceBar(2, TimeOf(CboAttEnaStaH, CboAttEnaStaM), TimeOf(CboAttEnaEndH, CboAttEnaEndM), true);
    PlaceBar(3, TimeOf(CboLeaEnaStaH, CboLeaEnaStaM), TimeOf(CboLeaEnaEndH, CboLeaEnaEndM), true);
    PlaceBar(4, lunch_start, lunch_end, lunch);
    PlaceBar(5, t_in, t_out, true);
    PlaceBar(6, t_in, t_out, true);
    // All nine overtime bars are hidden first: a band whose type has changed uses another bar now,
    // and its former one would stay on the chart.
    for (int band = 0; band < 3; ++band)
        for (int type = 1; type <= 3; ++type) PlaceBar(10 * band + 6 + type, {}, {}, false);
    for (size_t k = 1; k <= 3; ++k) {
        const int type = CboOTType[k]->currentIndex();
        // Index 0 is "None" and -1 is no selection; neither has a bar.
        if (type < 1 || type > 3) continue;
        // The tens give the band and the units the type: band 2 with type 3 is 10 * 1 + 6 + 3 =
        // bar 19, in the row of type 3.
        PlaceBar(10 * static_cast<int>(k - 1) + 6 + type, TimeOf(CboOTEnaStaH[k], CboOTEnaStaM[k]),
                 TimeOf(CboOTEnaEndH[k], CboOTEnaEndM[k]), true);
    }
}

void F_TSAWorkSch::cmdOK_Click() {
    // The chart is brought up to date first, so that it shows what is about to be saved.
    cmdRefresh_Click();
    TimeShiftConfig& c = Mod_TSAIniFile::TimeShift();
    // A copy and not a reference, taken before the controls are written over the schedule; it is
    // what a failed save puts back.
    const auto before =
        c.WorkSchedule[static_cast<size_t>(current_shift_)][static_cast<size_t>(current_schedule_)];
    SetDataFromComponent();
    // The call gets just the two numbers and no data, so the new values must already be in the
    // shared settings.
    if (!Mod_TSAIniFile::fnc_SaveWorkSchedule(static_cast<int16_t>(current_shift_),
                                              static_cast<int16_t>(current_schedule_))) {
        // The model keeps what the file holds.
        c.WorkSchedule[static_cast<size_t>(current_shift_)]
                      [static_cast<size_t>(current_schedule_)] = before;
        ShowMessage(QStringLiteral("[ERROR] ATTSetup.INI could not be written"),
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        // The controls are not reloaded, so the entries are still there for another try.
        return;
    }
    ShowMessage(QStringLiteral("This Work Schedule (") +
                    c.TSName[static_cast<size_t>(current_shift_)] + QStringLiteral(" : ") +
                    QString::number(current_schedule_) + QStringLiteral(") is saved"),
                QStringLiteral("SAVE"));
}
