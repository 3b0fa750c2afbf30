// The run log arranged by hand: a finished run written as the runner leaves one.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "scheduler/store/log_table.h"

namespace ktw::scheduler::testing {

// A run of `report` that ended at `date` ("MM/DD/YYYY") `time` ("HH:MM:SS"). A fatal failure
// when the store refuses it: wrap the call in ASSERT_NO_FATAL_FAILURE to stop there.
inline void AddLogRow(const std::string& report, const std::string& date, const std::string& time) {
  LogTable log;
  ASSERT_TRUE(log.AddNew());
  ASSERT_TRUE(log.SetText(LogField::Report, report));
  ASSERT_TRUE(log.SetText(LogField::EndingDate, date));
  ASSERT_TRUE(log.SetText(LogField::EndingTime, time));
  ASSERT_TRUE(log.Update()) << log.LastError();
}

}  // namespace ktw::scheduler::testing
