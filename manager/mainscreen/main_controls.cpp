/*
 * Builds the main window's widgets under one host and keeps them placed. Places are reckoned in
 * twips: LayOutFor converts the window's pixels, has LayOut work out the rectangles from that size
 * and the splitter's top, keeps them in current and moves the widgets. Dragging the SplitterBar
 * reads current for its limits, and releasing it stores the new top and lays out again. ShowClock
 * writes the clock labels, while FitLabels sizes them from samples made by the same text
 * functions. The widgets belong to their Qt parents, so nothing is deleted here.
 */
#include "mainscreen/main_controls.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "config/mod_languagetable.h"
#include "config/twips.h"
#include "mainscreen/status_cells.h"

namespace mainscreen {

namespace {

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QFont& font) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    return l;
}

// Sizes such as 15.75 are fractions of a point, which the whole-number setPointSize could not
// take.
QFont Face(const char* family, double points) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

QTreeWidget* List(QWidget* parent, const char* name) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One line of text per row: no row's height has to be measured to lay out the list.
    list->setUniformRowHeights(true);
    return list;
}

// Shared by the splitter bar and its ghost, so that the two look alike.
const char* kBarStyle = "background: rgb(192,192,255);";

}  // namespace

// The bar between the two lists. It stays put during a drag while the ghost follows the pointer,
// so the lists are laid out once, on release, and not on every mouse move. The ghost must have the
// same parent as the bar, because geometry is copied from one to the other unconverted.
class SplitterBar : public QWidget {
  public:
    SplitterBar(QWidget* parent, QWidget* ghost, MainControls& owner)
        : QWidget(parent), ghost_(ghost), owner_(owner) {
        setCursor(Qt::SizeVerCursor);
        setStyleSheet(kBarStyle);
        setAttribute(Qt::WA_StyledBackground);
    }
    // Receives the new top in twips, counted in the parent; may be left empty.
    std::function<void(int)> released;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        // Starting exactly over the bar means that a press and release without a move reports the
        // bar's own top.
        ghost_->setGeometry(geometry());
        ghost_->show();
        ghost_->raise();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
        // The event's y counts from the bar's top edge, so y() is added to get the parent's
        // coordinate: a bar at 300 with the pointer 20 below its top gives 320 pixels. That goes
        // to ClampSplitter in twips and comes back to pixels for the move.
        const int top =
            ClampSplitter(owner_.current, (y() + e->position().toPoint().y()) * kTwipsPerPixel);
        ghost_->move(x(), top / kTwipsPerPixel);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !dragging_) return;
        dragging_ = false;
        ghost_->hide();
        // Read from the ghost and not from the pointer, so the clamped place is what gets
        // reported.
        if (released) released(ghost_->y() * kTwipsPerPixel);
    }

  private:
    QWidget* ghost_;
    MainControls& owner_;
    bool dragging_ = false;
};

// Gives fixed places to the header labels and the strip's contents. The tabs, splitter, tree,
// photo and the strip itself get theirs from LayOutFor, which has to run before they stand right.
// The ghost is made before the bar, which takes its pointer.
MainControls::MainControls(QWidget* host, bool doorOpenServer) : QObject(host), host_(host) {
    // Made before the logo: Qt draws later siblings on top, and the logo lies inside this frame.
    auto* frame = new QLabel(host);
    frame->setObjectName("Image2");
    Place(frame, QRect(60, 60, 3375, 780));
    frame->setFrameShape(QFrame::Box);
    auto* logo = Label(host, "Image1", "PORTORA", Face("Arial", 18));
    logo->setAlignment(Qt::AlignCenter);
    Place(logo, QRect(240, 240, 3015, 510));
    TextTime = Label(host, "TextTime", "00:00:00", Face("Arial", 15.75));
    Place(TextTime, QRect(160, 1000, 1455, 420));
    TextDate = Label(host, "TextDate", "00-00-0000", Face("Arial", 14.25));
    Place(TextDate, QRect(1740, 1000, 1515, 330));
    TextDay = Label(host, "TextDay", "(Wednesday)", Face("Arial Narrow", 14.25));
    TextDay->setAlignment(Qt::AlignCenter);
    Place(TextDay, QRect(330, 1360, 2655, 345));
    LabelLogIn = Label(host, "LabelLogIn", "-----", host->font());
    LabelLogIn->setFrameShape(QFrame::Box);
    LabelLogIn->setAlignment(Qt::AlignCenter);
    Place(LabelLogIn, QRect(60, 1800, 3375, 375));
    treeMenu = new QTreeWidget(host);
    treeMenu->setObjectName("treeMenu");
    treeMenu->setHeaderHidden(true);
    // The longest captions ("Read User DB from Excel") fit the tree's design width only in the
    // regular weight and with a narrower step per level.
    treeMenu->setIndentation(10);
    QFont menuFont = treeMenu->font();
    menuFont.setBold(false);
    treeMenu->setFont(menuFont);
    treeMenu->hide();
    ImgPhoto = new QLabel(host);
    ImgPhoto->setObjectName("ImgPhoto");
    ImgPhoto->setFrameShape(QFrame::Box);
    ImgPhoto->setScaledContents(true);

    SSTabSystem = new QTabWidget(host);
    SSTabSystem->setObjectName("SSTabSystem");
    SystemList = List(SSTabSystem, "ListView1_1");
    SSTabSystem->addTab(SystemList, QString());
    SSTabAccess = new QTabWidget(host);
    SSTabAccess->setObjectName("SSTabAccess");
    AccessList = List(SSTabAccess, "ListView1_0");
    SSTabAccess->addTab(AccessList, QString());
    picTempHSplit = new QWidget(host);
    picTempHSplit->setObjectName("picTempHSplit");
    picTempHSplit->setStyleSheet(kBarStyle);
    picTempHSplit->setAttribute(Qt::WA_StyledBackground);
    picTempHSplit->hide();
    auto* bar = new SplitterBar(host, picTempHSplit, *this);
    bar->setObjectName("pnlHSplit");
    bar->released = [this](int top) { OnSplitterReleased(top); };
    pnlHSplit = bar;

    SSPanelRight = new QWidget(host);
    SSPanelRight->setObjectName("SSPanelRight");
    SSPanelRight->hide();
    // The buttons are children of the strip, so left counts from the strip's edge and not the
    // window's.
    const auto button = [&](const char* name, const QString& text, int left, int width) {
        auto* b = new QPushButton(text, SSPanelRight);
        b->setObjectName(name);
        Place(b, QRect(left, 75, width, 405));
        return b;
    };
    // One call settles the lefts of the kiosk button, the total, the progress bar, the controller
    // label and the first status cell, so that they agree for the given doorOpenServer.
    const StripPlaces places = PlaceStrip(doorOpenServer);
    cmdClear = button("cmdClear", "Clear", 60, 1125);
    cmdScreenLock = button("cmdScreenLock", "Lock", 1200, 495);
    // Too narrow for a word: a picture each, and the name as the tip.
    cmdCMonitor = button("cmdCMonitor", QString(), 1710, 495);
    cmdCMonitor->setIcon(cmdCMonitor->style()->standardIcon(QStyle::SP_ComputerIcon));
    // Read once, here, so the text table has to be filled before the controls are built.
    cmdCMonitor->setToolTip(Mod_LanguageTable::LanguageTable()[190]);
    cmdKiosk = button("cmdKiosk", QString(), places.kioskLeft, 495);
    cmdKiosk->setIcon(cmdKiosk->style()->standardIcon(QStyle::SP_DriveNetIcon));
    cmdKiosk->setToolTip(QStringLiteral("문열기"));
    if (!doorOpenServer) cmdKiosk->hide();  // out of sight
    LabelTotalController = Label(SSPanelRight, "LabelTotalController", "", host->font());
    LabelTotalController->setFrameShape(QFrame::Box);
    LabelTotalController->setAlignment(Qt::AlignCenter);
    LabelTotalController->setStyleSheet("background: rgb(64,64,64); color: rgb(255,255,192);");
    Place(LabelTotalController, QRect(places.totalLeft, 75, 1095, 405));
    ProgressBar1 = new QProgressBar(SSPanelRight);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);
    Place(ProgressBar1, QRect(places.progressLeft, 75, 330, 405));
    pnl_controller = Label(SSPanelRight, "pnl_controller", "", host->font());
    Place(pnl_controller, QRect(places.controllerLeft, 120, 315, 300));
    picCom = new StatusCells(SSPanelRight);
    picCom->move(places.firstCellLeft / kTwipsPerPixel, 40 / kTwipsPerPixel);
    picCom->hide();
    // Starting places only: BuildCells moves both buttons to where PlaceStartStop puts them.
    cmdStart = button("cmd_proc_0", "START", 8100, 975);
    cmdStop = button("cmd_proc_1", "STOP", 9090, 975);
}

void MainControls::Place(QWidget* w, const QRect& twips) {
    w->setGeometry(TwipsRect(twips));
}

// Takes pixels and keeps the size in twips for OnSplitterReleased. Refreshing current here also
// renews the limits of the next drag. The ghost gets only its size, since its place is set when
// the bar is pressed.
void MainControls::LayOutFor(int widthPixels, int heightPixels) {
    widthTwips_ = widthPixels * kTwipsPerPixel;
    heightTwips_ = heightPixels * kTwipsPerPixel;
    current = LayOut(widthTwips_, heightTwips_, splitterTop);
    Place(SSTabSystem, current.systemTab);
    Place(pnlHSplit, current.splitter);
    picTempHSplit->resize(current.splitter.width() / kTwipsPerPixel,
                          current.splitter.height() / kTwipsPerPixel);
    Place(SSTabAccess, current.accessTab);
    Place(SSPanelRight, current.strip);
    Place(treeMenu, current.tree);
    Place(ImgPhoto, current.photo);
}

// The top, in twips, stays in splitterTop, so later window sizes are laid out with it as well.
// Dividing the stored size gives back the pixels of the last LayOutFor.
void MainControls::OnSplitterReleased(int top) {
    splitterTop = top;
    LayOutFor(widthTwips_ / kTwipsPerPixel, heightTwips_ / kTwipsPerPixel);
}

// Both buttons are placed even when they stay hidden; startStopShown decides their places as well
// as their visibility.
void MainControls::BuildCells(bool startStopShown) {
    picCom->show();
    const StartStop places = PlaceStartStop(startStopShown);
    Place(cmdStart, QRect(places.startLeft, places.top, 975, 405));
    Place(cmdStop, QRect(places.stopLeft, places.top, 975, 405));
    cmdStart->setVisible(startStopShown);
    cmdStop->setVisible(startStopShown);
}

namespace {

// Follows the default locale. The clock and the samples both use it, so what is measured has the
// same form as what is shown.
QString DateText(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

// Qt counts the days from 1 for Monday to 7 for Sunday.
QString DayText(int day_of_week) {
    return "(" + QLocale().dayName(day_of_week) + ")";
}

}  // namespace

// Enlarges a label until its widest sample fits on one line, and never shrinks it. With a frame
// width of 1, no margin and no contents margins, frame is 2 + 0 + 4 = 6: a 90 pixel sample needs
// 96, so a label 80 wide grows to 96 and one 120 wide stays. The label's font must be set
// beforehand, as the samples are measured in it.
void FitLabel(QLabel& label, const QStringList& samples) {
    const QFontMetrics metrics(label.font());
    const QMargins margins = label.contentsMargins();
    const int frame = 2 * label.frameWidth() + 2 * label.margin() + 4;
    int width = 0;
    for (const QString& sample : samples)
        width = std::max(width, metrics.horizontalAdvance(sample));
    width += frame + margins.left() + margins.right();
    const int height = metrics.height() + frame + margins.top() + margins.bottom();
    label.resize(std::max(label.width(), width), std::max(label.height(), height));
}

QStringList DateSamples() {
    QStringList samples;
    // Day 28 of each month in a four-digit year: every month name and the widest digits.
    for (int month = 1; month <= 12; ++month) samples << DateText(QDate(2028, month, 28));
    return samples;
}

// Takes all seven names, since the longest one depends on the locale.
QStringList DaySamples() {
    QStringList samples;
    for (int day = 1; day <= 7; ++day) samples << DayText(day);
    return samples;
}

void MainControls::ShowClock() {
    // Read once for all three labels, so that around midnight the time, date and day still belong
    // together.
    const QDateTime now = QDateTime::currentDateTime();
    TextTime->setText(now.time().toString("HH:mm:ss"));
    TextDate->setText(DateText(now.date()));
    TextDay->setText(DayText(now.date().dayOfWeek()));
}

// The login label is measured by the text it holds now, so a longer text set later needs another
// call. "88:88:88" is no real time; it allows for fonts in which an 8 is wider than a 0.
void MainControls::FitLabels() {
    FitLabel(*TextTime, {QStringLiteral("00:00:00"), QStringLiteral("88:88:88")});
    FitLabel(*TextDate, DateSamples());
    FitLabel(*TextDay, DaySamples());
    FitLabel(*LabelLogIn, {LabelLogIn->text()});
}

}  // namespace mainscreen
