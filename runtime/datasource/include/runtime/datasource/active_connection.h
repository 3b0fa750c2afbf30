// A switch of the document's active connection that is undone when its scope ends, however it
// ends: the dialogs that list another directory or data source through an auxiliary
// connection must leave the caller's connection active again on every way out.
#pragma once
#include <functional>
#include <string>

#include "runtime/datasource/datasource.h"

namespace ktw::rt {

class ActiveConnectionSwitch {
 public:
  // Makes the connection called name active. The one active before is remembered by name, so
  // that restoring never reaches a connection freed meanwhile: none is active then. changed
  // (may be empty) runs after each change of the active connection, this one and the restore,
  // so that what was read for the old connection goes with it.
  ActiveConnectionSwitch(KvDataSourceState& ds, const char* name,
                         std::function<void()> changed = {});
  ~ActiveConnectionSwitch();
  ActiveConnectionSwitch(const ActiveConnectionSwitch&) = delete;
  ActiveConnectionSwitch& operator=(const ActiveConnectionSwitch&) = delete;

  // Makes the remembered connection active again now; the end of the scope then does nothing.
  void Restore();
  bool restored() const { return restored_; }

 private:
  KvDataSourceState& ds_;
  std::string previous_;  // empty: none was active
  std::function<void()> changed_;
  bool restored_ = false;
};

}  // namespace ktw::rt
