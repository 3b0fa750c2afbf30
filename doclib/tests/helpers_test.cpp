// Heap, text and sort helpers, the document set and the document's services.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "doclib/KvText.h"
#include "platform/printers.h"
#include "platform/roots.h"
#include "test_util.h"
#include "testing/libimage.h"

using namespace doctest;

// Bytes are filled with 0xEE before each resize, so kept bytes, zeroed growth and leftovers from
// an earlier size can be told apart.
TEST(Heap, BlocksAreZeroedAndGrowthIsZeroFilled) {
  auto* p = static_cast<uint8_t*>(CKvDoc::MemAlloc(0x42, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::all_of(p, p + 100, [](uint8_t b) { return b == 0; }));
  std::memset(p, 0xEE, 100);
  p = static_cast<uint8_t*>(CKvDoc::MemReAlloc(p, 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::all_of(p, p + 100, [](uint8_t b) { return b == 0xEE; }));
  EXPECT_TRUE(std::all_of(p + 100, p + 5000, [](uint8_t b) { return b == 0; }));
  // Bytes 10 to 19 held 0xEE before this shrink, so finding them zero after the regrowth shows
  // that the block's recorded size follows the shrink.
  p = static_cast<uint8_t*>(CKvDoc::MemReAlloc(p, 10));
  ASSERT_NE(p, nullptr);
  p = static_cast<uint8_t*>(CKvDoc::MemReAlloc(p, 20));  // regrowth is zeroed again
  EXPECT_TRUE(std::all_of(p + 10, p + 20, [](uint8_t b) { return b == 0; }));
  // Sizes this close to the top of size_t cannot be met, and adding a block header to them would
  // wrap round to a small number. Both calls must answer null instead.
  EXPECT_EQ(CKvDoc::MemAlloc(0, SIZE_MAX), nullptr);
  // The result is not assigned to p: a failed resize leaves the old block with the caller, who
  // still has to free it.
  EXPECT_EQ(CKvDoc::MemReAlloc(p, SIZE_MAX - 4), nullptr);
  CKvDoc::MemFree(p);  // still valid after the failed resize
  CKvDoc::MemFree(nullptr);
}

TEST(Text, StripTrailingChar) {
  struct Case {
    const char* in;
    char c;
    const char* out;
  } cases[] = {{"abc   ", ' ', "abc"},
               {"    ", ' ', ""},
               {"", ' ', ""},
               {"a b", ' ', "a b"},
               {"C:\\x\\\\", '\\', "C:\\x"}};
  // The text is edited in place, so each literal is first copied to a writable buffer. The return
  // value is the new length: the last case loses both trailing backslashes and gives 4.
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_EQ(StripTrailingChar(buf, c.c), static_cast<int>(std::strlen(c.out))) << c.in;
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(Text, FileNamePartAndExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\DATA\\CUST.DBF", "CUST.DBF", ".DBF"},
      {"C:CUST.DBF", "CUST.DBF", ".DBF"},
      {"CUST", "CUST", ""},
      {"C:\\my.dir\\CUST", "CUST", ""},
      {"/home/u/lib.rp6", "lib.rp6", ".rp6"},
      {"a.b.c", "a.b.c", ".c"},
      {"dir\\", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GetFileNamePart(c.path), c.name) << c.path;
    // The result points into the path itself, at the last dot of the name part or at the
    // terminator when there is none. It is not null, and a dot in a folder name such as my.dir
    // does not count.
    const char* ext = FindExtension(c.path);
    EXPECT_STREQ(ext, c.ext) << c.path;
    EXPECT_TRUE(ext >= c.path && ext <= c.path + std::strlen(c.path));
  }
}

TEST(Text, MoveBytesHandlesOverlap) {
  char buf[] = "abcdefgh";
  // The destination comes first. A plain ascending copy would reread bytes it had just written and
  // give "abababah", so an upward overlap must be copied from the end.
  MoveBytes(buf + 2, buf, 5);
  EXPECT_STREQ(buf, "ababcdeh");
  MoveBytes(buf, buf + 3, 4);
  EXPECT_STREQ(buf, "bcdecdeh");
  MoveBytes(buf, buf, 8);
  EXPECT_STREQ(buf, "bcdecdeh");
}

namespace {
int ByFirstChar(const char* a, const char* b) { return a[0] - b[0]; }
// Answers "less" even for equal texts. A sort that swaps just on a positive result then moves
// nothing.
int NeverGreater(const char*, const char*) { return -1; }
}  // namespace

TEST(Text, SortTextsIsTheHalvingShellSort) {
  // Equal keys are not kept in order: gap 2 swaps "b1" past "a1" and "a2".
  std::vector<std::string> s = {"b1", "a1", "a2", "b2"};
  // The sort moves these pointers, not the characters, so the strings in s must outlive p.
  std::vector<char*> p;
  for (auto& x : s) p.push_back(x.data());
  // Gap 2 compares b1 with a2 and swaps them, then leaves a1 and b2 alone. Gap 1 finds a2 and a1
  // equal and keeps that order.
  SortTexts(p.data(), 4, ByFirstChar);
  EXPECT_EQ(std::vector<std::string>(p.begin(), p.end()),
            (std::vector<std::string>{"a2", "a1", "b1", "b2"}));

  std::vector<char*> q = p;
  SortTexts(q.data(), 4, NeverGreater);
  EXPECT_EQ(q, p);
  SortTexts(q.data(), 1, ByFirstChar);
  // With a count of 0 the array pointer may be null, so it must not be read before the count is
  // checked.
  SortTexts(nullptr, 0, ByFirstChar);

  // The fixed seed gives the same 257 texts on each run. They are compared as text, so "10" comes
  // before "9".
  std::mt19937 rng(7);
  std::vector<std::string> many(257);
  for (auto& x : many) x = std::to_string(rng() % 100000);
  std::vector<char*> mp;
  for (auto& x : many) mp.push_back(x.data());
  SortTexts(mp.data(), static_cast<int>(mp.size()),
            [](const char* a, const char* b) { return std::strcmp(a, b); });
  EXPECT_TRUE(std::is_sorted(mp.begin(), mp.end(),
                             [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }));
}

namespace {
// The count includes the "." and ".." entries and the descriptor opendir itself uses, so it means
// something just as a difference between two calls.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}
}  // namespace

TEST(DocSet, CreatesCompanionsAndDestroysEverything) {
  TempDir dir;
  ktw::testing::LibImage(512).Save(dir / "a.rp6");
  // Taken before the set exists, so any descriptor the set or its library leaves open shows up
  // after the destroy.
  int before = OpenDescriptors();
  CKvDoc* doc = ktw::doclib::CreateDocSet(true);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->m_composite, nullptr);
  ASSERT_NE(doc->m_repIO, nullptr);
  EXPECT_EQ(doc->m_composite->m_doc, doc);
  EXPECT_EQ(doc->m_repIO->m_doc, doc);
  ASSERT_NE(doc->m_workBuffer, nullptr);
  EXPECT_TRUE(std::all_of(doc->m_workBuffer, doc->m_workBuffer + CKvDoc::kWorkBufferSize,
                          [](uint8_t b) { return b == 0; }));
#if defined(KTW_DOCLIB_SQL)
  EXPECT_EQ(doc->m_composite->m_dataSource, nullptr);
#endif
  // An open library and a named temporary file are gone after the set is destroyed.
  ASSERT_NE(doc->OpenLibrary((dir / "a.rp6").c_str(), ktw::platform::FileShare::DenyWrite,
                             ktw::platform::FileAccess::Read, nullptr),
            nullptr);
  // The temporary stream closes at the end of this statement, so it does not disturb the
  // descriptor count.
  std::ofstream(dir / "tmp.ktw") << "x";
  doc->m_tempFileName = dir / "tmp.ktw";
  EXPECT_EQ(ktw::doclib::DestroyDocSet(doc), 0);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp.ktw"));

  // Without the work buffer there is no place for the title, so both title calls return null.
  CKvDoc* conv = ktw::doclib::CreateDocSet(false);
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(conv->m_workBuffer, nullptr);
  EXPECT_EQ(conv->WorkTitle(), nullptr);
  EXPECT_EQ(conv->GetDocFileTitle("C:\\a\\b.ktw"), nullptr);
  ktw::doclib::DestroyDocSet(conv);
  EXPECT_EQ(ktw::doclib::DestroyDocSet(nullptr), 0);
}

TEST(DocSet, TitleIsTheFileNamePartCutToTheField) {
  CKvDoc* doc = ktw::doclib::CreateDocSet(true);
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->GetDocFileTitle("C:\\REPORTS\\Sales.ktw"), "Sales.ktw");
  // The title is returned in the document's own field, so a later call overwrites what an earlier
  // one returned.
  EXPECT_EQ(doc->GetDocFileTitle("C:\\REPORTS\\Sales.ktw"), doc->WorkTitle());
  EXPECT_EQ(doc->GetDocFileTitle(""), nullptr);
  EXPECT_EQ(doc->GetDocFileTitle(nullptr), nullptr);
  std::string longName(400, 'n');
  EXPECT_EQ(std::strlen(doc->GetDocFileTitle(longName.c_str())), 259u);
  // The fields do not overlap.
  std::strcpy(doc->WorkLibraryPath(), std::string(260, 'L').c_str());
  // Each copy writes 260 letters and a terminator. The library path keeping its length and the
  // title keeping its first n show that neither copy ran into another field.
  std::strcpy(doc->WorkReportPath(), std::string(260, 'R').c_str());
  EXPECT_EQ(std::strlen(doc->WorkLibraryPath()), 260u);
  EXPECT_EQ(doc->WorkTitle()[0], 'n');
  ktw::doclib::DestroyDocSet(doc);
}

TEST(DocSet, DefaultPrinterNamesAreCopiedAndCut) {
  TempDir root;
  std::string oldRoot = getenv("KTW_ROOT") ? getenv("KTW_ROOT") : "";
  // The root points at an empty folder for this test, so no default printer exists until one is
  // added below.
  setenv("KTW_ROOT", root.path.c_str(), 1);
  ktw::platform::EnsureRoots();
  CKvDoc doc;
  std::strcpy(doc.m_printerDevice, "old");
  // With 0 the names stay untouched, while 1 without a default printer clears them. Both return 0,
  // so the result alone does not tell the two apart.
  EXPECT_EQ(doc.LoadDefaultPrinter(0), 0);
  EXPECT_STREQ(doc.m_printerDevice, "old");
  EXPECT_EQ(doc.LoadDefaultPrinter(1), 0);
  EXPECT_STREQ(doc.m_printerDevice, "");

  std::string longDriver(120, 'd');
  ASSERT_TRUE(ktw::platform::AddPrinter({"Office Laser", longDriver, "LPT1:"}));
  ASSERT_TRUE(ktw::platform::SetDefaultPrinter("Office Laser"));
  EXPECT_EQ(doc.LoadDefaultPrinter(1), 1);
  EXPECT_STREQ(doc.m_printerDevice, "Office Laser");
  EXPECT_STREQ(doc.m_printerPort, "LPT1:");
  // The 120-character driver name is cut to 80, without making the load fail.
  EXPECT_EQ(std::string(doc.m_printerDriver), longDriver.substr(0, 80));
  setenv("KTW_ROOT", oldRoot.c_str(), 1);
}
