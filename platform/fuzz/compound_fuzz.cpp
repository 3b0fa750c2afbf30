// Opens arbitrary bytes as a compound file and reads its "Contents" stream and every element.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/storage.h"

namespace {
using namespace ktw::platform;

void Walk(CompoundStorage& stg, int depth) {
  for (const auto& e : stg.List()) {
    if (e.isStorage) {
      if (depth < 8)
        if (auto sub = stg.OpenStorage(e.name)) Walk(*sub, depth + 1);
    } else if (auto st = stg.OpenStream(e.name, StgAccess::Read)) {
      uint8_t buf[4096];
      size_t done = 0;
      while (st->Read(buf, &done) == STG_OK && done > 0) {
      }
    }
  }
}
}  // namespace

// libgsf leaks a directory entry or two on some damaged files; those are its own, not ours
// (this code allocates nothing through glib).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgsf-1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p = "/tmp/ktw-compound-fuzz-" + std::to_string(getpid());
    static std::string keep = p;
    std::atexit([] { unlink(keep.c_str()); });
    return p;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  IsCompoundFile(path);
  if (auto cf = CompoundFile::Open(path, StgAccess::Read, StgShare::Exclusive)) {
    if (auto st = cf->Root().OpenStream("Contents", StgAccess::Read)) {
      uint8_t head[4];
      size_t done = 0;
      st->Read(head, &done);
    }
    Walk(cf->Root(), 0);
  }
  return 0;
}
