// execRuntime: runs the report of a handle through the runtime program (launcher.cpp).
#include <utility>

#include "doclib/KvDoc.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/runtime_app.h"
#include "runtime/datasource/datasource.h"
#include "runtime/launcher/launcher.h"

namespace ktw::rt {
namespace {

std::function<void(CReportHandle&)>& ConnectionDropper() {
  static std::function<void(CReportHandle&)> dropper;
  return dropper;
}

// The effective value of a record entry; a value that cannot be read counts as empty (and
// records nothing on the handle).
std::string ValueOrEmpty(const CReportHandle& h, const char* name) {
  const JobControlVariable* v = h.FindJobVariable(name);
  const char* text = v ? v->Effective() : nullptr;
  return text ? text : "";
}

class HandleHost : public ConversationHost {
 public:
  explicit HandleHost(CReportHandle& h) : h_(h) {}
  bool NextVariable(bool first, std::string& name, std::string& value) override {
    return h_.NextUserVariable(first, false, name, value);
  }
  void KeepMessage(const std::string& message) override {
    // The program's message goes into the error record, which reports no error after it.
    h_.errorInfo.SetError(ErrorLetter::kNoError, message);
    h_.errorInfo.ResetError();
  }
  void DropConnection() override {
    if (ConnectionDropper()) {
      ConnectionDropper()(h_);
      return;
    }
    // The document's data-source layer, when it has one: no connection active, and the one
    // that was is disconnected. A layer is never made just for this.
    CKvDoc* doc = h_.document();
    if (doc && doc->m_composite && doc->m_composite->m_dataSource)
      doc->m_composite->m_dataSource->DropDataSource();
  }

 private:
  CReportHandle& h_;
};

}  // namespace

void SetRunConnectionDropper(std::function<void(CReportHandle&)> dropper) {
  ConnectionDropper() = std::move(dropper);
}

namespace {

// execRuntime for a report handle: settings from the handle and its runtime record, results
// back into the handle (its status letter, message, numbers and flags, and its error record).
int32_t RunForHandle(CReportHandle& h, int32_t wait, int32_t showCommand, uint32_t* status,
                     uint32_t* page, char* msgBuf, int32_t msgSize) {
  LaunchSettings s;
  s.handleNumber = h.handleNumber;
  s.wait = wait != 0;
  s.showCommand = showCommand;
  s.userName = h.userName;
  s.password = h.password;
  s.suppressTitle = h.suppressTitle != 0;
  s.liveMode = h.liveMode != 0;
  s.languageId = h.languageId;
  s.statusFile = ValueOrEmpty(h, "DUMMY_STATUS_FILE");
  s.dataDir = ValueOrEmpty(h, "DUMMY_DATADIR");
  s.imageDir = ValueOrEmpty(h, "DUMMY_IMAGEDIR");
  s.libDir = ValueOrEmpty(h, "DUMMY_LIBDIR");
  s.programDir = ReadSharedPaths().progDir;

  ConversationResults r;
  HandleHost host(h);
  Result<void> result =
      RunRuntimeConversation(s, r, host, RunOutputs{status, page, msgBuf, msgSize});
  h.statusLetter = r.statusLetter;
  h.runMessage = r.message;
  for (int i = 0; i < 3; ++i) h.messageNumbers[i] = r.numbers[i];
  h.finished = r.finished ? 1 : 0;
  h.released = r.released ? 1 : 0;
  return Answer(h.errorInfo, result);
}

}  // namespace

int32_t Export_execRuntime(int32_t handle, int32_t wait, int32_t showCommand, uint32_t* status,
                           uint32_t* page, char* msgBuf, int32_t msgSize) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(msgBuf, msgSize);
  return RunForHandle(*h, wait, showCommand, status, page, msgBuf, msgSize);
}

}  // namespace ktw::rt
