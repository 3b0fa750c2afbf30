// Arbitrary report bytes opened through chooseReport: the first byte chooses a library entry
// (the rest laid out as the report's record chain) or a report compound file (the rest as its
// "Contents" stream). An opened report then has every list enumeration walked, so the field,
// alias, sort, group, relation, parameter, replace and filter readers all meet the bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/storage.h"
#include "runtime/api/exports.h"
#include "runtime/core/runtime_app.h"
#include "scratch_root.h"
#include "testing/libimage.h"

using namespace ktw::rt;

namespace {

void Walk(int32_t h) {
  char a[64], b[64];
  using Fn = int32_t (*)(int32_t, char*, int32_t);
  const std::pair<Fn, Fn> lists[] = {
      {Export_getFirstFieldName, Export_getNextFieldName},
      {Export_getFirstSortField, Export_getNextSortField},
      {Export_getFirstGroupField, Export_getNextGroupField},
      {Export_getFirstReplace, Export_getNextReplace},
  };
  // Every list is finite; the bound only keeps a faulty enumerator from hanging the run.
  for (auto [first, next] : lists)
    for (int i = 0, r = first(h, a, sizeof a); r && i < 10000; ++i) r = next(h, a, sizeof a);
  for (int kind = 1; kind <= 2; ++kind)
    for (int i = 0, r = Export_getFirstFilteredFieldName(h, a, sizeof a, kind); r && i < 10000; ++i)
      r = Export_getNextFilteredFieldName(h, a, sizeof a, kind);
  for (int i = 0, r = Export_getFirstJoinInfo(h, a, sizeof a, b, sizeof b); r && i < 10000; ++i)
    r = Export_getNextJoinInfo(h, a, sizeof a, b, sizeof b);
  for (int i = 0, r = Export_getFirstUserParam(h, a, sizeof a, b, sizeof b); r && i < 10000; ++i)
    r = Export_getNextUserParam(h, a, sizeof a, b, sizeof b);
  char filter[600];
  Export_getFilter(h, filter, sizeof filter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::filesystem::path& dir = ktw::fuzzing::ScratchRoot("open-fuzz");
  static bool started = App().InitInstance();
  (void)started;
  std::vector<uint8_t> body(data + 1, data + size);
  char lib[300] = "", rep[300] = "";
  std::string path;
  if (data[0] & 1) {
    path = (dir / "r.ktw").string();
    const std::vector<uint8_t> file = ktw::platform::BuildCompoundFileBytes({{"Contents", body}});
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    path.copy(rep, sizeof rep - 1);
  } else {
    ktw::testing::LibImage img(data[0] & 2 ? 32 : 128, data[0] & 4 ? 2 : 8);
    auto recs = img.ChainFrom(3, body.empty() ? std::vector<uint8_t>{0} : body);
    img.Chain({1, 2}, ktw::testing::DirectoryBytes({{"R", recs[0]}}));
    path = (dir / "l.rp6").string();
    img.Save(path);
    path.copy(lib, sizeof lib - 1);
    std::string("R").copy(rep, sizeof rep - 1);
  }
  char ds[40] = "";
  int32_t h = Export_chooseReport("fuzz", lib, sizeof lib, rep, sizeof rep, "", "", ds, sizeof ds);
  if (h) {
    Walk(h);
    Export_endReport(h);
  } else {
    char msg[256];
    uint32_t letter = 0;
    // A failed open always explains itself.
    if (!Export_getErrorInfo(0, msg, sizeof msg, &letter)) std::abort();
  }
  return 0;
}
