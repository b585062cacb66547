// The quick-configuration dialog's Get/Set pairs: one table row per terminal setting and one
// runner for every Get and every Set.
#include <QComboBox>
#include <QPushButton>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "zentrimdlg.h"

namespace zentrim {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Up to three values of one setting, in the order of its operations' arguments.
using SettingValues = std::array<int32_t, 3>;

template <int (CDeviceSetter::*Get)(int32_t&, std::string&)>
int GetOne(CDeviceSetter& device, SettingValues& v, std::string& status) {
    return (device.*Get)(v[0], status);
}

template <int (CDeviceSetter::*Set)(int32_t, std::string&)>
int SetOne(CDeviceSetter& device, const SettingValues& v, std::string& status) {
    return (device.*Set)(v[0], status);
}

// "Set" combos: the selection's index (or item data), or nothing without a selection.
std::optional<SettingValues> Selection(const QComboBox* combo, bool byData) {
    const int i = combo->currentIndex();
    if (i < 0) return std::nullopt;
    return SettingValues{byData ? combo->itemData(i).toInt() : i};
}

}  // namespace

std::optional<int32_t> DoorTimeNumber(const QString& text) {
    const QByteArray latin = text.toLatin1();
    errno = 0;
    const long long v = std::strtoll(latin.constData(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

struct CZentrimDlg::SettingExchange {
    int getId, setId;
    const char* getCaption;
    const char* setCaption;
    int (*get)(CDeviceSetter&, SettingValues&, std::string& status);
    int (*set)(CDeviceSetter&, const SettingValues&, std::string& status);
    // The operation named in the failure text when there is nothing to send.
    const char* setName;
    // The fields a set takes its values from, beside the target's.
    Fields fields;
    // Values read from the terminal, into the dialog.
    std::function<void(const SettingValues&)> show;
    // The values to send, from the controls just read; nothing: there is nothing to send.
    std::function<std::optional<SettingValues>()> take;
    // After a send: the values sent and whether the terminal took them.
    std::function<void(const SettingValues&, bool)> sent = [](const SettingValues&, bool) {};
};

void CZentrimDlg::RunGet(const SettingExchange& s) {
    if (!Refresh(kTargetFields)) return;
    CDeviceSetter device = FreshSetter();
    SettingValues values{};
    std::string status;
    if (s.get(device, values, status)) s.show(values);
    status_ = Text(status);
    Show();
}

void CZentrimDlg::RunSet(const SettingExchange& s) {
    if (!Read(kTargetFields | s.fields)) return;
    // Taken before the refresh, which puts the selected terminal's record into the controls.
    const std::optional<SettingValues> values = s.take();
    RefreshSelectedDevice();
    std::string status;
    if (values) {
        CDeviceSetter device = FreshSetter();
        s.sent(*values, s.set(device, *values, status) != 0);
    } else {
        status = FailureText(s.setName);
    }
    status_ = Text(status);
    Show();
}

void CZentrimDlg::AddSettingButtons() {
    // The combos by index (or the printer protocol's item data).
    const auto showIn = [](QComboBox* combo, bool byData) {
        return [combo, byData](const SettingValues& v) {
            const int i =
                byData ? combo->findData(v[0]) : (v[0] >= 0 && v[0] < combo->count() ? v[0] : -1);
            if (!byData || i >= 0) combo->setCurrentIndex(i);
        };
    };
    const auto takeFrom = [](QComboBox* combo, bool byData) {
        return [combo, byData] { return Selection(combo, byData); };
    };
    const auto updateListed = [this](const SettingValues& v, bool ok) {
        int position = 0;
        DeviceDiscoverResponse* record = ok ? DeviceWithSelectedId(&position) : nullptr;
        if (!record) return;
        record->ServerIp = static_cast<uint32_t>(v[0]);
        record->ServerPort = static_cast<uint32_t>(v[1]);
        record->PrinterIp = static_cast<uint32_t>(v[2]);
        SetDeviceListItem(*record, position);
    };
    const SettingExchange table[] = {
        {1031, 1032, "Get", "Set", GetOne<&CDeviceSetter::GetPrinterProtocol>,
         SetOne<&CDeviceSetter::SetPrinterProtocol>, "SetPrinterProtocol", 0,
         showIn(printerProtocolCombo_, true), takeFrom(printerProtocolCombo_, true)},
        {1045, 1046, "Get", "Set", GetOne<&CDeviceSetter::GetCardEncoding>,
         SetOne<&CDeviceSetter::SetCardEncoding>, "SetCardEncoding", 0,
         showIn(cardEncodingCombo_, false), takeFrom(cardEncodingCombo_, false)},
        {1034, 1035, "Get", "Set", GetOne<&CDeviceSetter::GetVolume>,
         SetOne<&CDeviceSetter::SetVolume>, "SetVolume", 0, showIn(volumeCombo_, false),
         takeFrom(volumeCombo_, false)},
        {1037, 1038, "Get", "Set", GetOne<&CDeviceSetter::GetWiegandFormat>,
         SetOne<&CDeviceSetter::SetWiegandFormat>, "SetWiegandFormat", 0,
         showIn(wiegandCombo_, false), takeFrom(wiegandCombo_, false)},
        {1047, 1048, "Get", "Set", GetOne<&CDeviceSetter::GetDoorOpenTime>,
         SetOne<&CDeviceSetter::SetDoorOpenTime>, "SetDoorOpenTime", Bit(Field::DoorOpenTime),
         [this](const SettingValues& v) { doorOpenTime_ = QString::number(v[0]); },
         // No range test: the terminal decides what it takes of a number that fits.
         [this] { return SettingValues{DoorTimeNumber(doorOpenTime_).value_or(0)}; },
         // The field shows the number that went, not what was typed.
         [this](const SettingValues& v, bool) { doorOpenTime_ = QString::number(v[0]); }},
        {1027, 1028, "Get from device", "Set to device",
         [](CDeviceSetter& d, SettingValues& v, std::string& status) {
             return d.GetServerInformation(v[0], v[1], v[2], status);
         },
         [](CDeviceSetter& d, const SettingValues& v, std::string& status) {
             return d.SetServerInformation(v[0], v[1], v[2], status);
         },
         "SetServerInformation",
         Bit(Field::ServerIp) | Bit(Field::ServerPort) | Bit(Field::PrinterIp),
         [this, updateListed](const SettingValues& v) {
             serverIp_ = static_cast<uint32_t>(v[0]);
             serverPort_ = static_cast<uint32_t>(v[1]);
             printerIp_ = static_cast<uint32_t>(v[2]);
             updateListed(v, true);
         },
         [this] {
             return SettingValues{static_cast<int32_t>(serverIp_),
                                  static_cast<int32_t>(serverPort_),
                                  static_cast<int32_t>(printerIp_)};
         },
         updateListed},
        {1050, 1051, "Get from device", "Set to device",
         [](CDeviceSetter& d, SettingValues& v, std::string& status) {
             return d.GetFpServerInformation(v[0], v[1], status);
         },
         [](CDeviceSetter& d, const SettingValues& v, std::string& status) {
             return d.SetFpServerInformation(v[0], v[1], status);
         },
         "SetFpServerInformation", Bit(Field::FpServerIp) | Bit(Field::FpServerPort),
         [this](const SettingValues& v) {
             fpServerIp_ = static_cast<uint32_t>(v[0]);
             fpServerPort_ = static_cast<uint32_t>(v[1]);
         },
         [this] {
             return SettingValues{static_cast<int32_t>(fpServerIp_),
                                  static_cast<int32_t>(fpServerPort_)};
         }},
    };
    for (const SettingExchange& s : table) {
        Button(s.getId, s.getCaption, [this, s] { RunGet(s); });
        Button(s.setId, s.setCaption, [this, s] { RunSet(s); });
    }
}

}  // namespace zentrim
