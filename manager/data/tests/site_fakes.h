// The shared fakes under their earlier names, for code not yet moved to testing/.
#pragma once

#include "testing/fake_controllers.h"
#include "testing/recorded_boxes.h"

namespace sitetest {

using managertest::AnsweringEcho;
using managertest::FakeController;
using managertest::RecordedBoxes;

}  // namespace sitetest
