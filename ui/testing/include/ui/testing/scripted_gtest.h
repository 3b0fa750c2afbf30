// For test programs: a ScriptedHost whose failures fail the running GoogleTest test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/testing/scripted_host.h"
#include "ui/window.h"

namespace ktw::ui {

inline ScriptedHost::FailureSink GTestFailureSink() {
  return [](const std::string& what) { ADD_FAILURE() << what; };
}

// A scripted host installed as the current host for the test's scope.
struct TestHost {
  ScriptedHost host{GTestFailureSink()};
  ScopedHost scope{host};
};

// The item texts of a dialog's list or combo, in order: what a test compares a list with.
inline std::vector<std::string> Items(const Dialog& d, int id) {
  std::vector<std::string> out;
  const Window* w = d.Child(id);
  for (int i = 0; i < w->count(); ++i) out.push_back(*w->ItemText(i));
  return out;
}

}  // namespace ktw::ui
