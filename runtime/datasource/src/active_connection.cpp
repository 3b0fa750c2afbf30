#include "runtime/datasource/active_connection.h"

#include <utility>

namespace ktw::rt {

ActiveConnectionSwitch::ActiveConnectionSwitch(KvDataSourceState& ds, const char* name,
                                               std::function<void()> changed)
    : ds_(ds), changed_(std::move(changed)) {
  if (DataSourceConnection* a = ds_.DBIactiveConnection()) previous_ = a->name;
  ds_.DBIsetActive(name);
  if (changed_) changed_();
}

ActiveConnectionSwitch::~ActiveConnectionSwitch() {
  // A destructor that runs while an exception unwinds must not throw again; the restore is
  // then as good as the data-source layer can make it.
  try {
    Restore();
  } catch (...) {
  }
}

void ActiveConnectionSwitch::Restore() {
  if (restored_) return;
  restored_ = true;
  const bool known = !previous_.empty() && ds_.DBIfindConnection(previous_.c_str());
  ds_.DBIsetActive(known ? previous_.c_str() : nullptr);
  if (changed_) changed_();
}

}  // namespace ktw::rt
