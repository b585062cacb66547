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
    std::vector<MessageRequest> shown;
    MsgAnswer answer = MsgAnswer::Ok;
};

}  // namespace managertest
