// CMFCPropertyGridCtrlCustom: a two-column property grid ("Property", "Value") of groups and
// rows, each row with its own in-place editor, and the custom row kinds of CustomProperties.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>

class QTreeWidgetItem;
class CMFCPropertyGridCtrlCustom;

namespace CustomProperties {

// One row: a caption and a value, an integer for numbers and check boxes, else a text.
class GridProperty : public QObject {
    Q_OBJECT
  public:
    GridProperty(QTreeWidgetItem* item, const QString& caption);
    QString Caption() const { return caption_; }
    QVariant GetValue() const { return value_; }
    // Sets the value as the program's own (no check, not marked as modified).
    virtual void SetValue(const QVariant& value);
    bool IsModified() const;
    bool IsEditable() const { return editable_; }
    void SetEditable(bool editable);
    QTreeWidgetItem* Item() const { return item_; }
    QWidget* Editor() const { return editor_; }

  signals:
    void Changed();

  protected:
    // A value the technician entered; marks the row when it differs from the program's.
    void Commit(const QVariant& value);
    virtual void ShowValue() = 0;
    void MarkModified();
    QTreeWidgetItem* item_;
    QWidget* editor_ = nullptr;
    QVariant value_;
    QVariant original_;
    QString caption_;
    bool editable_ = true;
    bool updating_ = false;  // the program itself changes the row's item
};

// A free text row.
class CTextProp : public GridProperty {
    Q_OBJECT
  public:
    CTextProp(QTreeWidgetItem* item, const QString& caption);

  protected:
    void ShowValue() override;
};

// A text row with a button that picks a file.
class CFileProp : public GridProperty {
    Q_OBJECT
  public:
    CFileProp(QTreeWidgetItem* item, const QString& caption);

  protected:
    void ShowValue() override;
};

// An integer in [minimum, maximum] with a spin control; a typed value outside is refused
// with a message and the editor keeps the focus.
class CBoundedNumberSubProp : public GridProperty {
    Q_OBJECT
  public:
    CBoundedNumberSubProp(QTreeWidgetItem* item, const QString& caption, int minimum, int maximum);
    // The check of a finished edit: true when the text was taken (or unchanged).
    bool OnEndEdit();

  protected:
    void ShowValue() override;

  private:
    int minimum_, maximum_;
};

// One of a fixed list of texts, no free typing.
class CComboBoxExProp : public GridProperty {
    Q_OBJECT
  public:
    CComboBoxExProp(QTreeWidgetItem* item, const QString& caption, const QStringList& options);

  protected:
    void ShowValue() override;
};

// 0 or 1, a box in front of the caption; the value cell stays empty.
class CCheckBoxProp : public GridProperty {
    Q_OBJECT
  public:
    CCheckBoxProp(QTreeWidgetItem* item, const QString& caption);
    void Toggle();

  protected:
    void ShowValue() override;

  private:
    friend class ::CMFCPropertyGridCtrlCustom;
    void TakeItemState();
};

}  // namespace CustomProperties

class CMFCPropertyGridCtrlCustom : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CMFCPropertyGridCtrlCustom(QWidget* parent = nullptr);
    QTreeWidgetItem* AddGroup(const QString& caption);
    // Rows are added to a group and kept in creation order.
    template <typename Row, typename... Args>
    Row* AddRow(QTreeWidgetItem* group, const QString& caption, Args... args) {
        auto* item = new QTreeWidgetItem(group);
        auto* row = new Row(item, caption, args...);
        row->setParent(this);
        Place(row);
        return row;
    }
    const QList<CustomProperties::GridProperty*>& Rows() const { return rows_; }
    CustomProperties::GridProperty* Find(const QString& caption) const;
    // Makes the caption column as wide as the widest caption needs (its indent and check box
    // included), and at least `minimum`; again whenever the font changes.
    void FitCaptionColumn(int minimum);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Place(CustomProperties::GridProperty* row);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    QList<CustomProperties::GridProperty*> rows_;
    int caption_minimum_ = -1;  // not fitted yet
};
