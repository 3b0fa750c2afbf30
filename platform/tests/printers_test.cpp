/*
 * Checks that printers can be installed, listed and chosen as the default, with the settings kept
 * in the registry. The fixture points KTW_ROOT at a fresh directory for each test, so none sees
 * the printers of another. The default is stored as one text of device, driver and port joined by
 * commas, but its driver and port are taken from the installed printer when it is read.
 */
#include "platform/printers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/registry.h"
#include "platform/roots.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

class PrintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a string that can be
    // changed.
    std::string t = (fs::temp_directory_path() / "ktw-printers-XXXXXX").string();
    root_ = mkdtemp(t.data());
    // The old value is copied before setenv runs, because that call may invalidate the pointer
    // from getenv.
    old_ = getenv("KTW_ROOT") ? getenv("KTW_ROOT") : "";
    setenv("KTW_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    setenv("KTW_ROOT", old_.c_str(), 1);
    fs::remove_all(root_);
  }
  fs::path root_;
  std::string old_;
};

// The comparison is exact, case included, so a changed spelling of the device name shows up.
bool Same(const PrinterInfo& a, const PrinterInfo& b) {
  return a.device == b.device && a.driver == b.driver && a.port == b.port;
}

constexpr const char* kWindows =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

}  // namespace

TEST_F(PrintersTest, ListAddAndDefault) {
  EXPECT_TRUE(ListPrinters().empty());
  EXPECT_FALSE(DefaultPrinter());

  const PrinterInfo laser{"Office Laser", "HP LaserJet 4", "LPT1:"};
  const PrinterInfo pdf{"PDF", "winspool", "FILE:"};
  ASSERT_TRUE(AddPrinter(laser));
  ASSERT_TRUE(AddPrinter(pdf));
  ASSERT_TRUE(AddPrinter({"office laser", "HP LaserJet 5", "LPT2:"}));  // replaces, keeps its name
  // The third add matched the first printer without regard to case, so two entries remain and the
  // replaced one keeps its place.
  auto list = ListPrinters();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(Same(list[0], {"Office Laser", "HP LaserJet 5", "LPT2:"}));
  EXPECT_TRUE(Same(list[1], pdf));

  EXPECT_FALSE(SetDefaultPrinter("Not Installed"));
  EXPECT_FALSE(DefaultPrinter());
  ASSERT_TRUE(SetDefaultPrinter("OFFICE LASER"));
  auto def = DefaultPrinter();
  ASSERT_TRUE(def);
  EXPECT_TRUE(Same(*def, {"Office Laser", "HP LaserJet 5", "LPT2:"}));
  EXPECT_EQ(Registry::Open().GetString(kWindows, "Device"), "Office Laser,HP LaserJet 5,LPT2:");
}

TEST_F(PrintersTest, RefusedNamesAndStaleDefault) {
  // A comma in the device or driver would shift the fields of the stored default text, which is
  // split at commas.
  for (const PrinterInfo& bad :
       {PrinterInfo{"", "d", "p"}, PrinterInfo{"a,b", "d", "p"}, PrinterInfo{"a\\b", "d", "p"},
        PrinterInfo{"a", "d,x", "p"}, PrinterInfo{"a", "d", "p\r\n"}}) {
    SCOPED_TRACE(bad.device);
    EXPECT_FALSE(AddPrinter(bad));
  }
  EXPECT_TRUE(ListPrinters().empty());

  // A default naming a printer that is no longer installed is no default.
  ASSERT_TRUE(Registry::Update(
      [](Registry& r) { r.SetValue(kWindows, "Device", std::string("Gone,drv,LPT1:")); }));
  EXPECT_FALSE(DefaultPrinter());
  // Installing a printer of that name makes the stored default valid again without another
  // SetDefaultPrinter.
  ASSERT_TRUE(AddPrinter({"Gone", "drv2", "LPT3:"}));
  auto def = DefaultPrinter();
  ASSERT_TRUE(def);
  // Driver and port come from the installed printer, not from the stale text.
  EXPECT_TRUE(Same(*def, {"Gone", "drv2", "LPT3:"}));
}
