// A freshly started library for each test, unloaded at its end.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/runtime_app.h"

// Tests derive from this; a subclass that overrides SetUp or TearDown must call these, or its
// handles are used without a started library.
class RuntimeFrame : public ::testing::Test {
 protected:
  void SetUp() override { ktw::rt::App().InitInstance(); }
  void TearDown() override { ktw::rt::App().ExitInstance(); }

  struct Error {
    int32_t result;
    char letter;
    std::string message;
  };
  static Error ReportError(int32_t handle) {
    char buf[512] = "";
    // The export writes the letter as a 32-bit value, narrowed to a char below.
    uint32_t letter = 0;
    int32_t r = ktw::rt::Export_getErrorInfo(handle, buf, sizeof buf, &letter);
    // The buffer's text is kept only for a nonzero result; otherwise the message is empty.
    return {r, static_cast<char>(letter), r ? std::string(buf) : std::string()};
  }
  static Error TableError(int32_t handle) {
    char buf[512] = "";
    uint32_t letter = 0;
    int32_t r = ktw::rt::Export_tabGetErrorInfo(handle, buf, sizeof buf, &letter);
    return {r, static_cast<char>(letter), r ? std::string(buf) : std::string()};
  }
  static int32_t NewHandle() { return ktw::rt::Export_getNewReportHandle("test"); }
};
