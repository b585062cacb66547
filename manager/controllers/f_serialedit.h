// F_SerialEdit: the editor of one serial row of the controller list.
#pragma once

#include "controllers/row_editor.h"

class F_SerialEdit : public controllers::RowEditor {
    Q_OBJECT

  public:
    explicit F_SerialEdit(QTableWidget& grid, QWidget* parent = nullptr);
    // Loads that row (1 to 400) of the grid into the boxes.
    void SerialEdit(int32_t& row);
};
