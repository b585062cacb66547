// F_PanelMapSet: the map table of the map panel, one map at a time: whether it is offered,
// its name, its picture and the controller behind each of its 20 doors. Save writes all maps.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

class F_PanelMapSet : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kDoors = 20;
    // Maps up to this number are raised to the panel's map picture on Save.
    static constexpr int kListedMaps = 10;
    static constexpr int kPictureLeft = 330;

    explicit F_PanelMapSet(QWidget* parent = nullptr);

    // Shows the map whose number stands in pnl_no.
    void ReSetting();
    void HScroll1_Change();
    void cmdMapSearch_Click();
    void cmdOK_Click();

    // The picture chooser: (parent, folder, filter) gives the chosen path or "" when
    // cancelled. A file dialog unless a test puts its own in.
    std::function<QString(QWidget*, const QString&, const QString&)> PictureDialog;

    QLabel* pnl_no = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QCheckBox* CheckEnable = nullptr;
    QLineEdit* txtMapName = nullptr;
    QLineEdit* txtMapFile = nullptr;
    QPushButton* cmdMapSearch = nullptr;
    std::array<QComboBox*, kDoors + 1> ComboControllerID{};
    std::array<QLineEdit*, kDoors + 1> TextXPosition{};
    std::array<QLineEdit*, kDoors + 1> TextYPosition{};
    QPushButton* cmdOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

  private:
    int Map() const;
};

// The file filter of the picture chooser.
QString MapPictureFilter();
