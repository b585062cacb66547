// F_TcpipEdit: the editor of one TCP/IP row of the controller list.
#pragma once

#include "controllers/row_editor.h"

class F_TcpipEdit : public controllers::RowEditor {
    Q_OBJECT

  public:
    explicit F_TcpipEdit(QTableWidget& grid, QWidget* parent = nullptr);
    // Loads that row (1 to 400) of the grid into the boxes.
    void TcpipEdit(int32_t& row);
};
