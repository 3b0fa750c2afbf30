// File helpers over stat, on the host path a system text maps to.
#include "scheduler/common/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/roots.h"
#include "platform/text.h"

namespace ktw::scheduler {
namespace {

// Answers questions about files from their path text: whether a folder or readable file exists,
// how a name splits, and which kind of installation is present. The existence checks share one
// stat helper that maps the text to a host path and takes empty text as absent, while the name
// helpers work on the text alone.
bool StatOf(std::string_view text, struct stat* st) {
  if (text.empty()) return false;
  return ::stat(platform::HostPath(text).c_str(), st) == 0;
}

}  // namespace

std::string GetSystemDir() {
  std::string dir = platform::SystemDir().string();
  if (dir.empty() || !platform::IsPathSeparator(dir.back())) dir += '/';
  return dir;
}

std::string ReportExtension(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The cut at the first space drops parameters after the name: "a.rpt /p" gives "rpt /p" and then
  // "rpt". With no space, find returns npos and the whole rest is kept.
  std::string_view ext = fileName.substr(dot + 1);
  return std::string(ext.substr(0, ext.find(' ')));
}

std::string GetExt(std::string_view fileName) {
  return platform::UpperCase(ReportExtension(fileName));
}

bool PathExists(std::string_view directory) {
  struct stat st {};
  return StatOf(directory, &st) && S_ISDIR(st.st_mode);
}

bool FileExists(std::string_view file) {
  struct stat st {};
  return StatOf(file, &st) && S_ISREG(st.st_mode) &&
         ::access(platform::HostPath(file).c_str(), R_OK) == 0;
}

void SplitPath(std::string_view path, std::string* directory, std::string* fileName) {
  const size_t sep = path.find_last_of("\\/");
  // The separator stays with the directory, so the two parts joined give the path again: "x/y.rpt"
  // becomes "x/" and "y.rpt". Without a separator the directory is "".
  const size_t cut = sep == std::string_view::npos ? 0 : sep + 1;
  *directory = std::string(path.substr(0, cut));
  *fileName = std::string(path.substr(cut));
}

int GetAppType() {
  const std::string library = platform::ArtifactName("KTRPT32.DLL");
  for (const auto& dir : platform::ProductDirs()) {
    struct stat st {};
    // One regular file of that name in one of the product folders is enough for 0; 1 means none
    // has it.
    if (::stat((dir / library).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return 0;
  }
  return 1;
}

}  // namespace ktw::scheduler
