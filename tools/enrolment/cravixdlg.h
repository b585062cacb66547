// The enrolment program's dialog: the user from the command line, one or two fingers, the last
// finger picture and a status line. Message boxes and beeps go through small interfaces.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <memory>

#include "enrolment.h"
#include "fp_library.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ravix {

class RavixMessages {
  public:
    virtual ~RavixMessages() = default;
    virtual void Show(const QString& text) = 0;  // a box titled "Ravix"
};

class RavixBeeps {
  public:
    virtual ~RavixBeeps() = default;
    virtual void Beep(unsigned kind) = 0;
};

class CRavixDlg : public QDialog, public EnrolmentView {
  public:
    // messages and beeps stay the caller's; null ones are the real box and beep.
    CRavixDlg(const QString& argument, std::filesystem::path programFolder,
              RavixMessages* messages = nullptr, RavixBeeps* beeps = nullptr);
    ~CRavixDlg() override;

    uint32_t UserId() const { return userId_; }
    QString Status() const;

    void OnRegisterStart();
    void OnStop();
    void OnExit();
    void OnAbout();
    // SIGTERM and SIGINT (the management program ending running copies) end the program as the
    // close box does: a running enrolment stops and the engine is closed last.
    void EndOnCloseSignals();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Esc

  private:
    void SetStatus(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void Beep(unsigned kind) override;
    void ShowPicture(std::span<const uint8_t, kImageSize> grey) override;
    void Pump() override;
    void SetButtons(bool startEnabled, bool stopEnabled) override;
    void OpenEngine();
    // Stops a running enrolment; the engine is closed once it has returned.
    void EndProgram();
    void CloseEngine();

    std::filesystem::path folder_;
    uint32_t userId_ = 0;
    RavixMessages* messages_;
    RavixBeeps* beeps_;
    std::unique_ptr<RavixMessages> ownMessages_;
    std::unique_ptr<RavixBeeps> ownBeeps_;
    FpLibrary library_;
    std::unique_ptr<Enrolment> enrolment_;
    bool endPending_ = false;
    bool ended_ = false;
    QLabel *status_, *picture_;
    QPushButton *start_, *stop_, *exit_;
    QLineEdit* id_;
    QRadioButton *one_, *two_;
};

}  // namespace ravix
