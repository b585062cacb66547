// F_SetConfig: the general settings window. It reloads Setup.INI when it opens, shows database,
// language, card, font, event-level, function-key and site options, and saves them all on OK.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <optional>

#include "config/device_wait.h"
#include "config/setup_config.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class F_SetConfig : public DeviceWindow {
    Q_OBJECT

  public:
    explicit F_SetConfig(QWidget* parent = nullptr);

    // The colour and font dialogs; nothing when cancelled. Replaceable so that tests answer.
    std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)> chooseColour;
    std::function<std::optional<QFont>(QWidget* parent, const QFont& initial, const QString& title)>
        chooseFont;

    void cmdOK_Click();
    void ButtonCancel_Click();
    void ComboLanguage_Click();
    void cmdColor_Click(int level);
    void cmdFont_Click();

    QTabWidget* SSTab1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

    QComboBox* ComboCardType = nullptr;
    QLineEdit* MaskEdFacility = nullptr;
    std::array<QLineEdit*, 8> txtDBPos{};  // 0, 2 to 7 are shown
    QComboBox* ComboLanguage = nullptr;
    QLineEdit* txtLanguageFile = nullptr;
    QLineEdit* txtFont = nullptr;
    QPushButton* cmdFont = nullptr;
    std::array<QCheckBox*, kEventLevels + 1> CheckSave{};
    std::array<QCheckBox*, kEventLevels + 1> CheckDisplay{};
    std::array<QFrame*, kEventLevels + 1> PictureColor{};
    std::array<QPushButton*, kEventLevels + 1> cmdColor{};

    std::array<QLineEdit*, kFunctionKeys + 1> txtFunction{};

    QCheckBox* CheckPopup = nullptr;
    QComboBox* ComboPopupTime = nullptr;
    QCheckBox* CheckRetiredDelController = nullptr;
    QCheckBox* CheckRetiredDelDatabase = nullptr;
    QCheckBox* CheckGrantedHistorySave = nullptr;
    QCheckBox* ClientEnable = nullptr;
    QRadioButton* OptionDBMDB = nullptr;
    QRadioButton* OptionDBMSSQL = nullptr;
    QLineEdit* txtDataSource = nullptr;
    QLineEdit* txtInitialCatalog = nullptr;
    QLineEdit* txtUserID = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* CheckMapContactSensor = nullptr;

    QCheckBox* CheckCustomVorkelHistory = nullptr;
    QCheckBox* CheckCustomDisplayName = nullptr;

    // Never shown: they carry their settings through OK unchanged.
    QCheckBox* CheckAutoSaveEnUser = nullptr;
    QCheckBox* CheckAutoTranseferEnUser = nullptr;
    QCheckBox* CheckAutoTransferFromDB = nullptr;
    QCheckBox* CheckAutoDeleteFromDB = nullptr;
    QCheckBox* CheckPhotoLog = nullptr;

  signals:
    // After OK loaded another language file (the main window's captions are already reset).
    void languageChanged();

  private:
    void BuildBasicTab(QWidget* tab);
    void BuildFunctionKeyTab(QWidget* tab);
    void BuildSpecialTab(QWidget* tab);
    void BuildCustomTab(QWidget* tab);
    void Form_Load();
    void PaintColour(int level);
    // The settings as the controls hold them, over the record in memory.
    SetupConfig Stored() const;

    std::array<int32_t, kEventLevels + 1> colours_{};  // as stored, painted in PictureColor
    QColor last_dialog_colour_{Qt::black};
};
