#include "ktwrun/summary.h"

#include "platform/text.h"

namespace ktw::ktwrun {

Variable SplitVariable(const std::string& text) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos) return {text, ""};
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::string ValueOf(const std::vector<Variable>& vars, const std::string& name) {
  std::string v;
  for (const auto& [n, value] : vars)
    if (platform::EqualsNoCaseAscii(n, name)) v = value;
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

std::string Shown(const Switches& sw, std::string text) {
  // The password as received, wherever else it turns up.
  if (sw.hasPassword && !sw.password.empty()) {
    for (std::size_t at = text.find(sw.password); at != std::string::npos;
         at = text.find(sw.password, at + kPasswordShown.size()))
      text.replace(at, sw.password.size(), kPasswordShown);
  }
  // A password switch that reached us inside another argument (a caller that built its line
  // wrongly): its value is not known as the password, so nothing from it on is shown.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    bool starts = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '"';
    if (starts && text[i] == '/' && (text[i + 1] == 'P' || text[i + 1] == 'p')) {
      text.resize(i);
      text += kHiddenRest;
      break;
    }
  }
  return text;
}

std::string FormatSummary(const Switches& sw, const std::vector<Variable>& vars) {
  std::string s = "KTWRUN stand-in: report run summary\n";
  // Every received text goes through Shown; only our own words are written as they are.
  auto line = [&](const char* label, std::string_view v) {
    s += label;
    s += v;
    s += '\n';
  };
  auto received = [&](const char* label, const std::string& v) { line(label, Shown(sw, v)); };
  received("Report: ", ValueOf(vars, "RI_REPORT"));
  received("Library: ", ValueOf(vars, "RI_LIBRARY"));
  // Settings the caller left alone are not handed over: the program takes them from the report.
  auto orReport = [&](const char* label, const std::string& v) {
    if (v.empty())
      line(label, "(the report's own)");
    else
      received(label, v);
  };
  orReport("Data source: ", ValueOf(vars, "RI_DSOURCE"));
  orReport("Destination: ", ValueOf(vars, "RI_PRINTER"));
  received("Output file: ", OutputFile(vars).string());
  received("Handle: ", sw.handleText);
  received("Caller process: ", sw.processText);
  line("Caller waits: ", sw.noWait ? "no" : "yes");
  if (!sw.user.empty()) received("User: ", sw.user);
  if (sw.hasPassword) line("Password: ", "(given)");
  if (sw.suppressTitle) line("Title: ", "suppressed");
  if (!sw.statusFile.empty()) received("Status file: ", sw.statusFile);
  if (!sw.dataDir.empty()) received("Data directory: ", sw.dataDir);
  if (!sw.imageDir.empty()) received("Image directory: ", sw.imageDir);
  if (!sw.libDir.empty()) received("Library directory: ", sw.libDir);
  if (!sw.languageId.empty()) received("Language: ", sw.languageId);
  for (const std::string& u : sw.unknown) received("Unknown switch: ", u);
  line("Variables received: ", std::to_string(vars.size()));
  for (const auto& [n, v] : vars) received("  ", n + "=" + v);
  return s;
}

}  // namespace ktw::ktwrun
