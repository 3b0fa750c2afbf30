/*
 * Checks the compound-file layer on real files in temporary directories. Most tests have
 * MakeSample build and commit one sample, reopen it in some access and share mode, and compare
 * what comes back with Pattern called again with the same length and seed. PutStream and
 * ReadStream carry the data and check the status of each step. Open files hold share locks, so a
 * test must let one handle go, by scope or reset, before it opens the same path in a conflicting
 * mode.
 */
#include "platform/storage.h"

#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace ktw::platform {
namespace {
namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7i + i/256, modulo 256: Pattern(5, 3) is 3, 10, 17, 24, 31. Without the last
// term the bytes would repeat every 256, and swapped or repeated blocks of a long stream would go
// unnoticed; with seed 2, byte 0 is 2 but byte 256 is 3.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// Takes the file byte for byte, zeros included, so two results can be compared as whole-file
// snapshots. A file that cannot be opened gives an empty string.
std::string FileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next call opens it. An existing file is replaced.
void WriteText(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole stream with a single Read of Size() bytes. The stream handle is released on
// return, which matters because a stream that is still open cannot be opened a second time. A
// failed open also returns empty bytes, so only the recorded status tells it from an empty stream.
Bytes ReadStream(CompoundStorage& stg, std::string_view name) {
  StgStatus s = 1;
  auto st = stg.OpenStream(name, StgAccess::Read, &s);
  EXPECT_EQ(s, STG_OK) << name;
  if (!st) return {};
  Bytes out(st->Size());
  size_t done = 0;
  EXPECT_EQ(st->Read(out, &done), STG_OK);
  EXPECT_EQ(done, out.size());
  return out;
}

// Creates the stream, or replaces one of the same name, and writes all the data at once. It
// returns void because the ASSERT macros need that; a failed one leaves this helper only, and the
// calling test goes on.
void PutStream(CompoundStorage& stg, std::string_view name, const Bytes& data) {
  StgStatus s = 1;
  auto st = stg.CreateStream(name, &s);
  ASSERT_EQ(s, STG_OK) << name;
  ASSERT_TRUE(st);
  size_t done = 0;
  ASSERT_EQ(st->Write(data, &done), STG_OK);
  ASSERT_EQ(done, data.size());
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ktw-storage-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The error_code overload reports a failed removal here instead of throwing; the result is
    // ignored, so cleanup cannot fail a test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Only builds the name and creates nothing, so it also serves for paths that must not exist,
  // such as "nodir/x.ktw".
  fs::path Path(std::string_view name) const { return dir_ / std::string(name); }

  // A file with a small stream, a stream past the mini-stream cutoff, an empty stream and a
  // nested storage with a class id: every shape the layer must carry through a commit.
  fs::path MakeSample(std::string_view name) {
    fs::path p = Path(name);
    StgStatus s = 1;
    auto f = CompoundFile::Create(p, true, StgShare::Exclusive, &s);
    EXPECT_EQ(s, STG_OK);
    // The format's cutoff is 4096 bytes: the 300 bytes here and the 5 of Inner lie below it, the
    // 9000 of Big above.
    PutStream(f->Root(), "Contents", Pattern(300, 1));
    PutStream(f->Root(), "Big", Pattern(9000, 2));
    PutStream(f->Root(), "Empty", {});
    auto sub = f->Root().CreateStorage("Sub", &s);
    EXPECT_EQ(s, STG_OK);
    PutStream(*sub, "Inner", Pattern(5, 3));
    std::array<uint8_t, 16> id{};
    // Bytes A0 to AF are all different, so a class id stored in the wrong order shows.
    for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(sub->SetClassId(id), STG_OK);
    // Without the commit the elements would never reach the file. The handles close on return, so
    // the caller may open the path as Exclusive.
    EXPECT_EQ(f->Commit(), STG_OK);
    return p;
  }

  fs::path dir_;
};

TEST_F(StorageTest, CommittedTreeReadsBack) {
  fs::path p = MakeSample("a.ktw");
  EXPECT_TRUE(IsCompoundFile(p));
  StgStatus s = 1;
  auto f = CompoundFile::Open(p, StgAccess::Read, StgShare::Exclusive, &s);
  ASSERT_EQ(s, STG_OK);
  // Keyed by name, so the comparison does not depend on the order List gives. Inner must be
  // absent: List covers the direct children only, and a storage reports size 0.
  std::map<std::string, std::pair<bool, uint64_t>> seen;
  for (const auto& e : f->Root().List()) seen[e.name] = {e.isStorage, e.size};
  std::map<std::string, std::pair<bool, uint64_t>> want = {{"Contents", {false, 300}},
                                                           {"Big", {false, 9000}},
                                                           {"Empty", {false, 0}},
                                                           {"Sub", {true, 0}}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(ReadStream(f->Root(), "Contents"), Pattern(300, 1));
  EXPECT_EQ(ReadStream(f->Root(), "Big"), Pattern(9000, 2));
  EXPECT_EQ(ReadStream(f->Root(), "Empty"), Bytes{});
  auto sub = f->Root().OpenStorage("sub", &s);  // names match without regard to case
  ASSERT_EQ(s, STG_OK);
  EXPECT_EQ(ReadStream(*sub, "INNER"), Pattern(5, 3));
  EXPECT_EQ(sub->ClassId()[0], 0xA0);
  EXPECT_EQ(sub->ClassId()[15], 0xAF);
}

// An independent reader (python3-olefile under Debian's own interpreter) must see the same
// streams and bytes as we wrote.
TEST_F(StorageTest, IndependentReaderSeesSameStreams) {
  const char* py = "/usr/bin/python3";
  // The interpreter is tested first, then the module import; if either is lacking the test is
  // skipped, not failed.
  if (access(py, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
    GTEST_SKIP() << "/usr/bin/python3 with python3-olefile is not installed";
  fs::path p = MakeSample("b.ktw");
  fs::path script = Path("dump.py");
  // Prints one line per element in sorted path order: S with the content in hex for a stream, D
  // with the class id for a storage.
  WriteText(script,
            "import olefile, sys\n"
            "ole = olefile.OleFileIO(sys.argv[1])\n"
            "for e in sorted(ole.listdir(streams=True, storages=True)):\n"
            "    name = '/'.join(e)\n"
            "    if ole.get_type(e) == olefile.STGTY_STREAM:\n"
            "        print('S', name, ole.openstream(e).read().hex())\n"
            "    else:\n"
            "        print('D', name, ole.getclsid(e).replace('-', '').lower())\n");
  fs::path out = Path("dump.txt");
  // Error output goes into the same file, so a Python traceback appears in the message if the
  // command fails.
  std::string cmd =
      std::string(py) + " " + script.string() + " " + p.string() + " > " + out.string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << FileText(out);

  auto hex = [](const Bytes& b) {
    std::string s;
    // Room for two hex digits and the terminating NUL.
    char buf[3];
    for (uint8_t c : b) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      s += buf;
    }
    return s;
  };
  // olefile prints class ids in the registry's text form, whose first three groups are the
  // little-endian fields of the 16 stored bytes.
  std::string want = "S Big " + hex(Pattern(9000, 2)) + "\n" + "S Contents " +
                     hex(Pattern(300, 1)) + "\n" + "S Empty \n" +
                     "D Sub a3a2a1a0a5a4a7a6a8a9aaabacadaeaf\n" + "S Sub/Inner " +
                     hex(Pattern(5, 3)) + "\n";
  // Whole-text equality also catches an element too many. The line for Empty ends in a space
  // because print puts its separator before the empty hex text.
  EXPECT_EQ(FileText(out), want);
}

TEST_F(StorageTest, ReplacingContentsKeepsEveryOtherElement) {
  fs::path p = MakeSample("c.ktw");
  {
    StgStatus s = 1;
    auto f = CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::Exclusive, &s);
    ASSERT_EQ(s, STG_OK);
    // 40 bytes take the place of 300, so any tail left from the old content would show as a wrong
    // length.
    PutStream(f->Root(), "Contents", Pattern(40, 9));
    ASSERT_EQ(f->Commit(), STG_OK);
  }
  // The writer's scope has ended by now; its Exclusive lock would otherwise refuse this open.
  auto f = CompoundFile::Open(p, StgAccess::Read, StgShare::Exclusive);
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadStream(f->Root(), "Contents"), Pattern(40, 9));
  EXPECT_EQ(ReadStream(f->Root(), "Big"), Pattern(9000, 2));
  EXPECT_EQ(ReadStream(f->Root(), "Empty"), Bytes{});
  auto sub = f->Root().OpenStorage("Sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(ReadStream(*sub, "Inner"), Pattern(5, 3));
  EXPECT_EQ(sub->ClassId()[0], 0xA0);
}

TEST_F(StorageTest, ChangesReachDiskOnlyByCommit) {
  fs::path p = MakeSample("d.ktw");
  // A snapshot of the whole file, compared after each step that must not write.
  const std::string before = FileText(p);
  {
    auto f = CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::Exclusive);
    ASSERT_TRUE(f);
    PutStream(f->Root(), "Contents", Pattern(10, 5));
    ASSERT_EQ(f->Root().DestroyElement("Big"), STG_OK);
    EXPECT_EQ(FileText(p), before);  // transacted: nothing written yet
  }                                  // closed without Commit
  EXPECT_EQ(FileText(p), before);

  auto f = CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::Exclusive);
  ASSERT_TRUE(f);
  auto big = f->Root().OpenStream("Big", StgAccess::Read);
  ASSERT_TRUE(big);
  // This replacement is never committed, so after Revert the stream must again hold the 300 bytes
  // of the sample.
  PutStream(f->Root(), "Contents", Pattern(10, 5));
  ASSERT_EQ(f->Revert(), STG_OK);
  EXPECT_EQ(ReadStream(f->Root(), "Contents"), Pattern(300, 1));
  uint8_t b[4];
  // Starts at 9 so the check below proves that a failed Read sets the count to zero.
  size_t done = 9;
  EXPECT_EQ(big->Read(b, &done), STG_E_REVERTED);  // opened before the revert
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(f->Commit(), STG_OK);  // nothing changed: the file stays as it was
  EXPECT_EQ(FileText(p), before);
}

TEST_F(StorageTest, OpenAndCreateFailuresGiveStorageStatus) {
  fs::path sample = MakeSample("e.ktw");
  WriteText(Path("plain.ktw"), "this is a plain text file, not a report\r\n");
  std::string junk(1024, '\0');
  // The eight signature bytes overwrite eight zeros, so the length stays 1024. The file passes the
  // signature test and has to be refused for its contents.
  junk.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  WriteText(Path("junk.ktw"), junk);
  // A copy, so that the sample itself stays writable for the Create check further down.
  fs::copy_file(sample, Path("ro.ktw"));
  chmod(Path("ro.ktw").c_str(), 0444);

  struct Case {
    const char* what;
    fs::path path;
    StgAccess access;
    StgStatus want;
  };
  const Case cases[] = {
      {"missing file", Path("none.ktw"), StgAccess::Read, STG_E_FILENOTFOUND},
      {"missing directory", Path("nodir/x.ktw"), StgAccess::Read, STG_E_PATHNOTFOUND},
      {"plain text", Path("plain.ktw"), StgAccess::Read, STG_E_NOTFILEBASEDSTORAGE},
      {"signature, no structure", Path("junk.ktw"), StgAccess::Read, STG_E_DOCFILECORRUPT},
      {"read-only file for writing", Path("ro.ktw"), StgAccess::ReadWrite, STG_E_ACCESSDENIED},
      {"empty path", fs::path(), StgAccess::Read, STG_E_INVALIDNAME},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, so a status left from the previous one cannot pass for this one.
    StgStatus s = 0;
    EXPECT_EQ(CompoundFile::Open(c.path, c.access, StgShare::Exclusive, &s), nullptr) << c.what;
    EXPECT_EQ(s, c.want) << c.what;
  }
  // The read-only file still opens for reading.
  EXPECT_NE(CompoundFile::Open(Path("ro.ktw"), StgAccess::Read, StgShare::Exclusive), nullptr);

  StgStatus s = 0;
  // The second argument permits overwriting: false refuses a file that exists. The two calls after
  // it pass true and still fail, for a missing directory and for a read-only file.
  EXPECT_EQ(CompoundFile::Create(sample, false, StgShare::Exclusive, &s), nullptr);
  EXPECT_EQ(s, STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(CompoundFile::Create(Path("nodir/x.ktw"), true, StgShare::Exclusive, &s), nullptr);
  EXPECT_EQ(s, STG_E_PATHNOTFOUND);
  EXPECT_EQ(CompoundFile::Create(Path("ro.ktw"), true, StgShare::Exclusive, &s), nullptr);
  EXPECT_EQ(s, STG_E_ACCESSDENIED);
}

TEST_F(StorageTest, ElementAndAccessFailures) {
  fs::path p = MakeSample("f.ktw");
  auto ro = CompoundFile::Open(p, StgAccess::Read, StgShare::DenyWrite);
  ASSERT_TRUE(ro);
  StgStatus s = 0;
  EXPECT_EQ(ro->Root().OpenStream("Contents", StgAccess::ReadWrite, &s), nullptr);
  EXPECT_EQ(s, STG_E_ACCESSDENIED);
  EXPECT_EQ(ro->Root().CreateStream("New", &s), nullptr);
  EXPECT_EQ(s, STG_E_ACCESSDENIED);
  EXPECT_EQ(ro->Root().DestroyElement("Big"), STG_E_ACCESSDENIED);
  EXPECT_EQ(ro->Commit(), STG_E_ACCESSDENIED);
  EXPECT_EQ(ro->Root().OpenStream("Missing", StgAccess::Read, &s), nullptr);
  EXPECT_EQ(s, STG_E_FILENOTFOUND);
  EXPECT_EQ(ro->Root().OpenStream("Sub", StgAccess::Read, &s), nullptr);  // a storage
  EXPECT_EQ(s, STG_E_FILENOTFOUND);
  EXPECT_EQ(ro->Root().OpenStorage("Contents", &s), nullptr);  // a stream
  EXPECT_EQ(s, STG_E_FILENOTFOUND);

  // While this handle lives, a second open of the same stream is denied, even for reading and
  // under a name in other case. Releasing it makes the stream available again.
  auto once = ro->Root().OpenStream("Contents", StgAccess::Read, &s);
  ASSERT_TRUE(once);
  EXPECT_EQ(ro->Root().OpenStream("CONTENTS", StgAccess::Read, &s), nullptr);
  EXPECT_EQ(s, STG_E_ACCESSDENIED);
  uint8_t byte = 0;
  EXPECT_EQ(once->Write(std::span<const uint8_t>(&byte, 1)), STG_E_ACCESSDENIED);
  once.reset();
  EXPECT_NE(ro->Root().OpenStream("Contents", StgAccess::Read), nullptr);

  // The reader has to close first, since the next open asks for Exclusive.
  ro.reset();
  auto rw = CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::Exclusive);
  ASSERT_TRUE(rw);
  // The last name has 32 characters, one more than the limit; the 31 characters tried after the
  // loop are accepted. The format's name field holds 32 UTF-16 units, one of them the terminator.
  for (const char* bad : {"", "a/b", "a\\b", "a:b", "a!b", "12345678901234567890123456789012"}) {
    EXPECT_EQ(rw->Root().CreateStream(bad, &s), nullptr) << bad;
    EXPECT_EQ(s, STG_E_INVALIDNAME) << bad;
  }
  EXPECT_NE(rw->Root().CreateStream("1234567890123456789012345678901", &s), nullptr);
}

TEST_F(StorageTest, LocksFollowShareModeAndSurviveCommit) {
  fs::path p = MakeSample("g.ktw");
  StgStatus s = 0;
  {
    auto a = CompoundFile::Open(p, StgAccess::Read, StgShare::DenyWrite, &s);
    ASSERT_TRUE(a);
    // DenyWrite readers can share the file. This second one closes at the end of the statement, so
    // the refusals below come from a alone.
    EXPECT_NE(CompoundFile::Open(p, StgAccess::Read, StgShare::DenyWrite), nullptr);
    EXPECT_EQ(CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::Exclusive, &s), nullptr);
    EXPECT_EQ(s, STG_E_SHAREVIOLATION);
    // Permission to overwrite does not get past another handle's lock.
    EXPECT_EQ(CompoundFile::Create(p, true, StgShare::Exclusive, &s), nullptr);
    EXPECT_EQ(s, STG_E_SHAREVIOLATION);
  }
  auto w = CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::Exclusive, &s);
  ASSERT_TRUE(w);
  PutStream(w->Root(), "Contents", Pattern(3, 3));
  ASSERT_EQ(w->Commit(), STG_OK);  // the file is a new one now; the lock moved with it
  EXPECT_EQ(CompoundFile::Open(p, StgAccess::Read, StgShare::DenyWrite, &s), nullptr);
  EXPECT_EQ(s, STG_E_SHAREVIOLATION);
  // The lock ends with the handle, and readers are admitted again.
  w.reset();
  EXPECT_NE(CompoundFile::Open(p, StgAccess::Read, StgShare::DenyWrite), nullptr);

  // The share modes are the platform's own: they hold against files opened through it too.
  FileError err = FileError::None;
  {
    auto other =
        File::Open(p, FileAccess::Read, FileShare::DenyWrite, FileCreate::OpenExisting, &err);
    ASSERT_TRUE(other);
    EXPECT_NE(CompoundFile::Open(p, StgAccess::Read, StgShare::DenyWrite), nullptr);
    // Refused although it would let others read: it wants to write, which the other handle denies.
    EXPECT_EQ(CompoundFile::Open(p, StgAccess::ReadWrite, StgShare::DenyWrite, &s), nullptr);
    EXPECT_EQ(s, STG_E_SHAREVIOLATION);
  }
  // The reverse direction: a lock taken by the storage layer stops a plain File::Open, even one
  // that denies nothing.
  auto mine = CompoundFile::Open(p, StgAccess::Read, StgShare::Exclusive);
  ASSERT_TRUE(mine);
  EXPECT_FALSE(
      File::Open(p, FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting, &err));
  EXPECT_EQ(err, FileError::SharingViolation);
}

TEST_F(StorageTest, StreamSeekWriteAndResize) {
  auto f = CompoundFile::Create(Path("h.ktw"), true, StgShare::Exclusive);
  ASSERT_TRUE(f);
  auto st = f->Root().CreateStream("S");
  ASSERT_TRUE(st);
  const Bytes abc = {'a', 'b', 'c'};
  uint64_t pos = 0;
  ASSERT_EQ(st->Seek(5, CompoundStream::Origin::Begin, &pos), STG_OK);
  EXPECT_EQ(pos, 5u);
  ASSERT_EQ(st->Write(abc), STG_OK);  // past the end: the gap reads as zeros
  EXPECT_EQ(st->Size(), 8u);
  ASSERT_EQ(st->Seek(-2, CompoundStream::Origin::End, &pos), STG_OK);
  EXPECT_EQ(pos, 6u);
  // The position is 6, so going back 7 would reach -1, before the start.
  EXPECT_EQ(st->Seek(-7, CompoundStream::Origin::Current), STG_E_INVALIDFUNCTION);
  // Cuts the 8 bytes to 7 and so drops the 'c'. The read below asks for 20 bytes and gets five
  // zeros, 'a' and 'b'.
  ASSERT_EQ(st->SetSize(7), STG_OK);
  ASSERT_EQ(st->Seek(0, CompoundStream::Origin::Begin), STG_OK);
  Bytes all(20);
  size_t done = 0;
  ASSERT_EQ(st->Read(all, &done), STG_OK);
  all.resize(done);
  EXPECT_EQ(all, (Bytes{0, 0, 0, 0, 0, 'a', 'b'}));
  // Reading at the end is a success with a count of zero, not an error.
  ASSERT_EQ(st->Read(all, &done), STG_OK);
  EXPECT_EQ(done, 0u);  // at the end
}

TEST(StorageFile, IsCompoundFileTellsFilesApart) {
  // This test does not use the fixture, so it makes and removes its own directory.
  char tmpl[] = "/tmp/ktw-iscf-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  auto bytes = BuildCompoundFileBytes({{"Contents", {1, 2, 3}}});
  std::ofstream(dir / "real.kvw", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  WriteText(dir / "text.ktw", "[Report]\r\nName=x\r\n");
  // The explicit length 8 makes the file the bare signature, which is not enough to count as a
  // compound file.
  WriteText(dir / "short.ktw", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_TRUE(IsCompoundFile(dir / "real.kvw"));
  EXPECT_FALSE(IsCompoundFile(dir / "text.ktw"));
  EXPECT_FALSE(IsCompoundFile(dir / "short.ktw"));
  EXPECT_FALSE(IsCompoundFile(dir / "missing.ktw"));
  // A directory and an empty path give a plain false, like a missing file.
  EXPECT_FALSE(IsCompoundFile(dir));
  EXPECT_FALSE(IsCompoundFile(fs::path()));
  auto f = CompoundFile::Open(dir / "real.kvw", StgAccess::Read, StgShare::Exclusive);
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadStream(f->Root(), "Contents"), (Bytes{1, 2, 3}));
  // The file is still open through f; Linux allows its removal all the same.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ktw::platform
