// F_SetUserExcel: replaces the user database with the users of an Excel workbook.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "users/user_import.h"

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
    ~F_SetUserExcel() override;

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
    // From the hashing thread as it ends; queued to the window's thread.
    void HashingEnded();

  public slots:
    // The program's close request answers the dialog as cancelled: an import still hashing is
    // dropped before it writes anything.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Form_Load();
    void cmdExcelSelect_Click();
    void cmdStart_Click();
    void TimerDelay1000_Timer();
    void HashTick();
    void WriteUsers();
    void SetButtons(bool on);
    void Fail(const QString& description, const QString& shown = {});
    // The workbook would replace the last master who can log in: refused whole.
    void RefuseMasters(bool only_retired, const QString& detail = {});
    // The failure box's text naming ExcelRowIndex.
    QString RowIndexText() const;
    void Finish();

    int usedRows_ = 0;
    bool importing_ = false;
    // The rows read, hashed on a thread of their own so that the window keeps answering.
    users::ImportedUsers rows_;
    std::thread hasher_;
    std::atomic<int> hashed_{0};
    std::atomic<bool> hashDone_{false};
    std::atomic<bool> stopHashing_{false};
    bool hashOk_ = false;
    QTimer* hashTimer_ = nullptr;
    // The rows written, until the finish takes them into the user table.
    users::ImportedUsers written_;
};
