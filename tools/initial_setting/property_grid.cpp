/*
 * Implements the rows of a two-column property grid and the tree widget that holds them. Each row
 * keeps its current value and the last one set by the program; a finished edit goes through
 * Commit, which stores the value, sets the caption bold when the two differ and emits Changed.
 * SetValue takes the other direction, from program to editor, and emits no Changed. Check boxes
 * have no editor widget: their state lives in the tree item, so the grid passes item changes back
 * to the row, and a flag keeps the row from reacting to its own updates.
 */
#include "property_grid.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <algorithm>

#include "vmset_messages.h"

namespace CustomProperties {

namespace {

// Arrows step inside the row's range; typing may go beyond it, so that the check can refuse.
class RangeSpinBox : public QSpinBox {
  public:
    RangeSpinBox(int minimum, int maximum) : minimum_(minimum), maximum_(maximum) {
        // Wide enough for typed values to reach the range check, yet far enough from the int
        // limits that a single step cannot overflow.
        setRange(-999999999, 999999999);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setFrame(false);
    }
    // Clamps to the row's range, so a step up at the maximum stays there, and signals a finished
    // edit so that each step is committed at once instead of when the focus leaves.
    void stepBy(int steps) override {
        setValue(std::clamp(value() + steps, minimum_, maximum_));
        emit editingFinished();
    }

  private:
    int minimum_, maximum_;
};

// Shared by all number rows, so one row's open message also silences the checks of the others.
bool range_message_open = false;

// A value cell shows the start of its text, as a grid does when no edit runs; a line edit
// would keep it scrolled to the cursor at the end.
void ShowFromStart(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

}  // namespace

GridProperty::GridProperty(QTreeWidgetItem* item, const QString& caption)
    : item_(item), caption_(caption) {
    item_->setText(0, caption);
}

// Both values are set together, which clears the bold mark and makes this value the new reference
// for IsModified.
void GridProperty::SetValue(const QVariant& value) {
    value_ = original_ = value;
    ShowValue();
    MarkModified();
}

void GridProperty::MarkModified() {
    // Setting a font raises itemChanged. Toggle commits before it redraws the box, so without this
    // flag TakeItemState would read the old check state here and commit it back over the new
    // value.
    updating_ = true;
    QFont f = item_->font(0);
    f.setBold(IsModified());
    item_->setFont(0, f);
    item_->setFont(1, f);
    updating_ = false;
}

bool GridProperty::IsModified() const {
    return value_ != original_;
}

void GridProperty::SetEditable(bool editable) {
    editable_ = editable;
    item_->setDisabled(!editable);
    if (editor_) editor_->setEnabled(editable);
}

// An equal value is dropped, so the second editingFinished that follows when Enter is pressed and
// the focus then leaves does nothing. The value and the mark are updated before the signal, so a
// receiver already reads the new state. Entering the program's value again removes the bold mark.
void GridProperty::Commit(const QVariant& value) {
    if (!editable_ || value == value_) return;
    value_ = value;
    MarkModified();
    emit Changed();
}

CTextProp::CTextProp(QTreeWidgetItem* item, const QString& caption) : GridProperty(item, caption) {
    auto* edit = new QLineEdit;
    edit->setFrame(false);
    editor_ = edit;
    value_ = original_ = QString();
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        Commit(edit->text());
        edit->setCursorPosition(0);
    });
}

void CTextProp::ShowValue() {
    ShowFromStart(static_cast<QLineEdit*>(editor_), value_.toString());
}

CFileProp::CFileProp(QTreeWidgetItem* item, const QString& caption) : GridProperty(item, caption) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* edit = new QLineEdit;
    edit->setFrame(false);
    auto* pick = new QToolButton;
    pick->setText("...");
    layout->addWidget(edit);
    layout->addWidget(pick);
    editor_ = box;
    value_ = original_ = QString();
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        Commit(edit->text());
        edit->setCursorPosition(0);
    });
    connect(pick, &QToolButton::clicked, this, [this, edit] {
        const QString path = QFileDialog::getOpenFileName(editor_, caption_, edit->text());
        // An empty path means the dialog was cancelled; the row keeps its value.
        if (path.isEmpty()) return;
        ShowFromStart(edit, path);
        // Setting the text from code raises no editingFinished, so the picked path is committed
        // here.
        Commit(path);
    });
}

void CFileProp::ShowValue() {
    // The editor is the box around the line edit and the button, so the line edit is looked up
    // inside it.
    ShowFromStart(editor_->findChild<QLineEdit*>(), value_.toString());
}

CBoundedNumberSubProp::CBoundedNumberSubProp(QTreeWidgetItem* item, const QString& caption,
                                             int minimum, int maximum)
    : GridProperty(item, caption), minimum_(minimum), maximum_(maximum) {
    auto* spin = new RangeSpinBox(minimum, maximum);
    editor_ = spin;
    value_ = original_ = minimum;
    connect(spin, &QSpinBox::editingFinished, this, [this] { OnEndEdit(); });
}

bool CBoundedNumberSubProp::OnEndEdit() {
    auto* spin = static_cast<QSpinBox*>(editor_);
    const QString text = spin->cleanText();
    // An unchanged text passes without a range check: a value of 200 set by the program in a 0 to
    // 100 row stands until the technician edits it.
    if (text == QString::number(value_.toInt())) return true;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && v >= minimum_ && v <= maximum_) {
        Commit(static_cast<int>(v));
        return true;
    }
    // A second check while the message is open refuses without a second message.
    if (range_message_open) return false;
    range_message_open = true;
    vmset::ShowMessage(
        QStringLiteral("Value must be between %1 and %2.").arg(minimum_).arg(maximum_));
    range_message_open = false;
    // The edit stays open until the technician gives a value inside the range.
    spin->setFocus();
    spin->selectAll();
    return false;
}

void CBoundedNumberSubProp::ShowValue() {
    auto* spin = static_cast<QSpinBox*>(editor_);
    const QSignalBlocker block(spin);
    spin->setValue(value_.toInt());
}

CComboBoxExProp::CComboBoxExProp(QTreeWidgetItem* item, const QString& caption,
                                 const QStringList& options)
    : GridProperty(item, caption) {
    auto* combo = new QComboBox;
    combo->setEditable(false);
    combo->addItems(options);
    combo->setMaxVisibleItems(20);
    editor_ = combo;
    value_ = original_ = options.value(0);
    // Connected after the list is filled, because adding the first item selects it and would
    // signal a change.
    connect(combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { Commit(text); });
}

void CComboBoxExProp::ShowValue() {
    auto* combo = static_cast<QComboBox*>(editor_);
    // Without the blocker, a text outside the list would select index -1, signal an empty text and
    // have Commit overwrite the value with it.
    const QSignalBlocker block(combo);
    // A text outside the list shows as no selection; the value keeps it.
    combo->setCurrentIndex(combo->findText(value_.toString()));
}

CCheckBoxProp::CCheckBoxProp(QTreeWidgetItem* item, const QString& caption)
    : GridProperty(item, caption) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    value_ = original_ = 0;
    // The item shows a box only once a check state is set, so the state is drawn here already.
    ShowValue();
}

void CCheckBoxProp::Toggle() {
    if (!editable_) return;
    Commit(value_.toInt() ? 0 : 1);
    ShowValue();
}

void CCheckBoxProp::ShowValue() {
    updating_ = true;
    item_->setCheckState(0, value_.toInt() ? Qt::Checked : Qt::Unchecked);
    updating_ = false;
}

// Runs on every change in the caption column, font changes included; when the check state still
// matches the value, Commit drops it.
void CCheckBoxProp::TakeItemState() {
    if (updating_) return;
    if (!editable_) {
        ShowValue();  // a disabled row never changes
        return;
    }
    Commit(item_->checkState(0) == Qt::Checked ? 1 : 0);
}

}  // namespace CustomProperties

using namespace CustomProperties;

CMFCPropertyGridCtrlCustom::CMFCPropertyGridCtrlCustom(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({"Property", "Value"});
    setRootIsDecorated(true);
    setSortingEnabled(false);
    setAlternatingRowColors(false);
    setFrameShape(QFrame::Box);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(false);
    // Clicks on a check box arrive through this signal; the other row kinds connect to their
    // editors directly.
    connect(this, &QTreeWidget::itemChanged, this, &CMFCPropertyGridCtrlCustom::OnItemChanged);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        for (GridProperty* row : rows_) {
            auto* box = qobject_cast<CCheckBoxProp*>(row);
            // The box itself toggles on the click; a double-click elsewhere toggles too.
            if (box && row->Item() == item && column == 1) box->Toggle();
        }
    });
}

QTreeWidgetItem* CMFCPropertyGridCtrlCustom::AddGroup(const QString& caption) {
    auto* group = new QTreeWidgetItem(this);
    group->setText(0, caption);
    group->setFirstColumnSpanned(true);
    QFont f = group->font(0);
    f.setBold(true);
    group->setFont(0, f);
    group->setExpanded(true);
    return group;
}

// Returns the first match in creation order, so a caption repeated in another group yields the
// earlier row; null when none matches.
GridProperty* CMFCPropertyGridCtrlCustom::Find(const QString& caption) const {
    for (GridProperty* row : rows_)
        if (row->Caption() == caption) return row;
    return nullptr;
}

void CMFCPropertyGridCtrlCustom::FitCaptionColumn(int minimum) {
    caption_minimum_ = minimum;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = minimum;
    for (GridProperty* row : rows_) {
        const QModelIndex index = indexFromItem(row->Item(), 0);
        int depth = rootIsDecorated() ? 1 : 0;
        // Each level costs one indentation, and the root decoration one more. A row directly in a
        // group has depth 2: with an indentation of 20 and a caption hint of 100 it needs 140
        // pixels.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
        widest = std::max(widest, depth * indentation() +
                                      itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    header()->resizeSection(0, widest);
}

void CMFCPropertyGridCtrlCustom::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    // The minimum stays at -1 until the first fit, so earlier font or style changes do not resize
    // the column.
    if (caption_minimum_ >= 0 &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitCaptionColumn(caption_minimum_);
}

// Expects an item that already sits under a group. The tree takes ownership of the editor widget;
// a row without one, such as a check box, leaves its value cell empty.
void CMFCPropertyGridCtrlCustom::Place(GridProperty* row) {
    rows_.append(row);
    row->Item()->parent()->setExpanded(true);
    // Room for the spin and list editors.
    row->Item()->setSizeHint(1, QSize(0, fontMetrics().height() + 8));
    if (row->Editor()) setItemWidget(row->Item(), 1, row->Editor());
}

void CMFCPropertyGridCtrlCustom::OnItemChanged(QTreeWidgetItem* item, int column) {
    // The check box is in column 0; changes to the value cell, such as its font or size hint,
    // carry no state to take over.
    if (column != 0) return;
    for (GridProperty* row : rows_)
        if (auto* box = qobject_cast<CCheckBoxProp*>(row); box && row->Item() == item)
            box->TakeItemState();
}
