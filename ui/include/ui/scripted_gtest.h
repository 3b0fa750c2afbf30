// For test programs: a ScriptedHost whose failures fail the running GoogleTest test.
#pragma once
#include <gtest/gtest.h>

#include "ui/scripted_host.h"

namespace ktw::ui {

inline ScriptedHost::FailureSink GTestFailureSink() {
  return [](const std::string& what) { ADD_FAILURE() << what; };
}

// A scripted host installed as the current host for the test's scope.
struct TestHost {
  ScriptedHost host{GTestFailureSink()};
  ScopedHost scope{host};
};

}  // namespace ktw::ui
