// Everything the runtime library keeps for the whole process, under one owner: the two handle
// tables, the application object with its path block, the link to the data-source layer and the
// string table that error records read while handles end.
//
// The owner is made on first use and is never destroyed by the process's static destructors:
// their order follows which object happened to be touched first, so an object made after the
// library's start-up would be gone before its unload ends the handles that still use it. Only
// the library's unload destroys it (DestroyLibraryState), and only after the handles were ended.
#pragma once
#include <memory>

#include "platform/strtable.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/report_source.h"
#include "runtime/core/runtime_app.h"
#include "runtime/core/strings.h"

namespace ktw::rt {

struct LibraryState {
  LibraryState();

  const ktw::platform::StringTable strings;
  HandleTable<CReportHandle> reports;
  HandleTable<CTableHandle> tables;
  CRuntimeApp app;
  std::unique_ptr<SharedPaths> paths;  // null before start-up and after unload
  // The link in use (null: the default link). Links are stateless objects of their installers
  // that are never destroyed, so the state only points at one.
  DataSourceLink* dataSourceLink = nullptr;
};

// The library's state, made when first asked for.
LibraryState& State();

// Ends the handles still open (report handles 100 down to 0, then table handles), then
// destroys the state; the next State() starts afresh. Part of the library's unload, after which
// nothing of the runtime may be used until it is started again.
void DestroyLibraryState();

}  // namespace ktw::rt
