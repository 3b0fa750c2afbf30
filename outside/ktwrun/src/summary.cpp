#include "ktwrun/summary.h"

#include <strings.h>

namespace ktw::ktwrun {

Variable SplitVariable(const std::string& text) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos) return {text, ""};
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::string ValueOf(const std::vector<Variable>& vars, const std::string& name) {
  std::string v;
  for (const auto& [n, value] : vars)
    if (::strcasecmp(n.c_str(), name.c_str()) == 0) v = value;
  return v;
}

std::filesystem::path HostFile(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    text.erase(0, 2);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::filesystem::path OutputFile(const std::vector<Variable>& vars) {
  std::string f = ValueOf(vars, "RI_OUTFILE");
  if (f.empty()) f = ValueOf(vars, "DUMMY_EXPORT_OUTFILE");
  return f.empty() ? std::filesystem::path() : HostFile(f);
}

std::string FormatSummary(const Switches& sw, const std::vector<Variable>& vars) {
  std::string s = "KTWRUN stand-in: report run summary\n";
  auto line = [&](const char* label, const std::string& v) {
    s += label;
    s += v;
    s += '\n';
  };
  line("Report: ", ValueOf(vars, "RI_REPORT"));
  line("Library: ", ValueOf(vars, "RI_LIBRARY"));
  // Settings the caller left alone are not handed over: the program takes them from the report.
  auto orReport = [](std::string v) { return v.empty() ? std::string("(the report's own)") : v; };
  line("Data source: ", orReport(ValueOf(vars, "RI_DSOURCE")));
  line("Destination: ", orReport(ValueOf(vars, "RI_PRINTER")));
  line("Output file: ", OutputFile(vars).string());
  line("Handle: ", sw.handleText);
  line("Caller process: ", sw.processText);
  line("Caller waits: ", sw.noWait ? "no" : "yes");
  if (!sw.user.empty()) line("User: ", sw.user);
  if (sw.hasPassword) line("Password: ", "(given)");
  if (sw.suppressTitle) line("Title: ", "suppressed");
  if (!sw.statusFile.empty()) line("Status file: ", sw.statusFile);
  if (!sw.dataDir.empty()) line("Data directory: ", sw.dataDir);
  if (!sw.imageDir.empty()) line("Image directory: ", sw.imageDir);
  if (!sw.libDir.empty()) line("Library directory: ", sw.libDir);
  if (!sw.languageId.empty()) line("Language: ", sw.languageId);
  for (const std::string& u : sw.unknown) line("Unknown switch: ", u);
  line("Variables received: ", std::to_string(vars.size()));
  for (const auto& [n, v] : vars) line("  ", n + "=" + v);
  return s;
}

}  // namespace ktw::ktwrun
