// F_SetUserExcel: replaces the user database with the users of an Excel workbook.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

class F_SetUserExcel : public QDialog {
    Q_OBJECT

  public:
    explicit F_SetUserExcel(QWidget* parent = nullptr);

    // The open-file dialog: start folder and filter in, the chosen file out (empty when
    // cancelled). Tests put their own in its place.
    std::function<QString(const QString& folder, const QString& filter)> chooseFile;

    QString ExcelFileName;
    QString ExcelRowIndex;  // the row being read; shown when an import fails
    // From the confirmation to the end of the import, finished or failed.
    bool Importing() const { return importing_; }

    QLineEdit* Text5 = nullptr;
    QPushButton* cmdExcelSelect = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QListWidget* List1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // Public so that a test can shorten the tick.
    QTimer* TimerDelay1000 = nullptr;

  signals:
    void ImportFinished(bool ok);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Form_Load();
    void cmdExcelSelect_Click();
    void cmdStart_Click();
    void TimerDelay1000_Timer();
    void SetButtons(bool on);
    void Fail(const QString& description);
    void Finish();

    int usedRows_ = 0;
    bool importing_ = false;
};
