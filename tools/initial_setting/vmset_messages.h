// The tool's message boxes (plain, with an OK button) go through here, so that tests read
// what was shown.
#pragma once

#include <QString>

namespace vmset {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void Show(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(const QString& text) = 0;
};

// Installs the sink to use (null: real boxes) and returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);
void ShowMessage(const QString& text);
bool AskYesNo(const QString& text);

}  // namespace vmset
