// DefaultReports, "Preferences": the default report directory (SchedulerSettings'
// DefaultReportDirectory), in which the file dialogs for report events open. Shown from the
// main window's View menu without being modal. On Linux there are no drives, so the drive and
// directory lists are one directory list: the directory chooser of runtime/dialogs, started
// from the button, its choice shown in the label lDefaultDir.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "ui/modeless.h"
#include "ui/window.h"

namespace ktw::scheduler {

class SchedulerSettings;

inline constexpr std::string_view kDefaultReportsTemplate = "DEFAULTREPORTS";
inline constexpr std::string_view kDefaultReportsCaption = "Preferences";
inline constexpr std::string_view kDirectoryChooserTitle = "Default Report Directory";

namespace default_reports_ids {
inline constexpr int kOK = 1;
inline constexpr int kCancel = 2;
inline constexpr int kFrame = 110;        // "Default Report Directory"
inline constexpr int kLDefaultDir = 111;  // the directory list's path
inline constexpr int kDirList = 112;      // opens the directory chooser
}  // namespace default_reports_ids

class DefaultReports {
 public:
  DefaultReports();
  ~DefaultReports();
  DefaultReports(const DefaultReports&) = delete;
  DefaultReports& operator=(const DefaultReports&) = delete;

  // Loads the dialog (when it is not open) and shows it over owner; nothing waits for it.
  void Show(ui::Window* owner);
  // The open dialog, or null once OK, Cancel or the owner unloaded it.
  ui::Dialog* window() const;
  // The directory list's path, as OK writes it.
  const std::string& path() const { return path_; }
  // Closes the dialog without writing, and releases the settings object.
  void Unload();

 private:
  struct Handler;
  void Load(ui::Dialog& d);
  void ChangeDirectory(ui::Dialog& d);
  void Ok();
  SchedulerSettings& Settings();

  std::unique_ptr<Handler> handler_;
  std::unique_ptr<ui::ModelessDialog> dialog_;
  std::unique_ptr<SchedulerSettings> settings_;
  std::string path_;
};

}  // namespace ktw::scheduler
