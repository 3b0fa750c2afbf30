// Writing built reports into a new library file through the document library's writer.
#include <cstring>

#include "doclib/KvDocSet.h"
#include "testing/reportbuilder.h"

namespace ktw::testing {

// Creates the library, then for each report writes its record chain and adds a directory entry
// pointing at the chain's first record. The first error stops the loop, but the header is still
// written and the library closed, and the document set is destroyed on every path after its
// creation.
int32_t WriteLibraryFile(const std::filesystem::path& path, uint16_t libraryType,
                         uint16_t recordSize,
                         const std::vector<std::pair<std::string, ReportBuilder>>& reports) {
  CKvDoc* doc = doclib::CreateDocSet(false);
  if (!doc) return LIBERR_NO_MEMORY;
  int32_t result = 0;
  KvLibrary* lib = doc->CreateLibrary(path.c_str(), platform::FileShare::Exclusive, nullptr,
                                      libraryType, recordSize);
  if (!lib) {
    result = doc->m_libError ? doc->m_libError : LIBERR_OPEN;
  } else {
    for (const auto& [name, report] : reports) {
      KvDirEntry entry;
      // Zero means no chain could be started, so it never serves as a first record.
      entry.firstRecord = doc->StartRecordChain(lib);
      if (entry.firstRecord == 0) {
        result = doc->m_libError;
        break;
      }
      const std::vector<uint8_t> bytes = report.Bytes(KvDialect::Library);
      if (doc->WriteRecordChain(lib, static_cast<uint32_t>(bytes.size()), bytes.data(), 0, 0)) {
        result = doc->m_libError;
        break;
      }
      // A name too long for the field is cut to fit, with its terminator kept.
      std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
      if (doc->AddReportEntry(lib, &entry)) {
        result = doc->m_libError;
        break;
      }
    }
    doc->WriteLibraryHeader();
    // A failed close is reported only when no earlier error would be hidden by it.
    if (doc->CloseLibrary(lib) && result == 0) result = LIBERR_DISK_FULL;
  }
  doclib::DestroyDocSet(doc);
  return result;
}

}  // namespace ktw::testing
