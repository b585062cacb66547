// F_Granted1 to F_Granted6: the pop-up card of one granted access, filled from the current
// event and closed a set number of seconds after its last fill. One class serves all six
// cards; they differ in their slot and place on the screen.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>

#include "config/event_record.h"

class QCloseEvent;
class QGroupBox;
class QLabel;

class F_Granted : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kCards = 6;

    // Card `slot` (1 to 6) over the event the engine fills; `open` is the card's element of
    // GrantedPopupOpen, 1 from each fill until the card closes. The load fills the card.
    F_Granted(int slot, const EventRecord& event, int16_t& open, QWidget* parent = nullptr);

    void Update();
    void AllDisplay();
    void TimerDelay1000_Timer();

    int Slot() const { return slot_; }
    int16_t Seconds() const { return seconds_; }

    QGroupBox* SSPanel1 = nullptr;
    QLabel* LabelTime = nullptr;
    QLabel* LabelDTime = nullptr;
    QLabel* ImagePhoto = nullptr;
    QLabel* LabelUserName = nullptr;
    QLabel* LabelUserID = nullptr;
    QLabel* LabelControllerName = nullptr;
    QLabel* LabelDepartment = nullptr;
    QLabel* LabelPosition = nullptr;
    QLabel* LabelCompanyID = nullptr;
    QLabel* LabelSex = nullptr;
    QLabel* LabelResidentNo = nullptr;
    QLabel* LabelTelOffice = nullptr;
    QTimer TimerDelay1000;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int slot_;
    const EventRecord& event_;
    int16_t& open_;
    int16_t seconds_ = 0;
};

// "mm:ss" of a count of seconds (75 gives "01:15").
QString ElapsedText(int seconds);

// The six cards as the event engine reaches them: a closed card is loaded afresh when the
// rotation reaches it.
class GrantedCards {
  public:
    explicit GrantedCards(const EventRecord& event) : event_(event) {}

    // A card lives no longer than its parent (the main window), whose engine holds `open`.
    void ShowGrantedCard(int k, int16_t& open, QWidget* parent = nullptr);
    void UpdateGrantedCard(int k);
    // Card k while it is open; null otherwise.
    F_Granted* Card(int k) const;

  private:
    const EventRecord& event_;
    std::array<QPointer<F_Granted>, F_Granted::kCards + 1> cards_;
};
