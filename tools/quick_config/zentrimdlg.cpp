#include "zentrimdlg.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "about_dlg.h"
#include "ansi_text.h"
#include "ip_address_edit.h"

namespace zentrim {

const char* const DeviceLanguageNames[5] = {"English", "한국어", "简体中文", "繁体中文", "Türkçe"};
const char* const PrinterProtocolNames[7] = {"None",
                                             "Apeosport Normal",
                                             "Apeosport Sophia",
                                             "Docucentre XPMS",
                                             "Docucentre Smartwhere",
                                             "Printer XPMS",
                                             "Printer Smartwhere"};
const char* const WiegandFormatNames[9] = {"26", "32 (UID)", "32 (MI)", "34 (UID)", "34 (MI)",
                                           "35", "37",       "56",      "64"};

namespace {

constexpr uint32_t kDefaultTargetIp = 0xC0A801E0;  // 192.168.1.224
constexpr uint32_t kNoAddress = 0xFFFFFFFF;
constexpr uint32_t kMaxLanguage = 4;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

QTableWidget* ReportList(QWidget* parent, const std::vector<std::pair<const char*, int>>& columns) {
    auto* list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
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

void SetCell(QTableWidget* list, int row, int column, const QString& text, bool centred = true) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    list->setItem(row, column, item);
}

// "Set" combos: the selection's index (or item data), or nothing without a selection.
std::optional<int32_t> Selection(const QComboBox* combo, bool byData = false) {
    const int i = combo->currentIndex();
    if (i < 0) return std::nullopt;
    return byData ? combo->itemData(i).toInt() : i;
}

// Leading digits, as the door time field is read; none gives 0.
int32_t LeadingNumber(const QString& text) {
    return static_cast<int32_t>(std::strtol(text.toLatin1().constData(), nullptr, 10));
}

}  // namespace

CZentrimDlg::CZentrimDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Zentrim v1.7");
    showMessage = [this](const QString& text) { QMessageBox::warning(this, "Zentrim", text); };
    chooseWaveFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), "WavResource Files(*.bin)");
    };
    BuildForm();
    auto* about = new QAction("&About Zentrim...", this);
    connect(about, &QAction::triggered, this, [this] {
        CAboutDlg box(this);
        box.exec();
    });
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    languageCombo_->setCurrentIndex(-1);
    Show();
    // The resource leaves several operation buttons disabled; the refresh step enables all.
    for (QPushButton* b : operationButtons_) b->setEnabled(false);
    RefreshSelectedDevice();
    setFixedSize(sizeHint());
}

QPushButton* CZentrimDlg::Button(int id, const QString& text,
                                 const std::function<void()>& onClick) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString("c%1").arg(id));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, onClick] {
        const Action action(*this);
        onClick();
    });
    return b;
}

CZentrimDlg::Action::Action(CZentrimDlg& dlg) : dlg_(dlg) {
    if (dlg_.actionDepth_++ == 0) dlg_.messageShown_ = false;
}

CZentrimDlg::Action::~Action() {
    --dlg_.actionDepth_;
}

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
    for (const char* name : DeviceLanguageNames) languageCombo_->addItem(QString::fromUtf8(name));
    d->addWidget(uniqueIdLabel_, 0, 0, 1, 2);
    const std::pair<const char*, QWidget*> detailRows[] = {
        {"ID :", machineIdEdit_},     {"IP Address :", ipEdit_},
        {"Subnet Mask :", maskEdit_}, {"Default Gateway :", gatewayEdit_},
        {"Port Number :", portEdit_}, {"Language :", languageCombo_}};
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
    cardNameEdit_->setMaxLength(30);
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
    for (int i = 0; i < 7; ++i) printerProtocolCombo_->addItem(PrinterProtocolNames[i], i);
    cardEncodingCombo_ = new QComboBox(this);
    for (int i = 0; i <= 200; ++i) cardEncodingCombo_->addItem(QString::number(i));
    volumeCombo_ = new QComboBox(this);
    for (int i = 0; i <= 7; ++i) volumeCombo_->addItem(QString::number(i));
    wiegandCombo_ = new QComboBox(this);
    for (const char* name : WiegandFormatNames) wiegandCombo_->addItem(name);
    doorOpenTimeEdit_ = new QLineEdit(this);
    fpServerIpEdit_ = new IpAddressEdit(this);
    fpServerPortEdit_ = NumberEdit(this);
    const std::pair<const char*, QWidget*> settingRows[] = {
        {"Printer Protocol :", printerProtocolCombo_},
        {"Card Encoding :", cardEncodingCombo_},
        {"Volume :", volumeCombo_},
        {"Wiegand Format :", wiegandCombo_},
        {"Door Open Time (0~99s):", doorOpenTimeEdit_}};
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
    AddSettingFamily();
    v->addWidget(findChild<QPushButton*>("c1027"), 3, 0);
    v->addWidget(findChild<QPushButton*>("c1028"), 3, 1);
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
    for (const auto& [widget, id] : named) widget->setObjectName(QString("c%1").arg(id));

    for (int id : {1009, 1013, 1016, 1018, 1017, 1021, 1023, 1028, 1027})
        operationButtons_.push_back(findChild<QPushButton*>(QString("c%1").arg(id)));
}

void CZentrimDlg::keyPressEvent(QKeyEvent* event) {
    // Neither key closes the dialog: it closes through its close box only.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CZentrimDlg::Read() {
    const auto number = [this](QLineEdit* edit, uint32_t& member, uint32_t max) {
        bool ok = false;
        const qulonglong v = edit->text().toULongLong(&ok);
        if (!ok || v > max) {
            if (!messageShown_) {
                messageShown_ = true;
                showMessage(max == 0xFFFFFFFF
                                ? "Please enter an unsigned integer."
                                : QString("Please enter an integer between 0 and %1.").arg(max));
            }
            edit->setFocus();
            return false;
        }
        member = static_cast<uint32_t>(v);
        return true;
    };
    const uint32_t any = 0xFFFFFFFF, port = 0xFFFF;
    // Each step copies one control; a value that cannot be read stops the reading there.
    const std::function<bool()> steps[] = {
        [&] { return number(searchTimeEdit_, searchTime_, any); },
        [&] { return uniqueIdText_ = uniqueIdLabel_->text(), true; },
        [&] { return number(machineIdEdit_, machineId_, any); },
        [&] { return ipAddress_ = ipEdit_->Address(), true; },
        [&] { return subnetMask_ = maskEdit_->Address(), true; },
        [&] { return gateway_ = gatewayEdit_->Address(), true; },
        [&] { return number(portEdit_, port_, port); },
        [&] { return cardName_ = cardNameEdit_->text(), true; },
        [&] { return number(cardNo0Edit_, cardNo0_, any); },
        [&] { return number(cardNo1Edit_, cardNo1_, any); },
        [&] { return serverIp_ = serverIpEdit_->Address(), true; },
        [&] { return number(serverPortEdit_, serverPort_, port); },
        [&] { return printerIp_ = printerIpEdit_->Address(), true; },
        [&] { return status_ = statusLabel_->text(), true; },
        [&] { return doorOpenTime_ = doorOpenTimeEdit_->text(), true; },
        [&] { return fpServerIp_ = fpServerIpEdit_->Address(), true; },
        [&] { return number(fpServerPortEdit_, fpServerPort_, any); },
        [&] { return number(targetIdEdit_, targetMachineId_, any); },
        [&] { return targetIp_ = targetIpEdit_->Address(), true; },
        [&] { return number(targetPortEdit_, targetPort_, any); },
    };
    static_assert(std::size(steps) == static_cast<size_t>(Field::All));
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (!steps[i]()) {
            readStop_ = static_cast<Field>(i);
            return false;
        }
    }
    readStop_ = Field::All;
    return true;
}

void CZentrimDlg::Show() {
    searchTimeEdit_->setText(QString::number(searchTime_));
    uniqueIdLabel_->setText(uniqueIdText_);
    machineIdEdit_->setText(QString::number(machineId_));
    ipEdit_->SetAddress(ipAddress_);
    maskEdit_->SetAddress(subnetMask_);
    gatewayEdit_->SetAddress(gateway_);
    portEdit_->setText(QString::number(port_));
    cardNameEdit_->setText(cardName_);
    cardNo0Edit_->setText(QString::number(cardNo0_));
    cardNo1Edit_->setText(QString::number(cardNo1_));
    serverIpEdit_->SetAddress(serverIp_);
    serverPortEdit_->setText(QString::number(serverPort_));
    printerIpEdit_->SetAddress(printerIp_);
    statusLabel_->setText(status_);
    doorOpenTimeEdit_->setText(doorOpenTime_);
    fpServerIpEdit_->SetAddress(fpServerIp_);
    fpServerPortEdit_->setText(QString::number(fpServerPort_));
    targetIdEdit_->setText(QString::number(targetMachineId_));
    targetIpEdit_->SetAddress(targetIp_);
    targetPortEdit_->setText(QString::number(targetPort_));
}

void CZentrimDlg::WriteDeviceRow(int row, const DeviceDiscoverResponse& r) {
    const QString cells[] = {
        QString::number(r.MachineId),    Text(AddressText(r.IpAddress)),
        Text(AddressText(r.SubnetMask)), Text(AddressText(r.Gateway)),
        QString::number(r.Port),         QString::fromUtf8(DeviceLanguageNames[r.Language]),
        Text(AddressText(r.ServerIp)),   QString::number(r.ServerPort),
        Text(AddressText(r.PrinterIp)),  Text(AnsiToUtf8(FirmwareText(r)))};
    for (int i = 0; i < 10; ++i) SetCell(deviceList_, row, i + 2, cells[i]);
}

void CZentrimDlg::SetDeviceListItem(DeviceDiscoverResponse& record, int index) {
    if (record.Language > kMaxLanguage) record.Language = kMaxLanguage;
    const QSignalBlocker quiet(deviceList_);
    if (index < 0) {
        devices_.push_back(record);
        const int row = static_cast<int>(devices_.size()) - 1;
        deviceList_->insertRow(row);
        SetCell(deviceList_, row, 0, QString::number(row + 1), false);
        SetCell(deviceList_, row, 1, Text(UniqueIdText(record.UniqueIdLow, record.UniqueIdHigh)));
        WriteDeviceRow(row, record);
    } else if (index < deviceList_->rowCount()) {
        WriteDeviceRow(index, record);
    }
}

void CZentrimDlg::RefreshSelectedDevice() {
    Read();
    if (selected_.UniqueIdLow != 0 || selected_.UniqueIdHigh != 0) {
        machineId_ = selected_.MachineId;
        ipAddress_ = selected_.IpAddress;
        subnetMask_ = selected_.SubnetMask;
        gateway_ = selected_.Gateway;
        port_ = selected_.Port;
        selectedIdLow_ = selected_.UniqueIdLow;
        selectedIdHigh_ = selected_.UniqueIdHigh;
        uniqueIdText_ = "Selected Device : " + Text(UniqueIdText(selectedIdLow_, selectedIdHigh_));
        languageCombo_->setCurrentIndex(
            static_cast<int>(std::min(selected_.Language, kMaxLanguage)));
        serverIp_ = selected_.ServerIp;
        serverPort_ = selected_.ServerPort;
        printerIp_ = selected_.PrinterIp;
    } else {
        machineId_ = ipAddress_ = subnetMask_ = gateway_ = 0;
        port_ = 5005;
        selectedIdLow_ = selectedIdHigh_ = 0;
        uniqueIdText_ = "Selected Device : ";
        serverIp_ = serverPort_ = printerIp_ = 0;
    }
    setter_.Init(&selected_, targetMachineId_, targetIp_, targetPort_);
    for (QPushButton* b : operationButtons_) b->setEnabled(true);
    Show();
}

void CZentrimDlg::SelectDevice() {
    Read();
    // The row whose selection changed, so a keyboard choice addresses the row it chose.
    const QList<QTableWidgetItem*> chosen = deviceList_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.first()->row();
    selected_ = DeviceDiscoverResponse{};
    if (row >= 0 && row < static_cast<int>(devices_.size())) {
        selected_ = devices_[row];
        targetMachineId_ = selected_.MachineId;
        targetIp_ = selected_.IpAddress;
        targetPort_ = selected_.Port;
        Show();
    }
}

void CZentrimDlg::SelectMasterCard() {
    const QList<QTableWidgetItem*> chosen = cardList_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.first()->row();
    const auto& list = setter_.GetCards();
    if (row >= 0 && row < static_cast<int>(list.size())) selectedCard_ = list[row];
}

void CZentrimDlg::ShowMasterCard() {
    if (selectedCard_.CardNo0 != 0 || selectedCard_.CardNo1 != 0) {
        cardNo0_ = selectedCard_.CardNo0;
        cardNo1_ = selectedCard_.CardNo1;
        cardName_ = Text(CardNameText(selectedCard_));
        cardTypeCombo_->setCurrentIndex(selectedCard_.CardType);
    } else {
        cardNo0_ = cardNo1_ = 0;
        cardName_.clear();
        cardTypeCombo_->setCurrentIndex(0);
    }
    Show();
}

void CZentrimDlg::FillMasterCardList() {
    const QSignalBlocker quiet(cardList_);
    cardList_->setRowCount(0);
    const auto& list = setter_.GetCards();
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const MasterCard& card = list[row];
        cardList_->insertRow(row);
        SetCell(cardList_, row, 0, QString::number(row + 1));
        SetCell(cardList_, row, 1, MasterCardTypeNames[card.CardType == 1 ? 1 : 0]);
        SetCell(cardList_, row, 2, Text(CardNameText(card)));
        SetCell(cardList_, row, 3, QString::number(card.CardNo0));
        SetCell(cardList_, row, 4, QString::number(card.CardNo1));
    }
}

DeviceDiscoverResponse* CZentrimDlg::DeviceWithSelectedId(int* position) {
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].UniqueIdLow == selectedIdLow_ &&
            devices_[i].UniqueIdHigh == selectedIdHigh_) {
            if (position) *position = static_cast<int>(i);
            return &devices_[i];
        }
    }
    return nullptr;
}

void CZentrimDlg::OnBnClickedSearch() {
    const Action action(*this);
    Read();
    if (!ReadThrough(Field::SearchTime)) return;
    OnBnClickedClear();
    const int count = SearchDevices(lanTargets(), searchTime_, [this](const auto& found) {
        DeviceDiscoverResponse record = found;
        SetDeviceListItem(record, -1);
    });
    status_ = QString("Found %1 device(s).").arg(count);
    Show();
}

void CZentrimDlg::OnBnClickedClear() {
    const Action action(*this);
    {
        const QSignalBlocker quiet(deviceList_);
        deviceList_->setRowCount(0);
    }
    devices_.clear();
    selected_ = DeviceDiscoverResponse{};
    RefreshSelectedDevice();
}

void CZentrimDlg::OnBnClickedDefaults() {
    const Action action(*this);
    machineId_ = 1;
    ipAddress_ = kDefaultTargetIp;
    subnetMask_ = 0xFFFFFF00;
    gateway_ = 0xC0A80101;
    port_ = 5005;
    languageCombo_->setCurrentIndex(0);
    Show();
}

void CZentrimDlg::OnBnClickedApply() {
    const Action action(*this);
    if (selectedIdLow_ == 0 && selectedIdHigh_ == 0) {
        status_ = "No device is selected.";
        Show();
        return;
    }
    Read();
    if (!ReadThrough(Field::Port)) return;
    DeviceSetRequest request;
    request.UniqueIdLow = selectedIdLow_;
    request.UniqueIdHigh = selectedIdHigh_;
    request.MachineId = machineId_;
    request.IpAddress = ipAddress_;
    request.SubnetMask = subnetMask_;
    request.Gateway = gateway_;
    request.Port = port_;
    request.Language = static_cast<uint32_t>(languageCombo_->currentIndex());
    const std::pair<uint32_t, const char*> checks[] = {
        {request.IpAddress, "Invalid IP Address."},
        {request.SubnetMask, "Invalid SubnetMask Address."},
        {request.Gateway, "Invalid Gateway Address."}};
    for (const auto& [address, text] : checks) {
        if (address == kNoAddress) {
            status_ = text;
            Show();
            return;
        }
    }
    const bool applied = ApplyNetworkSettings(lanTargets(), request) == 1;
    status_ = applied ? "Successfully applied." : "Failed to apply.";
    Show();
    int position = 0;
    DeviceDiscoverResponse* record = applied ? DeviceWithSelectedId(&position) : nullptr;
    if (!record) return;
    record->MachineId = request.MachineId;
    record->IpAddress = request.IpAddress;
    record->SubnetMask = request.SubnetMask;
    record->Gateway = request.Gateway;
    record->Port = request.Port;
    record->Language = request.Language;
    SetDeviceListItem(*record, position);
    selected_ = *record;
    RefreshSelectedDevice();
    targetMachineId_ = selected_.MachineId;
    targetIp_ = selected_.IpAddress;
    targetPort_ = selected_.Port;
    Show();
}

CDeviceSetter CZentrimDlg::FreshSetter() {
    return CDeviceSetter(setter_.Record());
}

void CZentrimDlg::AddGetSet(int getId, int setId, const std::function<void()>& get,
                            const std::function<void()>& set) {
    Button(getId, getId == 1027 || getId == 1050 ? "Get from device" : "Get", get);
    Button(setId, setId == 1028 || setId == 1051 ? "Set to device" : "Set", set);
}

void CZentrimDlg::AddSettingFamily() {
    using Getter = int (CDeviceSetter::*)(int32_t&, std::string&);
    using Setter = int (CDeviceSetter::*)(int32_t, std::string&);
    // The combos by index (or the printer protocol's item data).
    const auto comboPair = [this](int getId, int setId, QComboBox** combo, bool byData,
                                  Getter getter, Setter setter, const char* setName) {
        AddGetSet(
            getId, setId,
            [this, combo, byData, getter] {
                RefreshSelectedDevice();
                if (!ReadThrough(Field::TargetPort)) return;
                CDeviceSetter device = FreshSetter();
                int32_t value = 0;
                std::string status;
                if ((device.*getter)(value, status)) {
                    const int i = byData ? (*combo)->findData(value)
                                         : (value >= 0 && value < (*combo)->count() ? value : -1);
                    if (!byData || i >= 0) (*combo)->setCurrentIndex(i);
                }
                status_ = Text(status);
                Show();
            },
            [this, combo, byData, setter, setName] {
                Read();
                if (!ReadThrough(Field::TargetPort)) return;
                const std::optional<int32_t> value = Selection(*combo, byData);
                RefreshSelectedDevice();
                std::string status;
                // Without a selection there is nothing to send.
                if (value) {
                    CDeviceSetter device = FreshSetter();
                    (device.*setter)(*value, status);
                } else {
                    status = FailureText(setName);
                }
                status_ = Text(status);
                Show();
            });
    };
    comboPair(1031, 1032, &printerProtocolCombo_, true, &CDeviceSetter::GetPrinterProtocol,
              &CDeviceSetter::SetPrinterProtocol, "SetPrinterProtocol");
    comboPair(1045, 1046, &cardEncodingCombo_, false, &CDeviceSetter::GetCardEncoding,
              &CDeviceSetter::SetCardEncoding, "SetCardEncoding");
    comboPair(1034, 1035, &volumeCombo_, false, &CDeviceSetter::GetVolume,
              &CDeviceSetter::SetVolume, "SetVolume");
    comboPair(1037, 1038, &wiegandCombo_, false, &CDeviceSetter::GetWiegandFormat,
              &CDeviceSetter::SetWiegandFormat, "SetWiegandFormat");

    AddGetSet(
        1047, 1048,
        [this] {
            RefreshSelectedDevice();
            if (!ReadThrough(Field::TargetPort)) return;
            CDeviceSetter device = FreshSetter();
            int32_t value = 0;
            std::string status;
            if (device.GetDoorOpenTime(value, status)) doorOpenTime_ = QString::number(value);
            status_ = Text(status);
            Show();
        },
        [this] {
            Read();
            if (!ReadThrough(Field::TargetPort)) return;
            // No range test: the terminal decides what it takes.
            const int32_t value = LeadingNumber(doorOpenTime_);
            doorOpenTime_ = QString::number(value);
            RefreshSelectedDevice();
            doorOpenTime_ = QString::number(value);
            CDeviceSetter device = FreshSetter();
            std::string status;
            device.SetDoorOpenTime(value, status);
            status_ = Text(status);
            Show();
        });

    const auto updateListed = [this](uint32_t ip, uint32_t port, uint32_t printer) {
        int position = 0;
        if (DeviceDiscoverResponse* record = DeviceWithSelectedId(&position)) {
            record->ServerIp = ip;
            record->ServerPort = port;
            record->PrinterIp = printer;
            SetDeviceListItem(*record, position);
        }
    };
    AddGetSet(
        1027, 1028,
        [this, updateListed] {
            RefreshSelectedDevice();
            if (!ReadThrough(Field::TargetPort)) return;
            CDeviceSetter device = FreshSetter();
            int32_t ip = 0, port = 0, printer = 0;
            std::string status;
            if (device.GetServerInformation(ip, port, printer, status)) {
                serverIp_ = static_cast<uint32_t>(ip);
                serverPort_ = static_cast<uint32_t>(port);
                printerIp_ = static_cast<uint32_t>(printer);
                updateListed(serverIp_, serverPort_, printerIp_);
            }
            status_ = Text(status);
            Show();
        },
        [this, updateListed] {
            Read();
            if (!ReadThrough(Field::TargetPort)) return;
            const uint32_t ip = serverIp_, port = serverPort_, printer = printerIp_;
            RefreshSelectedDevice();
            CDeviceSetter device = FreshSetter();
            std::string status;
            if (device.SetServerInformation(static_cast<int32_t>(ip), static_cast<int32_t>(port),
                                            static_cast<int32_t>(printer), status))
                updateListed(ip, port, printer);
            status_ = Text(status);
            Show();
        });
    AddGetSet(
        1050, 1051,
        [this] {
            RefreshSelectedDevice();
            if (!ReadThrough(Field::TargetPort)) return;
            CDeviceSetter device = FreshSetter();
            int32_t ip = 0, port = 0;
            std::string status;
            if (device.GetFpServerInformation(ip, port, status)) {
                fpServerIp_ = static_cast<uint32_t>(ip);
                fpServerPort_ = static_cast<uint32_t>(port);
            }
            status_ = Text(status);
            Show();
        },
        [this] {
            Read();
            if (!ReadThrough(Field::TargetPort)) return;
            const uint32_t ip = fpServerIp_, port = fpServerPort_;
            RefreshSelectedDevice();
            CDeviceSetter device = FreshSetter();
            std::string status;
            device.SetFpServerInformation(static_cast<int32_t>(ip), static_cast<int32_t>(port),
                                          status);
            status_ = Text(status);
            Show();
        });
}

void CZentrimDlg::OnReadAllCards() {
    std::string status = status_.toStdString();
    const bool ok = setter_.GetAllMasterCards(status);
    status_ = Text(status);
    Show();
    if (ok) {
        FillMasterCardList();
    } else {
        const QSignalBlocker quiet(cardList_);
        cardList_->setRowCount(0);
    }
}

void CZentrimDlg::OnDeleteAllCards() {
    std::string status = status_.toStdString();
    setter_.DeleteAllMasterCards(status);
    status_ = Text(status);
    Show();
    const QSignalBlocker quiet(cardList_);
    cardList_->setRowCount(0);
}

void CZentrimDlg::OnDeleteCard() {
    Read();
    if (!ReadThrough(Field::CardNo1)) return;
    if (cardNo0_ == 0 && cardNo1_ == 0) {
        status_ = "Invalid card no.";
        Show();
        return;
    }
    MasterCard card;
    card.CardNo0 = cardNo0_;
    card.CardNo1 = cardNo1_;
    std::string status = status_.toStdString();
    const bool ok = setter_.DeleteMasterCard(card, status);
    status_ = Text(status);
    Show();
    if (ok) FillMasterCardList();
}

void CZentrimDlg::OnRegisterCard() {
    Read();
    if (!ReadThrough(Field::CardNo1)) return;
    if (cardNo0_ == 0 && cardNo1_ == 0) {
        status_ = "Invalid card no.";
        Show();
        return;
    }
    MasterCard card;
    card.CardType = cardTypeCombo_->currentIndex();
    card.CardNo0 = cardNo0_;
    card.CardNo1 = cardNo1_;
    card.CardName = CardNameFromUtf8(cardName_.toStdString());
    std::string status = status_.toStdString();
    const bool ok = setter_.AddMasterCard(card, status);
    status_ = Text(status);
    Show();
    if (ok) FillMasterCardList();
}

void CZentrimDlg::OnGetCardFromDevice() {
    Read();
    uint32_t no0 = 0, no1 = 0;
    std::string status = status_.toStdString();
    if (setter_.ReadCard(no0, no1, status)) {
        cardNo0_ = no0;
        cardNo1_ = no1;
    }
    status_ = Text(status);
    Show();
}

void CZentrimDlg::OnBnClickedWriteWavResource() {
    const Action action(*this);
    const QString path = chooseWaveFile();
    if (path.isEmpty()) return;
    Read();
    if (!ReadThrough(Field::TargetPort)) return;
    RefreshSelectedDevice();
    CDeviceSetter device = FreshSetter();
    std::string status = status_.toStdString();
    device.WriteWavResource(path.toStdString(), status, [&] {
        // No events run meanwhile: the status line is repainted by hand.
        status_ = Text(status);
        Show();
        statusLabel_->repaint();
    });
    status_ = Text(status);
    Show();
}

}  // namespace zentrim
