// The quick-configuration dialog's layout: its controls, where they stand and their names.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ip_address_edit.h"
#include "zentrimdlg.h"

namespace zentrim {

namespace {

// Accepts digits only, but with no limit on their number: an empty field and one too large for 32
// bits both pass here, so whoever reads the text must handle them. The validator is a child of the
// edit and is deleted with it.
QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

// Builds an empty read-only table from pairs of column title and width; the column count comes
// from the list, so adding a pair adds a column.
QTableWidget* ReportList(QWidget* parent, const std::vector<std::pair<const char*, int>>& columns) {
    auto* list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    // Whole rows, one at a time: the selection handlers can count on at most one selected row.
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    // The vertical header is hidden but still sets the height of new rows, here 18 pixels.
    list->verticalHeader()->setDefaultSectionSize(18);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        list->setHorizontalHeaderItem(column, new QTableWidgetItem(columns[i].first));
        // The widths are for the 8-point dialog font; scaled to the font in use, and never
        // narrower than the title in the header's own (bold) font.
        list->setColumnWidth(
            column, std::max(columns[i].second * list->fontMetrics().averageCharWidth() / 5,
                             list->horizontalHeader()->sectionSizeHint(column)));
    }
    return list;
}

}  // namespace

// Creates the controls and stores them in the member pointers, which hold nothing usable until
// this has run, so it must come before any read or display of the fields. Widgets start as
// children of the dialog and move under a group box when its layout takes them.
void CZentrimDlg::BuildForm() {
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    searchTimeEdit_ = NumberEdit(this);
    top->addWidget(new QLabel("Search Time (milliseconds) :", this));
    top->addWidget(searchTimeEdit_);
    top->addWidget(Button(1001, "Search devices", [this] { OnBnClickedSearch(); }));
    top->addWidget(Button(1002, "Clear", [this] { OnBnClickedClear(); }));
    top->addStretch();
    top->addWidget(Button(1003, "Write WavResource", [this] { OnBnClickedWriteWavResource(); }));
    root->addLayout(top);

    auto* target = new QHBoxLayout;
    // These three fields are the ones in kTargetFields: the settings' Get and Set runners stop
    // before sending anything if one of them cannot be read.
    targetIdEdit_ = NumberEdit(this);
    targetIpEdit_ = new IpAddressEdit(this);
    targetPortEdit_ = NumberEdit(this);
    target->addWidget(new QLabel("Target Device :", this));
    target->addWidget(new QLabel("ID :", this));
    target->addWidget(targetIdEdit_);
    target->addWidget(new QLabel("IP Address :", this));
    target->addWidget(targetIpEdit_);
    target->addWidget(new QLabel("Port Number :", this));
    target->addWidget(targetPortEdit_);
    target->addStretch();
    root->addLayout(target);

    deviceList_ = ReportList(this, {{"No", 40},
                                    {"Unique ID", 120},
                                    {"ID", 50},
                                    {"IP Address", 100},
                                    {"Subnet Mask", 100},
                                    {"Default Gateway", 100},
                                    {"Port", 50},
                                    {"Language", 70},
                                    {"VTNS Server", 100},
                                    {"VTNS Port", 50},
                                    {"Printer IP", 100},
                                    {"Firmware Version", 120}});
    deviceList_->setObjectName("c1004");
    deviceList_->setMinimumHeight(150);
    // The signal also comes when code changes or clears the selection, not only on a click. The
    // Action covers both steps, so a value that cannot be read is reported once for the pair.
    connect(deviceList_, &QTableWidget::itemSelectionChanged, this, [this] {
        const Action action(*this);
        SelectDevice();
        RefreshSelectedDevice();
    });
    root->addWidget(deviceList_);

    auto* middle = new QHBoxLayout;
    auto* detail = new QGroupBox("Detailed Information", this);
    auto* d = new QGridLayout(detail);
    uniqueIdLabel_ = new QLabel(this);
    machineIdEdit_ = NumberEdit(this);
    ipEdit_ = new IpAddressEdit(this);
    maskEdit_ = new IpAddressEdit(this);
    gatewayEdit_ = new IpAddressEdit(this);
    portEdit_ = NumberEdit(this);
    languageCombo_ = new QComboBox(this);
    // Items follow the array's order, so an item's index is its index in DeviceLanguageNames.
    for (const char* name : DeviceLanguageNames) languageCombo_->addItem(QString::fromUtf8(name));
    d->addWidget(uniqueIdLabel_, 0, 0, 1, 2);
    const std::pair<const char*, QWidget*> detailRows[] = {
        {"ID :", machineIdEdit_},     {"IP Address :", ipEdit_},
        {"Subnet Mask :", maskEdit_}, {"Default Gateway :", gatewayEdit_},
        {"Port Number :", portEdit_}, {"Language :", languageCombo_}};
    // Row 0 holds the unique ID. The six fields take rows 1 to 6, which leaves row at 7 for the
    // buttons below.
    int row = 1;
    for (const auto& [label, widget] : detailRows) {
        d->addWidget(new QLabel(label, this), row, 0);
        d->addWidget(widget, row++, 1);
    }
    auto* detailButtons = new QHBoxLayout;
    detailButtons->addWidget(Button(1013, "Defaults Values", [this] { OnBnClickedDefaults(); }));
    detailButtons->addWidget(Button(1009, "Apply to device", [this] { OnBnClickedApply(); }));
    d->addLayout(detailButtons, row, 0, 1, 2);
    middle->addWidget(detail);

    auto* cards = new QGroupBox("Master Card Management", this);
    auto* c = new QGridLayout(cards);
    cardList_ = ReportList(
        this, {{"No", 40}, {"Type", 75}, {"Name", 90}, {"CardNo 0", 80}, {"CardNo 1", 80}});
    cardList_->setObjectName("c1015");
    // As with the device list, one Action spans both steps, so they share a single report.
    connect(cardList_, &QTableWidget::itemSelectionChanged, this, [this] {
        const Action action(*this);
        SelectMasterCard();
        ShowMasterCard();
    });
    c->addWidget(cardList_, 0, 0, 1, 4);
    c->addWidget(Button(1016, "Read All", [this] { OnReadAllCards(); }), 1, 0);
    c->addWidget(Button(1018, "Delete All", [this] { OnDeleteAllCards(); }), 1, 1);
    c->addWidget(Button(1017, "Delete", [this] { OnDeleteCard(); }), 1, 2);
    c->addWidget(Button(1021, "Register", [this] { OnRegisterCard(); }), 1, 3);
    cardNameEdit_ = new QLineEdit(this);
    // The limit counts UTF-16 units, not bytes: 30 characters outside ASCII can take up to 90
    // bytes in UTF-8.
    cardNameEdit_->setMaxLength(30);
    // Unlike the port and ID fields, the card numbers have no validator, so any text can be typed
    // and has to be checked when it is read.
    cardNo0Edit_ = new QLineEdit(this);
    cardNo1Edit_ = new QLineEdit(this);
    cardTypeCombo_ = new QComboBox(this);
    for (const char* name : MasterCardTypeNames) cardTypeCombo_->addItem(name);
    c->addWidget(new QLabel("Card Name :", this), 2, 0);
    c->addWidget(cardNameEdit_, 2, 1, 1, 3);
    c->addWidget(new QLabel("Card No :", this), 3, 0);
    c->addWidget(cardNo0Edit_, 3, 1);
    c->addWidget(new QLabel("Card No :", this), 3, 2);
    c->addWidget(cardNo1Edit_, 3, 3);
    c->addWidget(new QLabel("Card Type :", this), 4, 0);
    c->addWidget(cardTypeCombo_, 4, 1);
    c->addWidget(Button(1023, "Get from Device", [this] { OnGetCardFromDevice(); }), 4, 3);
    // The stretch factor gives the extra width to the cards, not to the details.
    middle->addWidget(cards, 1);
    root->addLayout(middle);

    auto* lower = new QHBoxLayout;
    auto* vtns = new QGroupBox("VTNS Information", this);
    auto* v = new QGridLayout(vtns);
    serverIpEdit_ = new IpAddressEdit(this);
    serverPortEdit_ = NumberEdit(this);
    printerIpEdit_ = new IpAddressEdit(this);
    v->addWidget(new QLabel("Server IP Address :", this), 0, 0);
    v->addWidget(serverIpEdit_, 0, 1);
    v->addWidget(new QLabel("Server Port Number :", this), 1, 0);
    v->addWidget(serverPortEdit_, 1, 1);
    v->addWidget(new QLabel("Printer IP Address :", this), 2, 0);
    v->addWidget(printerIpEdit_, 2, 1);
    auto* settings = new QGridLayout;
    printerProtocolCombo_ = new QComboBox(this);
    // The protocol travels as item data, not as the index. A value from the terminal that no item
    // carries leaves the current choice alone.
    for (int i = 0; i < 7; ++i) printerProtocolCombo_->addItem(PrinterProtocolNames[i], i);
    cardEncodingCombo_ = new QComboBox(this);
    // Here the index itself is the value sent, so the items must start at 0 without gaps. A value
    // outside the list, such as 201, clears the selection, and a Set then has nothing to send and
    // reports failure. Volume and Wiegand format work the same way.
    for (int i = 0; i <= 200; ++i) cardEncodingCombo_->addItem(QString::number(i));
    volumeCombo_ = new QComboBox(this);
    for (int i = 0; i <= 7; ++i) volumeCombo_->addItem(QString::number(i));
    wiegandCombo_ = new QComboBox(this);
    for (const char* name : WiegandFormatNames) wiegandCombo_->addItem(name);
    // Left without a validator because DoorTimeNumber interprets the text: "12s" gives 12 and
    // "abc" gives 0.
    doorOpenTimeEdit_ = new QLineEdit(this);
    fpServerIpEdit_ = new IpAddressEdit(this);
    fpServerPortEdit_ = NumberEdit(this);
    const std::pair<const char*, QWidget*> settingRows[] = {
        {"Printer Protocol :", printerProtocolCombo_},
        {"Card Encoding :", cardEncodingCombo_},
        {"Volume :", volumeCombo_},
        {"Wiegand Format :", wiegandCombo_},
        {"Door Open Time (0~99s):", doorOpenTimeEdit_}};
    // The settings grid is separate and counts from 0 again; its row numbers must agree with the
    // button pairs placed further down.
    row = 0;
    for (const auto& [label, widget] : settingRows) {
        settings->addWidget(new QLabel(label, this), row, 0);
        settings->addWidget(widget, row++, 1);
    }
    auto* fp = new QGroupBox("FP Server Information", this);
    auto* f = new QGridLayout(fp);
    f->addWidget(new QLabel("Server IP Address :", this), 0, 0);
    f->addWidget(fpServerIpEdit_, 0, 1);
    f->addWidget(new QLabel("Server Port Number :", this), 1, 0);
    f->addWidget(fpServerPortEdit_, 1, 1);
    // Must follow the creation of the combo boxes, whose pointers its handlers copy, and precede
    // the lookups below, which find the new buttons by name. It puts them in no layout, so each
    // has to be placed here.
    AddSettingButtons();
    v->addWidget(findChild<QPushButton*>("c1027"), 3, 0);
    v->addWidget(findChild<QPushButton*>("c1028"), 3, 1);
    // Get and Set control IDs, in the order of settingRows: index 2, for example, is the volume
    // row with 1034 and 1035. Moving a setting means changing both lists.
    const int pairs[5][2] = {{1031, 1032}, {1045, 1046}, {1034, 1035}, {1037, 1038}, {1047, 1048}};
    for (int i = 0; i < 5; ++i) {
        settings->addWidget(findChild<QPushButton*>(QString("c%1").arg(pairs[i][0])), i, 2);
        settings->addWidget(findChild<QPushButton*>(QString("c%1").arg(pairs[i][1])), i, 3);
    }
    f->addWidget(findChild<QPushButton*>("c1050"), 2, 0);
    f->addWidget(findChild<QPushButton*>("c1051"), 2, 1);
    lower->addWidget(vtns);
    lower->addLayout(settings);
    lower->addWidget(fp);
    root->addLayout(lower);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("c1011");
    statusLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    root->addWidget(statusLabel_);

    // Object names by control ID, so that tests and scripts find each one.
    const std::pair<QWidget*, int> named[] = {
        {searchTimeEdit_, 1000},    {uniqueIdLabel_, 1012},
        {machineIdEdit_, 1010},     {ipEdit_, 1042},
        {maskEdit_, 1043},          {gatewayEdit_, 1044},
        {portEdit_, 1008},          {languageCombo_, 1014},
        {cardNameEdit_, 1024},      {cardNo0Edit_, 1019},
        {cardNo1Edit_, 1020},       {cardTypeCombo_, 1022},
        {serverIpEdit_, 1040},      {serverPortEdit_, 1026},
        {printerIpEdit_, 1041},     {printerProtocolCombo_, 1030},
        {cardEncodingCombo_, 1039}, {volumeCombo_, 1033},
        {wiegandCombo_, 1036},      {doorOpenTimeEdit_, 1025},
        {fpServerIpEdit_, 1049},    {fpServerPortEdit_, 1029},
        {targetIdEdit_, 1052},      {targetIpEdit_, 1053},
        {targetPortEdit_, 1054}};
    // The fields can be found by name only from here on. The two lists, the status line and the
    // buttons are not in the table because they are named where they are made.
    for (const auto& [widget, id] : named) widget->setObjectName(QString("c%1").arg(id));

    // Runs last, when every button listed exists. Some now sit inside group boxes, but findChild
    // searches nested children too. The vector only refers to the buttons; their parent widgets
    // own them. The search, clear and wave buttons and the other settings' pairs are left out.
    for (int id : {1009, 1013, 1016, 1018, 1017, 1021, 1023, 1028, 1027})
        operationButtons_.push_back(findChild<QPushButton*>(QString("c%1").arg(id)));
}

}  // namespace zentrim
