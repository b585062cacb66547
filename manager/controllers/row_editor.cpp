/*
 * Provides a dialog for one grid row, with a label and a text box per data column of the given
 * type. LoadRow copies the row into the boxes and remembers its number, so it has to run before OK
 * can save. OK_Click checks the entries against the other rows and writes them back.
 */
#include "controllers/row_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "config/message_box.h"

namespace controllers {

// label_names needs at least as many entries as the type has data columns, since it is indexed
// without a check.
RowEditor::RowEditor(QTableWidget& grid, CommType type, const char* box_prefix,
                     const std::vector<QString>& label_names, QWidget* parent)
    : QDialog(parent), grid_(grid), type_(type) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* fields = new QGridLayout;
    for (int c = 1; c <= DataColumns(type); ++c) {
        auto* label = new QLabel(this);
        label->setObjectName(label_names[static_cast<size_t>(c - 1)]);
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(box_prefix) + QString::number(c));
        box->setMinimumWidth(180);
        fields->addWidget(label, c - 1, 0);
        fields->addWidget(box, c - 1, 1);
        labels_.push_back(label);
        boxes_.push_back(box);
    }
    OK = new QPushButton(this);
    OK->setObjectName(QStringLiteral("OK"));
    Cancel = new QPushButton(this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    // Otherwise Enter in a text box would press one of the buttons.
    OK->setAutoDefault(false);
    Cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(OK, &QPushButton::clicked, this, [this] { OK_Click(); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RowEditor::LoadRow(int32_t& row) {
    row_ = row;
    const Row cells = GridRow(grid_, type_, row);
    for (int c = 1; c <= DataColumns(type_); ++c) Box(c)->setText(cells[c - 1]);
}

void RowEditor::OK_Click() {
    // Without a loaded row inside the grid, OK does nothing and the dialog stays open.
    if (row_ < 1 || row_ > kGridRows) return;
    Row cells;
    for (int c = 1; c <= DataColumns(type_); ++c) cells << Box(c)->text();
    const std::vector<Row> rows = RowsInUse(grid_, type_);
    // The row itself is one of those in use, unless it is the first free one.
    const int self = row_ <= static_cast<int>(rows.size()) ? row_ - 1 : -1;
    const QString error = RowError(type_, rows, cells, self);
    // On an error the grid is still unchanged and the typed text stays for correction.
    if (!error.isEmpty()) {
        ShowMessage(error);
        return;
    }
    SetGridRow(grid_, type_, row_, cells);
    accept();
}

}  // namespace controllers
