// Binding the runtime library by ordinal, refusing objects without it, and the vocabularies.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <set>
#include <string>

#include "automation/guid.h"
#include "automation/unknown.h"
#include "control/bridge/runtime_bridge.h"
#include "control/bridge/vocabulary.h"
#include "control/object/identifiers.h"
#include "control/object/server.h"

namespace ktw::control::bridge {
namespace {

namespace ac = automation;
namespace fs = std::filesystem;

TEST(Binding, TheSeventyOneOrdinals) {
  // The expected set is 30 listed ordinals plus those from 49 to 92 without three, 44 - 3 = 41,
  // which makes 71 in all.
  std::set<int> want;
  for (int n : {1,  2,  3,  4,  5,  7,  8,  9,  11, 14, 15, 16, 17, 18, 20,
                21, 22, 23, 24, 25, 27, 28, 29, 31, 32, 33, 34, 35, 36, 38})
    want.insert(n);
  for (int n = 49; n <= 92; ++n)
    if (n != 72 && n != 84 && n != 89) want.insert(n);
  // Compared as sets, so the order in which the bridge lists its ordinals is free.
  std::set<int> bound(BoundOrdinals(), BoundOrdinals() + kBoundExportCount);
  EXPECT_EQ(bound, want);
}

TEST(Binding, EveryEntryFromTheProductsLibrary) {
  RuntimeBinding b = BindRuntimeLibraryFrom({KTW_PRODUCT_DIR});
  ASSERT_TRUE(b.ok()) << b.failure;
  EXPECT_EQ(b.library->path().filename(), "libktrpt32.so");
  EXPECT_NE(b.api.chooseReport, nullptr);
  EXPECT_NE(b.api.setWinWidth, nullptr);
  // The pointer is the export of that ordinal's name.
  EXPECT_EQ(reinterpret_cast<void*>(b.api.setCopies), b.library->Symbol("setCopies"));
}

// A library that is missing, or one without every entry, is refused with the reason, and the
// module's factories then make no objects.
TEST(Binding, WhatIsMissingRefusesObjects) {
  char tmpl[] = "/tmp/ktw-bind-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // This directory holds no library at its top level, so the first case fails at loading. The
  // impostor sits below it, and one remove_all at the end clears both.
  const fs::path empty = tmpl;
  // A library of the right name that exports none of the entries: the control's own module.
  const fs::path impostor = empty / "impostor";
  fs::create_directories(impostor);
  // The copy is a genuine shared object, so loading succeeds and the refusal has to come from
  // looking up the entries, starting at ordinal 1.
  fs::copy_file(fs::path(KTW_PRODUCT_DIR) / "libktw32.so", impostor / "libktrpt32.so");

  struct Case {
    fs::path dir;
    const char* says;
  } cases[] = {{empty, "cannot be loaded"}, {impostor, "lacks ordinal 1 (chooseDataSource)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    RuntimeBinding b = BindRuntimeLibraryFrom({c.dir});
    ASSERT_FALSE(b.ok());
    EXPECT_NE(b.failure.find(c.says), std::string::npos) << b.failure;

    char* logged = nullptr;
    size_t size = 0;
    // open_memstream sets the pointer and size only on a flush or close, so the log is closed
    // before it is read; the buffer then belongs to the test, which frees it.
    FILE* log = open_memstream(&logged, &size);
    // A failed binding is still passed in: the call returns false, writes the reason to the log
    // and leaves the module refusing objects.
    EXPECT_FALSE(StartRuntimeBridge(b, log));
    fclose(log);
    EXPECT_NE(std::string(logged).find(b.failure), std::string::npos) << logged;
    free(logged);

    void* out = nullptr;
    // The factory itself can still be had; the refusal shows only in CreateInstance, as E_FAIL
    // with the object pointer left null.
    ASSERT_EQ(GetClassObject(kClsidKTReport, ac::IID_IClassFactory, &out), ac::S_OK);
    auto* factory = static_cast<ac::ClassFactory*>(out);
    void* obj = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, ac::IID_IDispatch, &obj), ac::E_FAIL);
    EXPECT_EQ(obj, nullptr);
    factory->Release();
  }
  // A good binding lets them make objects again.
  EXPECT_TRUE(StartRuntimeBridge(BindRuntimeLibraryFrom({KTW_PRODUCT_DIR}), nullptr));
  EXPECT_EQ(ObjectRefusal(), "");
  // Takes the bridge out again, so that later tests in this process do not depend on this one
  // having run.
  InstallReportBridge(nullptr);
  fs::remove_all(empty);
}

TEST(Vocabulary, DestinationTexts) {
  const char* texts[] = {
      "D", "P", "T", "X", "W", "?", "RTF", "CSV", "MSWORD", "Excel Chart", "Excel PivotTable",
      "V", "H"};
  EXPECT_EQ(DestinationText(0), std::nullopt);
  // The array begins with the text for code 1, hence the shift: code 7 is texts[6], "RTF".
  for (int code = 1; code <= 13; ++code) EXPECT_EQ(DestinationText(code), texts[code - 1]) << code;
  // 14 is the first code past the table; it and a negative code fall back to the window
  // destination and do not count as nothing to send.
  for (int code : {14, -1, 100, 32767}) EXPECT_EQ(DestinationText(code), "D") << code;
}

TEST(Vocabulary, ErrorLetters) {
  struct Case {
    uint32_t letter;
    int16_t code;
  } cases[] = {{'N', 0},
               {'C', 1},
               {'J', 2},
               {'L', 3},
               {'R', 3},
               {'X', 4},
               {'S', 5},
               {'D', 6},
               {'V', 7},
               // Everything else is a failure, a runtime program's own letter included.
               {'I', 6},
               {'Q', 6},
               {'n', 6},
               {0, 6},
               {0x14E, 6}};
  // 0x14E has 'N' as its low byte, so it would give 0 if the letter were cut to a char; the
  // expected 6 shows that the full width is compared.
  for (const Case& c : cases) EXPECT_EQ(ErrorLetterToCode(c.letter), c.code) << c.letter;
}

TEST(Vocabulary, OneLetterCodesBothWays) {
  // Code 3 has a letter only in the include vocabulary; in the other two it takes the default, as
  // 4 and -1 do in all three.
  struct Case {
    int32_t code;
    char exportLetter, includeLetter;
    std::optional<char> pickLetter;
  } cases[] = {{0, 'D', 'S', std::nullopt}, {1, 'P', 'E', 'R'},
               {2, 'F', 'O', '?'},          {3, 'D', '?', std::nullopt},
               {4, 'D', 'S', std::nullopt}, {-1, 'D', 'S', std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ExportDestinationLetter(c.code), c.exportLetter);
    EXPECT_EQ(IncludeLetter(c.code), c.includeLetter);
    EXPECT_EQ(ReportPickLetter(c.code), c.pickLetter);
  }
  EXPECT_EQ(ExportDestinationCode('P'), 1);
  EXPECT_EQ(ExportDestinationCode('F'), 2);
  EXPECT_EQ(ExportDestinationCode('D'), 0);
  // Letters are matched by case: 'p' is unknown and falls to the default 0, the same answer as
  // 'D'.
  EXPECT_EQ(ExportDestinationCode('p'), 0);
  EXPECT_EQ(IncludeCode('E'), 1);
  EXPECT_EQ(IncludeCode('O'), 2);
  EXPECT_EQ(IncludeCode('?'), 3);
  EXPECT_EQ(IncludeCode('S'), 0);
  EXPECT_EQ(ReportPickCode('R'), 1);
  EXPECT_EQ(ReportPickCode('?'), 2);
  EXPECT_EQ(ReportPickCode('N'), 0);
  EXPECT_EQ(kApplicationName, "K&V Control");
}

}  // namespace
}  // namespace ktw::control::bridge
