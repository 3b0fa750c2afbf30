// What a property browser and a property sheet ask of the control, and the About box.
#include <gtest/gtest.h>

#include "control/object/about_box.h"
#include "control/object/dispatch_table.h"
#include "control/object/identifiers.h"
#include "fake_host.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::control {
namespace {

namespace ac = automation;
using ac::Variant;
using testing::ControlFixture;

// A predefined string is its value, " - " and a label, and its cookie is the same number. Because
// each cookie equals the entry's position, passing cookie 2 to OnGetPredefinedValue gives back I2
// 2, the value a property browser would then put.
TEST(KvocxBrowsing, PredefinedStringsCarryTheirLeadingNumber) {
  ControlFixture f;
  struct Case {
    DISPID id;
    size_t count;
    const char* last;
    int32_t last_cookie;
  } cases[] = {
      {dispid::Destination, 14, "13 - HTML", 13},
      {dispid::ExportDestination, 3, "2 - File", 2},
      {dispid::ReportPick, 3, "2 - Pick many", 2},
      {dispid::Include, 4, "3 - Prompt User", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto list = f.ctl->OnGetPredefinedStrings(c.id);
    // The fatal checks matter here: the lines below dereference the list and call back(), which
    // must not happen on a missing or empty one.
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), c.count);
    EXPECT_EQ(list->back().text, c.last);
    EXPECT_EQ(list->back().cookie, c.last_cookie);
    for (size_t i = 0; i < list->size(); ++i) EXPECT_EQ((*list)[i].cookie, static_cast<int32_t>(i));
    // Cookie 2 is used because it is valid for each case; the shortest lists have the entries 0 to
    // 2.
    EXPECT_EQ(f.ctl->OnGetPredefinedValue(c.id, 2), Variant::I2(2));
  }
  auto dest = *f.ctl->OnGetPredefinedStrings(dispid::Destination);
  EXPECT_EQ(dest[10].text, "10 - Excel Chart");
  EXPECT_EQ(dest[12].text, "12 - ActiveX Viewer File");
  // A property without a fixed choice of values answers both calls with nothing, whatever cookie
  // is passed.
  EXPECT_FALSE(f.ctl->OnGetPredefinedStrings(dispid::CopiesToPrinter));
  EXPECT_FALSE(f.ctl->OnGetPredefinedValue(dispid::CopiesToPrinter, 1));
}

TEST(KvocxBrowsing, DisplayStrings) {
  ControlFixture f;
  ASSERT_TRUE(f.Put(dispid::Destination, Variant::I2(13)).ok());
  EXPECT_EQ(f.ctl->OnGetDisplayString(dispid::Destination), "13 - HTML");
  // 14 is one past the last entry, "13 - HTML". The put itself succeeds, so an unlisted value can
  // be stored, and it then has no display string.
  ASSERT_TRUE(f.Put(dispid::Destination, Variant::I2(14)).ok());
  EXPECT_FALSE(f.ctl->OnGetDisplayString(dispid::Destination));
  // Include was not put in this test, so its initial 0 selects the first entry.
  EXPECT_EQ(f.ctl->OnGetDisplayString(dispid::Include), "0 - Saved");
  ASSERT_TRUE(f.Put(dispid::ReportPick, Variant::I2(1)).ok());
  EXPECT_EQ(f.ctl->OnGetDisplayString(dispid::ReportPick), "1 - Pick one");
  ASSERT_TRUE(f.Put(dispid::MasterTable, Variant::Bstr("CUST")).ok());
  EXPECT_EQ(f.ctl->OnGetDisplayString(dispid::MasterTable), "CUST");
  // An empty text and no text are different results: ReportName gives a string that is empty,
  // while Filter gives no string at all.
  EXPECT_EQ(f.ctl->OnGetDisplayString(dispid::ReportName), "");
  EXPECT_FALSE(f.ctl->OnGetDisplayString(dispid::Filter));
}

TEST(KvocxBrowsing, PropertiesMapToTheirPagesAndDefaultsLeavesAFocusRequest) {
  ControlFixture f;
  // The identifiers are raw numbers, so the mapping is checked without the constants in dispid.
  // Several properties share a page: 2, 3 and 21 lead to one, 14 and 52 to another.
  const std::pair<DISPID, const char*> cases[] = {
      {2, "{EA51DD20-9EB0-11CF-BD27-10005AE6AFFA}"},  {3, "{EA51DD20-9EB0-11CF-BD27-10005AE6AFFA}"},
      {21, "{EA51DD20-9EB0-11CF-BD27-10005AE6AFFA}"}, {14, "{5BBA9420-143D-11CF-BD27-10005AE6AFFA}"},
      {52, "{5BBA9420-143D-11CF-BD27-10005AE6AFFA}"}, {15, "{EA51DD21-9EB0-11CF-BD27-10005AE6AFFA}"},
      {16, "{EA51DD21-9EB0-11CF-BD27-10005AE6AFFA}"}, {18, "{5BBA9423-143D-11CF-BD27-10005AE6AFFA}"},
      {20, "{5BBA9423-143D-11CF-BD27-10005AE6AFFA}"}, {19, "{65957940-0D46-11CF-BD27-10005AE6AFFA}"},
      {37, "{96DFA109-9D01-11CF-BD27-10005AE6AFFA}"}, {38, "{96DFA109-9D01-11CF-BD27-10005AE6AFFA}"},
      {51, "{96DFA109-9D01-11CF-BD27-10005AE6AFFA}"}, {41, "{15591180-143D-11CF-BD27-10005AE6AFFA}"},
      {42, "{31043A20-9EBA-11CF-BD27-10005AE6AFFA}"}, {44, "{5BBA9421-143D-11CF-BD27-10005AE6AFFA}"},
      {46, "{15591181-143D-11CF-BD27-10005AE6AFFA}"}, {53, "{AF0F2FE1-A1BE-11CF-BD27-10005AE6AFFA}"},
  };
  for (auto [id, page] : cases) {
    auto g = f.ctl->OnMapPropertyToPage(id);
    ASSERT_TRUE(g) << id;
    EXPECT_EQ(g->ToString(), page) << id;
  }
  EXPECT_FALSE(f.ctl->OnMapPropertyToPage(dispid::Action));
  (void)TakeDefaultsFocusRequest();
  // The mappings of 2, 3 and 21 above also leave focus requests, which is why the pending one is
  // taken and dropped first. The request is reached through a free function, not through the
  // control, so it is shared state that a test must drain.
  for (auto [id, focus] : {std::pair{dispid::ReportDirectory, 1}, std::pair{dispid::DataDirectory, 2},
                           std::pair{dispid::ImageDirectory, 3}}) {
    f.ctl->OnMapPropertyToPage(id);
    EXPECT_EQ(TakeDefaultsFocusRequest(), focus) << id;
    // Taking a request clears it, so the second call reads 0.
    EXPECT_EQ(TakeDefaultsFocusRequest(), 0);
  }
  // Filter belongs to another page, so mapping it must leave no request behind.
  f.ctl->OnMapPropertyToPage(dispid::Filter);
  EXPECT_EQ(TakeDefaultsFocusRequest(), 0);
}

TEST(KvocxBrowsing, PropertyPagesInSheetOrder) {
  const char* want[] = {
      "{96DFA109-9D01-11CF-BD27-10005AE6AFFA}", "{65957940-0D46-11CF-BD27-10005AE6AFFA}",
      "{5BBA9423-143D-11CF-BD27-10005AE6AFFA}", "{5BBA9422-143D-11CF-BD27-10005AE6AFFA}",
      "{5BBA9420-143D-11CF-BD27-10005AE6AFFA}", "{AF0F2FE1-A1BE-11CF-BD27-10005AE6AFFA}",
      "{15591180-143D-11CF-BD27-10005AE6AFFA}", "{15591181-143D-11CF-BD27-10005AE6AFFA}",
      "{31043A20-9EBA-11CF-BD27-10005AE6AFFA}", "{EA51DD21-9EB0-11CF-BD27-10005AE6AFFA}",
      "{EA51DD20-9EB0-11CF-BD27-10005AE6AFFA}", "{5BBA9421-143D-11CF-BD27-10005AE6AFFA}"};
  auto pages = CKvocxCtrl::PropertyPages();
  // The count is fatal because the loop indexes want by the position in pages. Order counts as
  // well as content.
  ASSERT_EQ(pages.size(), std::size(want));
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].ToString(), want[i]) << i;
}

TEST(KvocxDrawing, BorderBitmapAndIdentity) {
  ControlFixture f;
  // The bit 0x00800000 is added and the bit passed in stays set: 0x10000000 becomes 0x10800000.
  EXPECT_EQ(CKvocxCtrl::PreCreateWindowStyle(0x10000000u), 0x10800000u);
  const DrawCommand d = f.ctl->OnDraw(1, 2, 32, 32);
  EXPECT_EQ(d.bitmap, 3);
  EXPECT_EQ(d.cx, 32);
  ac::Guid clsid;
  f.ctl->GetClassId(&clsid);
  EXPECT_EQ(clsid.ToString(), "{96DFA105-9D01-11CF-BD27-10005AE6AFFA}");
  uint32_t misc = 0;
  f.ctl->GetMiscStatus(&misc);
  EXPECT_EQ(misc, 0x20591u);
  // No sheet installed: the verb shows nothing, which S_FALSE tells the host.
  EXPECT_EQ(f.ctl->DoVerb(ac::OLEIVERB_PROPERTIES), ac::S_FALSE);
  void* events = nullptr;
  // The type library names the events interface as the coclass's source, but the control does not
  // hand out a pointer to it.
  EXPECT_EQ(f.ctl->QueryInterface(kIidDKtwocxEvents, &events), ac::E_NOINTERFACE);
}

TEST(KvocxAboutBox, ShowsTheProductTextsAndTheButtonImage) {
  ui::TestHost t;
  // The expected dialog is queued before the call that opens it, as the script has to check it and
  // click OK while AboutBox is still running.
  t.host.ExpectDialog(std::string(kAboutTemplate))
      .Check([](const ui::Dialog& d) {
        const ui::Window* button = d.Child(kAboutBitmapButton);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), "KTABOUT");
        EXPECT_EQ(button->parts, std::vector<std::string>{"KTABOUTU"});
        EXPECT_EQ(d.Child(kAboutProductText)->text(), "VELUMINA Report Control");
        EXPECT_EQ(d.Child(kAboutVersionText)->text(), "Version 1.0");
      })
      .Click(ui::IDOK);
  ControlFixture f;
  EXPECT_TRUE(f.Call(dispid::AboutBox).ok());
  // Without this check a call that returned ok but opened no dialog would pass, since the checks
  // above run only when the dialog appears.
  EXPECT_EQ(t.host.pending(), 0u);
}

}  // namespace
}  // namespace ktw::control
