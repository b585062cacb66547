// Message boxes recorded instead of shown, each answered with the one settable answer.
#pragma once

#include <vector>

#include "config/message_box.h"

namespace managertest {

class RecordedBoxes : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& request) override {
        shown.push_back(request);
        return answer;
    }
    void Notify(const MessageRequest& request) override {
        shown.push_back(request);
        ++notices;
    }
    std::vector<MessageRequest> shown;
    // How many of those were shown without waiting.
    size_t notices = 0;
    MsgAnswer answer = MsgAnswer::Ok;
};

}  // namespace managertest
