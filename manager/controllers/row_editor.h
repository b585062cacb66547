// The dialog that edits one row of the controller list: its boxes hold the row's data cells,
// OK checks them against the other rows in use and writes them back into the grid.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "controllers/controller_rows.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace controllers {

class RowEditor : public QDialog {
    Q_OBJECT

  public:
    // The row number the dialog edits (1 to 400); 0 before one is loaded.
    int32_t EditedRow() const { return row_; }

    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;

  protected:
    // Boxes named box_prefix + 1 to n; labels named as the caption table names them.
    RowEditor(QTableWidget& grid, CommType type, const char* box_prefix,
              const std::vector<QString>& label_names, QWidget* parent);
    // Loads the grid's row into the boxes.
    void LoadRow(int32_t& row);
    QLineEdit* Box(int column) const { return boxes_[static_cast<size_t>(column - 1)]; }
    QLabel* Label(int column) const { return labels_[static_cast<size_t>(column - 1)]; }

  private:
    void OK_Click();

    QTableWidget& grid_;
    CommType type_;
    std::vector<QLineEdit*> boxes_;
    std::vector<QLabel*> labels_;
    int32_t row_ = 0;
};

}  // namespace controllers
