// CVMSETDlg: the initial-setting dialog: the settings grid, the operation buttons, the status
// line and the progress bar, and the frame that runs every operation against one terminal.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

#include "address_text.h"
#include "cvmsetprofile.h"
#include "firmware_upgrade.h"
#include "image_fetch.h"
#include "operation_view.h"
#include "qzpccomm_import.h"
#include "touch_key_table.h"

class CDlgImageView;
class CMFCPropertyGridCtrlCustom;
class QCheckBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QTimer;

namespace CustomProperties {
class GridProperty;
}

class CVMSETDlg : public QDialog, private vmset::OperationView {
    Q_OBJECT
  public:
    // Control IDs, as the operations and the lock refer to them.
    enum ControlId {
        IDC_GRID_FRAME = 1001,
        IDC_LOAD_PROFILE = 1002,
        IDC_SAVE_PROFILE = 1003,
        IDC_READ = 1005,
        IDC_INITIALIZE_ALL = 1006,
        IDC_WRITE = 1007,
        IDC_WRITE_SPLASH = 1008,
        IDC_WRITE_MAC = 1009,
        IDC_GET_IMAGE_TRIGGER = 1010,
        IDC_GET_IMAGE = 1011,
        IDC_FIRMWARE_UPGRADE = 1012,
        IDC_RESTART = 1013,
        IDC_GROUP_INITIAL = 1014,
        IDC_ADJUST_SENSOR = 1015,
        IDC_BATCH_FACTORY_SET = 1016,
        IDC_DEVELOPER_LIST = 1017,
        IDC_CAPTURE_SCREEN = 1018,
        IDC_GET_SCREEN_IMAGE = 1019,
        IDC_FINGER_COUNT = 1020,
        IDC_WRITE_RESOURCE = 1027,
        IDC_GET_IMAGE_256 = 1028,
        IDC_ENROLL_2000 = 1029,
        IDC_GET_LUMIDIGM_IMAGE = 1030,
        IDC_WRITE_TOUCH_KEY_SENSE = 1031,
        IDC_PROGRESS = 1101,
        IDC_STATUS = 1102,
    };

    // api: the link operations (tests may pass the same ones); program_folder holds
    // "touch_key_sense.txt". The profile of the last session is loaded at once.
    explicit CVMSETDlg(const vmset::QzpccommApi& api, const QString& program_folder = {},
                       QWidget* parent = nullptr);
    ~CVMSETDlg() override;

    CVMSetProfile& Profile() { return *p_profile; }
    CMFCPropertyGridCtrlCustom* Grid() const { return grid_; }
    QWidget* Control(int id) const { return controls_.value(id); }
    QString StatusText() const;

    // The settings record and the device commands (one connection already open).
    int DoRead();
    int DoWrite();
    int GetDeviceType(uint32_t& type);
    int DoEnableDevice(int enable);
    int DoWriteMAC(const vmset::MacBytes& mac);
    int DoRestart();
    int DoAdjustSensor();
    int DoTouchKeySenseWrite();
    int DoResWrite(const QString& path);
    int DoEnroll_2000FP(const QString& path);
    int DoFWUpgrade(const QString& path, int wait_for_restart);
    int DoSplashUpgrade(const QString& path);
    int DoGetImageTrigger();
    int DoGetImage();
    int DoGetImage256();
    int DoGetImageLumidigm();
    int DoGetLCDImage();
    // The screen-capture ping to the "IP Address" row; no link connection.
    int DoCaptureScreen();

    CDlgImageView* ImageView() const { return image_view_; }
    const vmset::ImageBuffer& Image() const { return image_; }

    int DoConnect();
    void DoEnableButtons(int enable, int focus_id);
    void DoMakeDevelopInterface();
    // The grid and the model: 0 the connection rows, non-zero every row.
    int DoWriteToUI(int full);
    int DoReadFromUI(int full);
    void DoSetDefProfilePath(const QString& path);
    // Runs the pending window events of this thread.
    static void ui_polling();

    // Tests answer the profile file dialogs here; empty: the real dialogs.
    std::function<QString(bool save)> pick_profile_path;
    // And the files of the operations that send one (by control ID); empty: the real dialogs.
    std::function<QString(int id)> pick_operation_file;
    // The waits of the firmware upgrade; tests pass a clock that does not sleep.
    vmset::WaitClock* wait_clock = nullptr;
    // The screen-capture ping; tests pass a stand-in. Null: ICMP sockets.
    platform::IcmpEchoer* icmp_echoer = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void accept() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct Operation;
    void BuildControls();
    void BuildGrid();
    void RunOperation(const Operation& op);
    void OnLoadProfile();
    void OnSaveProfile();
    void OnTimer1();
    void OnTimer2();
    void ShowAbout();
    CustomProperties::GridProperty* Row(const char* caption) const;
    bool PickOperationFile(int id, const QString& filter);
    bool TakeMacAddress();
    void LoadTouchKeySense();
    // After a fetched picture: fit, show and repaint the image view.
    int ShowFetchedImage(int fetched);
    void Status(const QString& text) override;
    void Progress(int position) override;
    void Poll() override;

    const vmset::QzpccommApi& api_;
    std::unique_ptr<CVMSetProfile> p_profile;
    CMFCPropertyGridCtrlCustom* grid_ = nullptr;
    QMap<int, QWidget*> controls_;
    QWidget* developers_ = nullptr;  // the "For Developers" group, which has no control ID
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* initialize_all_ = nullptr;
    QCheckBox* get_image_trigger_ = nullptr;
    QSpinBox* finger_count_edit_ = nullptr;
    int m_initialize_all = 0;
    int m_get_image_trigger = 0;
    int m_finger_count = 0;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    QString program_folder_;
    QString operation_file_;
    vmset::MacBytes mac_{};
    vmset::TouchKeyTable touch_key_sense_{};
    vmset::ImageBuffer image_;
    CDlgImageView* image_view_ = nullptr;
};
