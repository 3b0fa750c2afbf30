// Handle tables, error holders, lookup, creation and end, the blank-buffer rule, and the
// exports of the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "doclib/KvDoc.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

namespace {

// Slot 0 is the holder, which keeps errors that belong to no open handle. It exists from start-up,
// so the loop over the free slots begins at 1.
TEST_F(RuntimeFrame, StartUpLeavesBothHoldersEmptyOfErrors) {
  ASSERT_NE(ReportHandles().holder(), nullptr);
  ASSERT_NE(TableHandles().holder(), nullptr);
  for (int i = 1; i <= kMaxHandles; ++i) {
    EXPECT_EQ(ReportHandles().slots[i], nullptr);
    EXPECT_EQ(TableHandles().slots[i], nullptr);
  }
  EXPECT_EQ(ReportError(0).result, 0);
  EXPECT_EQ(TableError(0).result, 0);
  EXPECT_EQ(App().newShell, 1);
  EXPECT_NE(PathBlock(), nullptr);
}

TEST_F(RuntimeFrame, LifecycleAndVersionExports) {
  EXPECT_EQ(Export_initRuntimeInstance(), 1);
  EXPECT_EQ(Export_endRuntimeInstance(), 1);
  uint32_t version = 0;
  EXPECT_EQ(Export_getAPIVersion(&version), 1);
  EXPECT_EQ(version, 0x00030000u);
}

// This export takes no handle, so its error goes to the holder and is read through handle 0.
TEST_F(RuntimeFrame, VersionWithoutOutputFailsWithS) {
  EXPECT_EQ(Export_getAPIVersion(nullptr), 0);
  Error e = ReportError(0);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Missing result-buffer argument");
}

// A creation callback that returns 0 has failed. Its object then moves into slot 0, and this lets
// a caller who got no handle still ask for the reason.
TEST_F(RuntimeFrame, FailedCreationIsExplainedThroughHandleZero) {
  EXPECT_EQ(CreateReportHandle([](CReportHandle& h) {
              h.errorInfo.SetError(ErrorLetter::kLibrary, IDS_CANNOT_FIND_REPORT, {"SALES"});
              return 0;
            }),
            0);
  Error e = ReportError(0);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.letter, 'L');
  EXPECT_EQ(e.message, "Cannot find report 'SALES'");
  // The failed object is the holder, and no numbered slot keeps it.
  EXPECT_EQ(ReportHandles().slots[1], nullptr);
  // The object gives up the number it would have had and takes 0, matching its new place.
  EXPECT_EQ(ReportHandles().holder()->handleNumber, 0u);

  // A second failure replaces the first; a success in between does not disturb it.
  int32_t ok = NewHandle();
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(ReportError(0).message, "Cannot find report 'SALES'");
  EXPECT_EQ(CreateReportHandle([](CReportHandle& h) {
              h.errorInfo.SetError(ErrorLetter::kCancelled, IDS_USER_CANCELED);
              return 0;
            }),
            0);
  e = ReportError(0);
  EXPECT_EQ(e.letter, 'C');
  EXPECT_EQ(e.message, "User canceled");
  // Slot 1 belongs to the successful handle by now, so the second failure would have used slot 2.
  // It must be free again.
  EXPECT_EQ(ReportHandles().slots[2], nullptr);
}

// An exception from the callback must not reach the caller of the export. bad_alloc gets its own
// message, while other exceptions become "Internal error".
TEST_F(RuntimeFrame, MemoryFailureInCreationBecomesD) {
  EXPECT_EQ(CreateReportHandle([](CReportHandle&) -> int { throw std::bad_alloc(); }), 0);
  Error e = ReportError(0);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "Insufficient memory");
}

TEST_F(RuntimeFrame, HundredFirstHandleAndReuseOfTheLowestFreeSlot) {
  for (int i = 1; i <= kMaxHandles; ++i) ASSERT_EQ(NewHandle(), i);
  EXPECT_EQ(NewHandle(), 0);
  Error e = ReportError(0);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "Too many reports for DLL");
  // 57 is ended before 12, yet 12 is handed out first: the search takes the lowest free number,
  // not the one freed last.
  EXPECT_EQ(Export_endReport(57), 1);
  EXPECT_EQ(Export_endReport(12), 1);
  EXPECT_EQ(NewHandle(), 12);
  EXPECT_EQ(ReportHandles().slots[12]->handleNumber, 12u);
  EXPECT_EQ(NewHandle(), 57);
  // Both gaps are filled again, so the table is back at its limit.
  EXPECT_EQ(NewHandle(), 0);
}

TEST_F(RuntimeFrame, TooManyAfterTheHolderWasEndedMakesAFreshHolder) {
  for (int i = 1; i <= kMaxHandles; ++i) ASSERT_EQ(NewHandle(), i);
  // Ending handle 0 is allowed and removes the holder, which leaves no place for the next error.
  EXPECT_EQ(Export_endReport(0), 1);
  EXPECT_EQ(ReportHandles().holder(), nullptr);
  // The refusal must create a new holder before it can record the reason; otherwise the caller
  // would get 0 with no explanation.
  EXPECT_EQ(NewHandle(), 0);
  Error e = ReportError(0);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.message, "Too many reports for DLL");
}

TEST_F(RuntimeFrame, InvalidHandlesAreRecordedOnTheHolder) {
  int32_t open = NewHandle();
  ASSERT_EQ(open, 1);
  // The numbers cover the holder itself, a negative, free slots within the range, the first one
  // past it and both ends of int32_t. Zero is refused here although slot 0 is filled.
  for (int32_t bad : {0, -1, 2, 5, 100, 101, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(bad);
    // Clears the holder so that the message read below comes from this pass and not from the one
    // before.
    ReportHandles().holder()->errorInfo.ResetError();
    EXPECT_EQ(Export_resetErrorInfo(bad), 0);
    Error e = ReportError(0);
    EXPECT_EQ(e.letter, 'S');
    EXPECT_EQ(e.message, "Invalid report handle");
    // A non-zero invalid number reads the holder too.
    if (bad != 0) {
      EXPECT_EQ(ReportError(bad).message, "Invalid report handle");
      // Zero is left out because ending it succeeds and removes the holder, and the next pass
      // would then call through a null pointer.
      EXPECT_EQ(Export_endReport(bad), 0);
    }
  }
  // The open handle has nothing recorded.
  EXPECT_EQ(ReportError(open).result, 0);
}

TEST_F(RuntimeFrame, EndedHolderMakesFailedLookupsSilent) {
  EXPECT_EQ(Export_endReport(0), 1);
  // With no holder there is nowhere to record the bad number and nothing to read, so the result
  // says "no error". The reset below still returns 0 for the same handle.
  EXPECT_EQ(ReportError(7).result, 0);
  EXPECT_EQ(Export_resetErrorInfo(7), 0);
  EXPECT_EQ(ReportError(0).result, 0);
  // Ending an absent holder ends nothing.
  EXPECT_EQ(Export_endReport(0), 0);
  // The next failed creation fills slot 0 again.
  EXPECT_EQ(CreateReportHandle([](CReportHandle&) { return 0; }), 0);
  EXPECT_NE(ReportHandles().holder(), nullptr);
}

// Whether an error is present depends on the letter alone. After a reset the read reports nothing,
// while the old text stays in the object until another error replaces it.
TEST_F(RuntimeFrame, ResetClearsTheLetterOnly) {
  int32_t h = NewHandle();
  ReportHandles().slots[h]->errorInfo.SetError(ErrorLetter::kNoValue, IDS_NO_VALUE_FOR, {"RI_X"});
  EXPECT_EQ(ReportError(h).message, "No value for 'RI_X'");
  EXPECT_EQ(Export_resetErrorInfo(h), 1);
  EXPECT_EQ(ReportError(h).result, 0);
  ASSERT_NE(ReportHandles().slots[h]->errorInfo.message(), nullptr);
  EXPECT_EQ(*ReportHandles().slots[h]->errorInfo.message(), "No value for 'RI_X'");
}

TEST_F(RuntimeFrame, GetErrorInfoCutsToTheBufferAndStoresTheLetter) {
  int32_t h = NewHandle();
  ReportHandles().slots[h]->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_VALUE_WIDTH,
                                               {"RI_MASTER"});
  // The full message has 33 characters and fits into 64 bytes. Size 8 leaves seven characters,
  // "Invalid", and size 1 has room for the terminator only.
  struct Case {
    int32_t size;
    std::string expect;
  } cases[] = {{64, "Invalid value width for RI_MASTER"}, {8, "Invalid"}, {1, ""}};
  for (const Case& c : cases) {
    char buf[80];
    // Fills the buffer with a known byte, so a write behind the given size shows up at
    // buf[c.size]. That index stays inside the 80 bytes even for size 64.
    std::memset(buf, 'x', sizeof buf);
    uint32_t letter = 0;
    EXPECT_EQ(Export_getErrorInfo(h, buf, c.size, &letter), 1);
    EXPECT_EQ(letter, static_cast<uint32_t>('S'));
    EXPECT_EQ(std::string(buf), c.expect);
    EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
  }
  // No buffer, a zero or negative size, or no letter pointer: still 1, nothing written.
  uint32_t letter = 0;
  // The letter is still delivered without a text buffer, so a caller can ask for the kind of error
  // alone.
  EXPECT_EQ(Export_getErrorInfo(h, nullptr, 10, &letter), 1);
  EXPECT_EQ(letter, static_cast<uint32_t>('S'));
  char buf[4] = "abc";
  EXPECT_EQ(Export_getErrorInfo(h, buf, 0, nullptr), 1);
  EXPECT_EQ(Export_getErrorInfo(h, buf, -5, nullptr), 1);
  // Size 0 and -5 must not even write a terminator.
  EXPECT_STREQ(buf, "abc");
}

// The rule looks at the first size bytes and empties the buffer only if each of them is a blank. A
// buffer with anything else in it stays as it was.
TEST(BlankBuffer, OnlyAllBlankBuffersBecomeEmpty) {
  struct Case {
    const char* content;  // 8 bytes
    int32_t size;
    const char* expect;
  } cases[] = {
      {"        ", 8, ""},                               // eight blanks
      {"ab      ", 8, "ab      "},                       // letters and blanks stay
      {"      ab", 8, "      ab"}, {"    ab  ", 4, ""},  // only the first size bytes count
      {" \0      ", 8, " "},                             // a NUL within the size stops the rule
  };
  for (const Case& c : cases) {
    char buf[9];
    // memcpy, because one row has a NUL in its second byte and a string copy would stop there.
    std::memcpy(buf, c.content, 8);
    // The added terminator lies outside the tested size, so the comparison ends properly even
    // where the rule changes nothing.
    buf[8] = '\0';
    ClearBlankBuffer(buf, c.size);
    EXPECT_EQ(std::string(buf), c.expect) << '"' << c.content << '"';
  }
  char blanks[4] = {' ', ' ', ' ', '\0'};
  // Zero, negative sizes and a null buffer do nothing; the three blanks must survive the first two
  // calls.
  ClearBlankBuffer(blanks, 0);
  ClearBlankBuffer(blanks, -3);
  ClearBlankBuffer(nullptr, 8);
  EXPECT_STREQ(blanks, "   ");
}

TEST_F(RuntimeFrame, GetErrorInfoAppliesTheBlankBufferRule) {
  int32_t h = NewHandle();
  char buf[8];
  // All eight bytes are blanks with no terminator among them. The new handle has no error, so the
  // result is 0, but the buffer must be emptied all the same.
  std::memset(buf, ' ', sizeof buf);
  EXPECT_EQ(Export_getErrorInfo(h, buf, sizeof buf, nullptr), 0);
  EXPECT_EQ(buf[0], '\0');
}

TEST_F(RuntimeFrame, NewReportHandleHoldsDefaultsOnly) {
  int32_t h = Export_getNewReportHandle(std::string(100, 'a').c_str());
  ASSERT_EQ(h, 1);
  CReportHandle& r = *ReportHandles().slots[h];
  // The name is cut to 64 characters without an error.
  EXPECT_EQ(r.appName, std::string(64, 'a'));
  EXPECT_EQ(r.libraryMode, 1u);
  EXPECT_FALSE(r.hasFieldCursor);
  ASSERT_FALSE(r.record().empty());
  EXPECT_EQ(r.record().front().name, "RI_DSOURCE");
  // The width before a report is opened. The test of refused widths in the job variable tests
  // meets a limit of 32 for the same key once a report is open.
  EXPECT_EQ(r.record().front().width, 1000u);
  // A null name is accepted too and takes the next slot.
  EXPECT_EQ(Export_getNewReportHandle(nullptr), 2);
}

TEST_F(RuntimeFrame, UnloadEndsEveryHandle) {
  for (int i = 0; i < 3; ++i) NewHandle();
  EXPECT_EQ(CreateTableHandle([](CTableHandle&) { return 1; }), 1);
  App().ExitInstance();
  // Starts at 0, unlike the start-up check: the holders must be gone as well as the numbered
  // handles.
  for (int i = 0; i <= kMaxHandles; ++i) {
    EXPECT_EQ(ReportHandles().slots[i], nullptr);
    EXPECT_EQ(TableHandles().slots[i], nullptr);
  }
  EXPECT_EQ(PathBlock(), nullptr);
  App().InitInstance();  // for TearDown
}

// Table handles have a table and a holder of their own, so handle 1 can exist on both sides at
// once. Lookup, failure and the limit follow the same rules as for reports, down to the message
// text.
TEST_F(RuntimeFrame, TableHandleFrame) {
  EXPECT_EQ(CreateTableHandle([](CTableHandle&) { return 1; }), 1);
  EXPECT_EQ(TableError(1).result, 0);
  EXPECT_EQ(Export_tabResetErrorInfo(1), 1);
  EXPECT_EQ(Export_tabFreeHandle(1), 1);
  // The freed number is invalid now, on the table side only.
  EXPECT_EQ(Export_tabResetErrorInfo(1), 0);
  EXPECT_EQ(TableError(1).message, "Invalid report handle");
  // The lookup failed on the table side, so the report holder must show nothing.
  EXPECT_EQ(ReportError(0).result, 0);
  EXPECT_EQ(Export_tabResetErrorInfo(0), 0);
  // A failed creation replaces the table holder.
  EXPECT_EQ(CreateTableHandle([](CTableHandle& t) {
              t.errorInfo.SetError(ErrorLetter::kCancelled, IDS_USER_CANCELED);
              return 0;
            }),
            0);
  EXPECT_EQ(TableError(0).message, "User canceled");
  // As with reports, zero is refused by the reset but accepted here, where it removes the holder.
  EXPECT_EQ(Export_tabFreeHandle(0), 1);
  EXPECT_EQ(TableError(0).result, 0);
  // Handle 1 was freed above and the failed creation kept no slot, so the numbering starts at 1
  // again.
  for (int i = 1; i <= kMaxHandles; ++i)
    ASSERT_EQ(CreateTableHandle([](CTableHandle&) { return 1; }), i);
  // The holder was removed before the loop, so this refusal has to make a new one for its message.
  EXPECT_EQ(CreateTableHandle([](CTableHandle&) { return 1; }), 0);
  EXPECT_EQ(TableError(0).message, "Too many reports for DLL");
}

TEST_F(RuntimeFrame, ExceptionFailuresAreRecordedWhereTheKindSays) {
  int32_t h = NewHandle();
  // ExportFailed records the error and returns 0, the value a failed export gives to its caller.
  EXPECT_EQ(ExportFailed(ExportKind::RPT, h, ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY), 0);
  EXPECT_EQ(ReportError(h).message, "Insufficient memory");
  // An invalid handle falls back to the holder and records no lookup error over it.
  EXPECT_EQ(ExportFailed(ExportKind::RPT, 42, ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY), 0);
  Error e = ReportError(0);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "Insufficient memory");
  // The kind picks the table: the same sort of failure with TAB goes to the table holder.
  EXPECT_EQ(ExportFailed(ExportKind::TAB, 3, ErrorLetter::kFailed, IDS_INTERNAL_ERROR), 0);
  EXPECT_EQ(TableError(0).message, "Internal error");
  // Only a leading int32_t counts as the handle. With a text in front, the later 7 is ignored and
  // the result is 0, as it is for no arguments.
  EXPECT_EQ(HandleOf(int32_t{7}, static_cast<char*>(nullptr)), 7);
  EXPECT_EQ(HandleOf("app", int32_t{7}), 0);
  EXPECT_EQ(HandleOf(), 0);
}

TEST(SharedStrings, SlotsAndLimits) {
  EXPECT_STREQ(LoadSharedString(IDS_USER_CANCELED, 0), "User canceled");
  EXPECT_STREQ(LoadSharedString(IDS_INSUFFICIENT_MEMORY, 1), "Insufficient memory");
  // Loads slot 0 again after slot 1 was used and must still get its own text. Numbers outside the
  // valid slots give an empty string, never null.
  EXPECT_STREQ(LoadSharedString(IDS_USER_CANCELED, 0), "User canceled");
  EXPECT_STREQ(LoadSharedString(IDS_USER_CANCELED, 2), "");
  EXPECT_STREQ(LoadSharedString(IDS_USER_CANCELED, -1), "");
  CErrorInfo info;
  // An error object accepts slot 2, which the shared function refuses; its first refused number is
  // 3.
  EXPECT_STREQ(info.LoadErrorString(IDS_NO_MORE_FIELDS, 2), "No more fields");
  EXPECT_STREQ(info.LoadErrorString(IDS_NO_MORE_FIELDS, 3), "");
  // With no error recorded, a null buffer and a null letter pointer are accepted and the result is
  // 0.
  EXPECT_EQ(info.GetError(nullptr, 0, nullptr), 0);
}

// Arguments fill the placeholders from left to right, always as text, so %ld takes "5" as well. A
// doubled percent sign gives one, and a placeholder without an argument becomes empty.
TEST(FormatText, PlaceholdersAndLimit) {
  EXPECT_EQ(FormatText("Cannot write '%s' to '%s'", {"a", "b"}), "Cannot write 'a' to 'b'");
  EXPECT_EQ(FormatText("error code %ld", {"5"}), "error code 5");
  EXPECT_EQ(FormatText("100%% of %s", {}), "100% of ");
  // An argument cannot smuggle in placeholders of its own.
  EXPECT_EQ(FormatText("No value for '%s'", {"%s%s%n"}), "No value for '%s%s%n'");
  // The output stops at 1023 characters, however long the argument is.
  EXPECT_EQ(FormatText("%s", {std::string(5000, 'x')}).size(), 1023u);
}

}  // namespace

namespace {

// KTW.INI "Defaults" read into the shared path block, in a root of the test's own.
TEST(SharedPathBlock, ProgramDirectoryGetsItsSeparator) {
  char tmpl[] = "/tmp/ktw-paths-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  // Copied into a string before setenv changes the variable, since the pointer from getenv may not
  // outlive that.
  std::string oldRoot = getenv("KTW_ROOT") ? getenv("KTW_ROOT") : "";
  setenv("KTW_ROOT", root.c_str(), 1);
  std::filesystem::create_directories(root + "/windows");
  // The directory is cut to 260 characters before the separator is added, so the longest result
  // has 261. The row with 3 + 257 characters fits whole, and the one with 3 + 400 is cut to the
  // same path.
  struct Case {
    std::string progDir;
    std::string expect;
  } cases[] = {
      {"", ""},
      {"C:\\KTW", "C:\\KTW\\"},
      {"C:\\KTW\\", "C:\\KTW\\"},
      {"C:\\" + std::string(257, 'p'), "C:\\" + std::string(257, 'p') + "\\"},
      {"C:\\" + std::string(400, 'p'), "C:\\" + std::string(257, 'p') + "\\"},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of the statement, so the new text is on disk when the
    // paths are read.
    std::ofstream(root + "/windows/KTW.INI")
        << "[Defaults]\r\nProgDir32=" << c.progDir << "\r\nLibDir=C:\\LIB\r\n";
    // Each call must read the file again; a result kept from the first row would fail the second.
    SharedPaths& paths = ReadSharedPaths();
    EXPECT_EQ(paths.progDir, c.expect) << c.progDir.size();
    // The library directory comes back as written. Only the program directory gets a separator.
    EXPECT_EQ(paths.libDir, "C:\\LIB");
  }
  std::filesystem::remove_all(root);
  setenv("KTW_ROOT", oldRoot.c_str(), 1);
}

}  // namespace

namespace {

TEST_F(RuntimeFrame, AnyExceptionInCreationLeavesNoSlotTaken) {
  // runtime_error stands for any exception other than bad_alloc. The new handle at the end shows
  // that slot 1 wasn't lost.
  EXPECT_EQ(CreateReportHandle([](CReportHandle&) -> int { throw std::runtime_error("x"); }), 0);
  EXPECT_EQ(ReportHandles().slots[1], nullptr);
  EXPECT_EQ(ReportError(0).message, "Internal error");
  EXPECT_EQ(NewHandle(), 1);
}

TEST_F(RuntimeFrame, EveryHandleOwnsADocumentSet) {
  int32_t h = NewHandle();
  int32_t t = CreateTableHandle([](CTableHandle&) { return 1; });
  CReportHandle* r = ReportHandles().slots[h].get();
  CTableHandle* tab = TableHandles().slots[t].get();
  // The holder is included, because it is a full handle object and not just a place for an error.
  for (CKvDoc* doc : {r->document(), tab->document(), ReportHandles().holder()->document()}) {
    // Stops the test on a null document, since the next lines read its members.
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(doc->m_composite, nullptr);
    EXPECT_NE(doc->m_repIO, nullptr);
    EXPECT_NE(doc->m_workBuffer, nullptr);
  }
  // The owner is found from the document alone. Each lookup knows its own kind, so the report
  // lookup must give null for a table's document.
  EXPECT_EQ(ReportOwnerOf(r->document()), r);
  EXPECT_EQ(r->errorInfo.document, r->document());
  EXPECT_EQ(TableOwnerOf(tab->document()), tab);
  EXPECT_EQ(ReportOwnerOf(tab->document()), nullptr);
}

TEST_F(RuntimeFrame, DatabaseErrorsGoToTheOwnerOfTheDocument) {
  int32_t h = NewHandle();
  int32_t t = CreateTableHandle([](CTableHandle&) { return 1; });
  // The text is stored as it comes, under letter D, on the handle that owns the document. The
  // result is 0 for each call, found owner or not.
  EXPECT_EQ(RouteDatabaseError(ReportHandles().slots[h]->document(), "DB access: lost"), 0);
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "DB access: lost");
  EXPECT_EQ(RouteDatabaseError(TableHandles().slots[t]->document(), "DB access: gone"), 0);
  EXPECT_EQ(TableError(t).message, "DB access: gone");
  // A document no handle owns, or none: recorded nowhere.
  EXPECT_EQ(RouteDatabaseError(nullptr, "DB access: lost"), 0);
  // Unlike a bad handle number, a document without an owner doesn't fall back to the holder.
  EXPECT_EQ(ReportError(0).result, 0);
  EXPECT_EQ(TableError(0).result, 0);
}

TEST_F(RuntimeFrame, LocatorTakesTheRuntimeProgramDirectoryFromThePathBlock) {
  ASSERT_TRUE(App().m_locator.m_progDirSource);
  // Set after start-up installed the source, so the next line proves that the path block is read
  // at the time of the call and not copied earlier.
  PathBlock()->progDir = "C:\\KTW\\";
  EXPECT_EQ(App().m_locator.m_progDirSource(), std::optional<std::string>("C:\\KTW\\"));
  App().ExitInstance();
  // The path block is gone after ExitInstance. The source stays callable and must answer with no
  // value instead of reading the removed block.
  EXPECT_EQ(App().m_locator.m_progDirSource(), std::nullopt);
  EXPECT_EQ(App().m_locator.m_settingsPath, "");
  // Starts the application again, because the fixture's TearDown expects it to be running.
  App().InitInstance();
}

}  // namespace
