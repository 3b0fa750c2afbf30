// Construction of the document classes, the heap helpers and the document's services.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "doclib/KvDoc.h"
#include "doclib/KvDocSet.h"
#include "doclib/KvText.h"
#include "platform/paths.h"
#include "platform/printers.h"
#include "platform/text.h"

namespace {

// Every heap block carries its size in front so that a resize can zero-fill the growth.
constexpr size_t kHeapHeader = 16;

}  // namespace

CKvDoc::CKvDoc() {
#if defined(KTW_DOCLIB_SQL)
  std::memcpy(m_defaultExt, "RP6", 4);
#else
  std::memcpy(m_defaultExt, "RP5", 4);
#endif
}

CKvDoc::~CKvDoc() {
  if (!m_tempFileName.empty()) {
    std::error_code ec;
    std::filesystem::remove(ktw::platform::HostPath(m_tempFileName), ec);
  }
  // Libraries the owner forgot are closed so that no descriptor leaks; the cache goes with
  // the vector.
  while (!m_openLibraries.empty()) CloseLibrary(m_openLibraries.back());
}

void* CKvDoc::MemAlloc(uint32_t /*flags*/, size_t size) {
  if (size > SIZE_MAX - kHeapHeader) return nullptr;
  auto* p = static_cast<uint8_t*>(std::calloc(1, size + kHeapHeader));
  if (!p) return nullptr;
  std::memcpy(p, &size, sizeof size);
  return p + kHeapHeader;
}

void* CKvDoc::MemReAlloc(void* block, size_t size) {
  if (!block) return MemAlloc(0, size);
  if (size > SIZE_MAX - kHeapHeader) return nullptr;
  auto* base = static_cast<uint8_t*>(block) - kHeapHeader;
  size_t old;
  std::memcpy(&old, base, sizeof old);
  auto* p = static_cast<uint8_t*>(std::realloc(base, size + kHeapHeader));
  if (!p) return nullptr;
  if (size > old) std::memset(p + kHeapHeader + old, 0, size - old);
  std::memcpy(p, &size, sizeof size);
  return p + kHeapHeader;
}

void CKvDoc::MemFree(void* block) {
  if (block) std::free(static_cast<uint8_t*>(block) - kHeapHeader);
}

// On Linux the display name of a file is its file-name part: there is no shell to ask.
char* CKvDoc::GetDocFileTitle(const char* path) {
  if (!path || !*path) return nullptr;
  char* title = WorkTitle();
  if (!title) return nullptr;
  ktw::platform::CopyToBuffer(GetFileNamePart(path), title, kWorkTitleSize);
  return title;
}

int CKvDoc::LoadDefaultPrinter(int clearWhenNone) {
  auto printer = ktw::platform::DefaultPrinter();
  if (!printer) {
    if (clearWhenNone) m_printerDevice[0] = 0;
    return 0;
  }
  ktw::platform::CopyToBuffer(printer->driver, m_printerDriver, sizeof m_printerDriver);
  ktw::platform::CopyToBuffer(printer->port, m_printerPort, sizeof m_printerPort);
  ktw::platform::CopyToBuffer(printer->device, m_printerDevice, sizeof m_printerDevice);
  return 1;
}

namespace ktw::doclib {

CKvDoc* CreateDocSet(bool withWorkBuffer) {
  auto* doc = new (std::nothrow) CKvDoc();
  if (!doc) return nullptr;
  doc->m_composite = new (std::nothrow) CKvComposite(doc);
  doc->m_repIO = new (std::nothrow) CKvRepIO(doc);
  if (withWorkBuffer)
    doc->m_workBuffer = static_cast<uint8_t*>(CKvDoc::MemAlloc(0, CKvDoc::kWorkBufferSize));
  if (!doc->m_composite || !doc->m_repIO || (withWorkBuffer && !doc->m_workBuffer)) {
    DestroyDocSet(doc);
    return nullptr;
  }
  return doc;
}

int DestroyDocSet(CKvDoc* doc) {
  if (!doc) return 0;
  int failed = 0;
  while (!doc->OpenLibraries().empty()) failed |= doc->CloseLibrary(doc->OpenLibraries().back());
  doc->FreeLibraryCache();
  CKvDoc::MemFree(doc->m_workBuffer);
  doc->m_workBuffer = nullptr;
  delete doc->m_composite;
  doc->m_composite = nullptr;
  delete doc->m_repIO;
  doc->m_repIO = nullptr;
  delete doc;
  return failed;
}

}  // namespace ktw::doclib
