// The quick-configuration dialog: terminals found on the LAN, the selected one's identity,
// its master cards and settings, and the wave-resource upload; every outcome in one status
// line. Its operations block the window until they end.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lan_packets.h"
#include "lan_search.h"
#include "master_card_setter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zentrim {

class IpAddressEdit;

extern const char* const DeviceLanguageNames[5];
extern const char* const PrinterProtocolNames[7];
extern const char* const WiegandFormatNames[9];

// The door open time as its field gives it: the leading digits, none giving 0; nothing when
// the number does not fit the signed 32-bit value that goes to the terminal.
std::optional<int32_t> DoorTimeNumber(const QString& text);

class CZentrimDlg : public QDialog {
  public:
    explicit CZentrimDlg(QWidget* parent = nullptr);

    // Seams for the tests and the demo: where searches go, the wave file asked for (empty:
    // cancelled) and the framework's message on a value that cannot be read.
    std::function<std::optional<LanTargets>()> lanTargets = LanTargetsFromEnvironment;
    std::function<QString()> chooseWaveFile;
    std::function<void(const QString&)> showMessage;
    // A yes/no question before a risky write: true goes on.
    std::function<bool(const QString&)> askYesNo;

    void SetDeviceListItem(DeviceDiscoverResponse& record, int index);
    void RefreshSelectedDevice();
    const std::vector<DeviceDiscoverResponse>& Devices() const { return devices_; }
    const DeviceDiscoverResponse& SelectedDevice() const { return selected_; }
    const CMasterCardSetter& DeviceObject() const { return setter_; }

    void OnBnClickedSearch();
    void OnBnClickedClear();
    void OnBnClickedDefaults();
    void OnBnClickedApply();
    void OnBnClickedWriteWavResource();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The controls in their exchange order.
    enum class Field {
        SearchTime,
        UniqueId,
        MachineId,
        IpAddress,
        SubnetMask,
        Gateway,
        Port,
        CardName,
        CardNo0,
        CardNo1,
        ServerIp,
        ServerPort,
        PrinterIp,
        Status,
        DoorOpenTime,
        FpServerIp,
        FpServerPort,
        TargetId,
        TargetIp,
        TargetPort,
        All
    };
    // One user action (a click, a list choice): a value that cannot be read is reported once
    // however often the action reads the controls.
    class Action {
      public:
        explicit Action(CZentrimDlg& dlg);
        ~Action();

      private:
        CZentrimDlg& dlg_;
    };

    void BuildForm();
    QPushButton* Button(int id, const QString& text, const std::function<void()>& onClick);
    // A set of fields, one bit each.
    using Fields = uint32_t;
    static constexpr Fields Bit(Field f) { return Fields{1} << static_cast<int>(f); }
    static constexpr Fields kTargetFields = Fields{1} << static_cast<int>(Field::TargetId) |
                                            Fields{1} << static_cast<int>(Field::TargetIp) |
                                            Fields{1} << static_cast<int>(Field::TargetPort);
    // Copies every control that can be read into its member; one that cannot keeps its member.
    // Only the fields `used` are checked: the first of them that cannot be read has its message
    // (once an action) and the result is false, so the operation does not run on an old value.
    bool Read(Fields used = 0);
    // The refresh step for an operation that uses the fields: nothing when one cannot be read.
    bool Refresh(Fields used);
    void Show();
    void SelectDevice();
    void SelectMasterCard();
    void ShowMasterCard();
    void FillMasterCardList();
    void WriteDeviceRow(int row, const DeviceDiscoverResponse& record);
    DeviceDiscoverResponse* DeviceWithSelectedId(int* position);
    void OnReadAllCards();
    void OnDeleteAllCards();
    void OnDeleteCard();
    void OnRegisterCard();
    // Deletes the card in the fields, or registers it with its name and type.
    void ChangeMasterCard(bool registering);
    void OnGetCardFromDevice();
    // The Get/Set pairs of the terminal's settings: one row each, one runner for all.
    struct SettingExchange;
    void AddSettingButtons();
    void RunGet(const SettingExchange& s);
    void RunSet(const SettingExchange& s);
    CDeviceSetter FreshSetter();

    // Members exchanged with the controls, in their exchange order.
    uint32_t searchTime_ = 2000;
    QString uniqueIdText_;
    uint32_t machineId_ = 0, ipAddress_ = 0, subnetMask_ = 0, gateway_ = 0, port_ = 5005;
    QString cardName_;
    uint32_t cardNo0_ = 0, cardNo1_ = 0;
    uint32_t serverIp_ = 0, serverPort_ = 0, printerIp_ = 0;
    QString status_;
    QString doorOpenTime_ = "3";
    uint32_t fpServerIp_ = 0, fpServerPort_ = 0;
    uint32_t targetMachineId_ = 1, targetIp_ = 0xC0A801E0, targetPort_ = 5005;

    int actionDepth_ = 0;
    bool messageShown_ = false;  // in the current action

    std::vector<DeviceDiscoverResponse> devices_;
    DeviceDiscoverResponse selected_{};
    uint32_t selectedIdLow_ = 0, selectedIdHigh_ = 0;
    MasterCard selectedCard_{};
    CMasterCardSetter setter_;

    QLineEdit *searchTimeEdit_, *machineIdEdit_, *portEdit_, *cardNameEdit_, *cardNo0Edit_,
        *cardNo1Edit_, *serverPortEdit_, *doorOpenTimeEdit_, *fpServerPortEdit_, *targetIdEdit_,
        *targetPortEdit_;
    IpAddressEdit *ipEdit_, *maskEdit_, *gatewayEdit_, *serverIpEdit_, *printerIpEdit_,
        *fpServerIpEdit_, *targetIpEdit_;
    QLabel *uniqueIdLabel_, *statusLabel_;
    QComboBox *languageCombo_, *cardTypeCombo_, *printerProtocolCombo_, *cardEncodingCombo_,
        *volumeCombo_, *wiegandCombo_;
    QTableWidget *deviceList_, *cardList_;
    std::vector<QPushButton*> operationButtons_;
};

}  // namespace zentrim
