// A handle's error record as the exports fill it from the failures their work returns.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/error_info.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

namespace {

std::string Recorded(const CErrorInfo& info) {
  char buf[64] = "";
  uint32_t letter = 0;
  if (!info.GetError(buf, sizeof buf, &letter)) return "";
  return std::string(1, static_cast<char>(letter)) + " " + buf;
}

TEST(ErrorRecord, FailuresAreRecordedUnlessTheDataSourceLayerFiledThemAlready) {
  CErrorInfo info;
  info.Record(Fail(ErrorLetter::kNoValue, IDS_NO_VALUE_FOR, {"RI_COPIES"}));
  EXPECT_EQ(Recorded(info), "V No value for 'RI_COPIES'");
  // The layer filed its own text on the handle as it happened; the failure it ended in must
  // not overwrite that text, nor clear a record the layer left alone.
  info.SetError(ErrorLetter::kFailed, "DB access: no such table");
  info.Record(Failure::AlreadyFiled());
  EXPECT_EQ(Recorded(info), "D DB access: no such table");
  info.Record(Failure{ErrorLetter::kCancelled, "User canceled"});
  EXPECT_EQ(Recorded(info), "C User canceled");
}

}  // namespace
