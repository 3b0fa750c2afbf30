// Opens arbitrary bytes as a report library, lists its directory with each entry's header and
// description, reads every report chain it can reach as framed records, then adds a report to
// it. Must end without a crash or hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "doclib/KvDoc.h"
#include "doclib/KvDocSet.h"
#include "platform/bytes.h"

namespace plat = ktw::platform;

namespace {

// One scratch file per process, removed at exit. It has an extension of its own: a bare name
// would be opened with the default extension appended, which names a file that is not there.
struct Scratch {
  std::string path = "/tmp/ktw-libfuzz-XXXXXX.lib";
  Scratch() {
    int fd = mkstemps(path.data(), 4);
    if (fd >= 0) close(fd);
  }
  ~Scratch() { unlink(path.c_str()); }
};

std::string ScratchFile() {
  static Scratch scratch;
  return scratch.path;
}

void ReadReport(CKvDoc* doc, KvLibrary* lib, uint32_t first) {
  doc->SeekRecordChain(lib, first);
  std::vector<uint8_t> data(0xFFFF);
  uint32_t total = 0;
  for (int i = 0; i < 2000 && total < (1u << 18); ++i) {
    uint8_t head[4];
    if (doc->ReadRecordChain(lib, 4, head)) return;
    uint16_t type = *ktw::platform::ReadU16LE(head, 0);
    uint16_t len = *ktw::platform::ReadU16LE(head, 2);
    if (doc->ReadRecordChain(lib, len, data.data())) return;
    total += 4u + len;
    if ((type & 0x7FFF) == 2) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = ScratchFile();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  CKvDoc* doc = ktw::doclib::CreateDocSet(false);
  if (!doc) return 0;
  uint16_t type = 0;
  if (KvLibrary* lib = doc->OpenLibrary(path.c_str(), plat::FileShare::DenyNone,
                                        plat::FileAccess::ReadWrite, &type)) {
    KvReportListEntry* list = doc->ListReports(lib);
    // The report picker's reading of every entry's header and description.
    doc->m_curLibrary = lib;
    doc->m_repIO->FillReportListInfo(list);
    int n = 0;
    for (auto* e = list; e && n < 50; e = e->next, ++n) ReadReport(doc, lib, e->firstRecord);
    if (list) {
      if (KvDirEntry* found = doc->FindReport(lib, list->name)) CKvDoc::MemFree(found);
    }
    CKvDoc::FreeReportList(list);
    // The writer on whatever the file holds.
    uint32_t first = doc->StartRecordChain(lib);
    if (first) {
      static const uint8_t report[] = {1, 0, 2, 0, 7, 1, 2, 0, 0, 0};
      if (doc->WriteRecordChain(lib, sizeof report, report, 0, 0) == 0) {
        KvDirEntry node;
        node.firstRecord = first;
        std::snprintf(node.name, sizeof node.name, "fuzz");
        doc->AddReportEntry(lib, &node);
      }
    }
    doc->GetLibraryErrorText();
    doc->CloseLibrary(lib);
  }
  ktw::doclib::DestroyDocSet(doc);
  return 0;
}
