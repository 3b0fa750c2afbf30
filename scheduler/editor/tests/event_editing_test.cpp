// The event editing through the scripted host, against a store in the test's root.
#include <gtest/gtest.h>

#include "scheduler/editor/event_editing.h"

namespace ktw::scheduler {
namespace {

TEST(OutputTooltips, LaterDestinationsHaveNone) { EXPECT_EQ(OutputToString(8), ""); }

}  // namespace
}  // namespace ktw::scheduler
