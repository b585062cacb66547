// F_SetUserSearch: finds a user of the user table by name, user ID or card ID and moves the
// user editor to the one chosen.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class F_SetUserSearch : public QDialog {
    Q_OBJECT

  public:
    // moveBySearch: the editor's MoveBySearch, called on OK with the chosen user's position.
    explicit F_SetUserSearch(std::function<void(int16_t)> moveBySearch, QWidget* parent = nullptr);

    // Refills the list by the selector and the search text.
    void DisplayAll();

    QTreeWidget* ListView1 = nullptr;
    QComboBox* ComboSearch = nullptr;
    QLineEdit* TextSearch = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void cmdOK_Click();
    void ListView1_ColumnClick(int column);

    std::function<void(int16_t)> move_;
    // Per column: 0, the next click sorts descending; 1, ascending.
    std::array<int, 11> sort_flags_{};
};
