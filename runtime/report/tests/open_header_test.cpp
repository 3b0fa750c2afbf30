// A handle whose report is still open when the handle goes: an exception that escapes the
// opening work leaves the failed object, report and all, as the error holder.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "doclib/KvDoc.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/report/open.h"
#include "runtime/report/report_read.h"

using namespace ktw::rt;

namespace {

using OpenReportAtEnd = OpenFixture;

// The open library belongs to the document set: the handle must close its report while the
// document is still there, or the library is freed twice.
TEST_F(OpenReportAtEnd, FailedCreationWithItsLibraryReportOpenEndsCleanly) {
  const std::string path = WriteLibrary("held.rp6", {{"REP", Minimal()}});
  int32_t h = CreateReportHandle([&](CReportHandle& handle) -> int {
    handle.libraryMode = 1;
    Result<KvLibrary*> opened = OpenLibraryForReport(handle, path);
    if (!opened) return 1;  // fails the expectations below
    KvLibrary* lib = opened.value();
    KvDirEntry* entry = handle.document()->FindReport(lib, "REP");
    if (!entry) return 1;
    const uint32_t first = entry->firstRecord;
    CKvDoc::MemFree(entry);
    handle.report = std::make_unique<ReportReader>(handle, lib, first);
    throw std::runtime_error("escaped");
  });
  ASSERT_EQ(h, 0);
  Error e = LastError(0);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "Internal error");
  EXPECT_EQ(Export_endReport(0), 1);
  // And the same at unload, for a holder that still holds it.
  ASSERT_EQ(CreateReportHandle([&](CReportHandle& handle) -> int {
              Result<KvLibrary*> opened = OpenLibraryForReport(handle, path);
              if (!opened) return 1;
              handle.report = std::make_unique<ReportReader>(handle, opened.value(), 0);
              throw std::runtime_error("escaped");
            }),
            0);
}

}  // namespace
