// The loop's runner seam (EventRunner) filled by the real event runner (StatusClass): what the
// background scheduler plugs into its loop. Each launch gets a fresh StatusClass over the
// process's hosted report controls, so the controls stay loaded between events.
#pragma once
#include <memory>

#include "scheduler/service/event_runner.h"
#include "scheduler/service/scheduler_loop.h"

namespace ktw::scheduler {

class StatusRunner final : public EventRunner {
 public:
  // forms null: the process's forms (ProcessControlForms).
  explicit StatusRunner(ReportControlForms* forms = nullptr) : status_(forms) {}

  void SetEventType(std::string_view v) override { status_.SetEventType(Text(v)); }
  void SetCommandLine(std::string_view v) override { status_.SetCommandLine(Text(v)); }
  void SetReportName(std::string_view v) override { status_.SetReportName(Text(v)); }
  void SetDestination(std::string_view v) override { status_.SetDestination(Text(v)); }
  void SetOutputFile(std::string_view v) override { status_.SetOutputFile(Text(v)); }
  void SetRunAsync(bool v) override { status_.SetRunAsync(automation::Variant::Bool(v)); }
  void SetUsername(std::string_view v) override { status_.SetUsername(Text(v)); }
  void SetPassword(std::string_view v) override { status_.SetPassword(Text(v)); }
  void SetStatus(std::string_view v) override { status_.SetStatus(Text(v)); }
  void SetErrors(std::string_view v) override { status_.SetErrors(Text(v)); }
  int16_t Show(std::string_view eventName) override {
    int16_t result = kEventResultNotStarted;
    status_.Show(eventName, result);
    return result;
  }
  bool IsReady() override { return status_.IsReady(); }

  StatusClass& status() { return status_; }

 private:
  static automation::Variant Text(std::string_view v) { return automation::Variant::Bstr(v); }
  StatusClass status_;
};

// The factory the background scheduler gives its loop.
inline EventRunnerFactory StatusRunnerFactory(ReportControlForms* forms = nullptr) {
  return [forms] { return std::make_unique<StatusRunner>(forms); };
}

}  // namespace ktw::scheduler
