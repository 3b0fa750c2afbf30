// Small helpers shared by the document library's tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doclib/KvDoc.h"
#include "doclib/KvDocSet.h"
#include "platform/bytes.h"

namespace doctest {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "ktw-doclib-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Header fields of a file image; a field past the end reads as a value no header holds.
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t off) {
  return ktw::platform::ReadU32LE(b, off).value_or(0xDEADBEEF);
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t off) {
  return ktw::platform::ReadU16LE(b, off).value_or(0xDEAD);
}

// A document set for one test, destroyed at the end.
struct DocFixture : ::testing::Test {
  CKvDoc* doc = ktw::doclib::CreateDocSet(true);
  TempDir dir;
  ~DocFixture() override { ktw::doclib::DestroyDocSet(doc); }

  KvLibrary* Open(const std::string& path,
                  ktw::platform::FileAccess access = ktw::platform::FileAccess::Read) {
    uint16_t type = 0xFFFF;
    return doc->OpenLibrary(path.c_str(), ktw::platform::FileShare::DenyNone, access, &type);
  }
  // The whole chain of a report's records from its first record, parsed by the framing (u16
  // type, u16 length, data) up to the end record; at most `limit` records.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> ReadReport(KvLibrary* lib, uint32_t first,
                                                                    int limit = 1000) {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
    doc->SeekRecordChain(lib, first);
    for (int i = 0; i < limit; ++i) {
      uint8_t head[4];
      if (doc->ReadRecordChain(lib, 4, head)) break;
      uint16_t type = *ktw::platform::ReadU16LE(head, 0);
      std::vector<uint8_t> data(*ktw::platform::ReadU16LE(head, 2));
      if (doc->ReadRecordChain(lib, static_cast<uint32_t>(data.size()), data.data())) break;
      out.emplace_back(type, std::move(data));
      if (type == 2) break;
    }
    return out;
  }
};

}  // namespace doctest
