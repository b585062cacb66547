// F_MainProgramStart: the start-up window. It refuses a second copy, makes the working
// folders, requires the database file, then loads the settings, the tables and the language
// texts in paced stages while its bar fills, and opens the main window.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>

class F_MainProgramStart : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRows = 6;

    explicit F_MainProgramStart(QWidget* parent = nullptr);

    // The single-instance test. False when the program was ended.
    bool Form_Load();
    // The staged initialisation; runs once, when the window is first shown.
    void Form_Resize();
    // Waits until the bar has advanced by `steps` timer ticks, letting events run.
    void DelayTimeRoutine(int16_t steps);
    void TimerDelay1000_Timer();

    QLabel* TextMessage = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer TimerDelay1000;
    std::array<QLabel*, kRows + 1> RowCheck{};      // rows 1 to 6
    std::array<QLineEdit*, kRows + 1> RowResult{};  // rows 1 to 6
    int16_t StartComplete = 0;

  signals:
    void progressChanged(int value);
    void statusShown(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // False when a close request came meanwhile.
    bool BeginStage(int row, const char* status, int16_t wait);
    void ShowStatus(const QString& text);
    bool RunStages();

    QLabel* picture_ = nullptr;
    bool staged_ = false;
};
