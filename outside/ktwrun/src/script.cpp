/*
 * Turns a step list into `Step` values, one line at a time. Each line is trimmed and split into a
 * word and an argument; the word picks the step kind, and the argument is checked to suit it.
 * Ranges are checked here, so the code that runs the steps can use the numbers as they are. One
 * bad line rejects the whole list, so a script is never run in part.
 */
#include "ktwrun/script.h"

#include <charconv>

#include "platform/text.h"

namespace ktw::ktwrun {
namespace {

// A script line may end in the CR of a CR LF file; a CR at its start is text.
std::string_view TrimLine(std::string_view s) {
  constexpr std::string_view kTrailingBlanks = " \t\r";
  return platform::TrimRight(platform::TrimLeft(s, platform::kSpacesAndTabs), kTrailingBlanks);
}

// Accepts decimal digits only, and the whole text must be used up: "12x" fails because parsing
// stops at the "x", "-1" because no sign is taken, and 4294967296 because it exceeds 32 bits.
bool ParseU32(std::string_view s, uint32_t* out) {
  s = TrimLine(s);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::optional<std::vector<Step>> ParseScript(std::string_view text, std::string* error) {
  std::vector<Step> steps;
  int lineNo = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still parsed; the remaining text then becomes empty and
    // ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    line = TrimLine(line);
    if (line.empty() || line.front() == '#') continue;
    std::size_t sp = line.find_first_of(" \t");
    std::string_view word = line.substr(0, sp);
    // The argument keeps inner blanks (a message text); only one separating blank is dropped.
    std::string_view arg = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    Step st;
    bool ok = true;
    // Both helpers set the kind and leave the verdict in `ok`, which is tested once after the
    // chain. Branches with a tighter range narrow `ok` afterwards.
    auto number = [&](Step::Kind k) {
      st.kind = k;
      ok = ParseU32(arg, &st.number);
      st.hasNumber = ok;
    };
    auto bare = [&](Step::Kind k) {
      st.kind = k;
      ok = TrimLine(arg).empty();
    };
    if (word == "variables")
      bare(Step::Variables);
    else if (word == "next")
      bare(Step::Next);
    else if (word == "release")
      bare(Step::Release);
    else if (word == "finished")
      bare(Step::Finished);
    else if (word == "summary")
      bare(Step::Summary);
    else if (word == "kill")
      bare(Step::Kill);
    else if (word == "status") {
      st.kind = Step::Status;
      // Exactly one character after a single blank: "status N" gives 78, while two blanks before
      // the N make the argument two characters long and fail.
      ok = arg.size() == 1;
      if (ok) st.number = static_cast<unsigned char>(arg[0]);
    } else if (word == "status-byte") {
      number(Step::Status);
      ok = ok && st.number <= 255;
    } else if (word == "message") {
      st.kind = Step::Message;
      // No check here: "message" alone is valid and sends an empty text.
      st.text = std::string(arg);
    } else if (word == "number1") {
      number(Step::Number);
      st.code = 4;
    } else if (word == "page") {
      number(Step::Number);
      st.code = 5;
    } else if (word == "number3") {
      number(Step::Number);
      st.code = 6;
    } else if (word == "send") {
      st.kind = Step::Send;
      std::string_view a = TrimLine(arg);
      std::size_t s2 = a.find_first_of(" \t");
      // For "send 4 7" the blank is at index 1, giving code 4 and number 7. "send 4" leaves
      // `hasNumber` false, and "send" alone fails on the empty code.
      ok = ParseU32(a.substr(0, s2), &st.code);
      if (ok && s2 != std::string_view::npos) {
        ok = ParseU32(a.substr(s2 + 1), &st.number);
        st.hasNumber = ok;
      }
    } else if (word == "sleep")
      number(Step::Sleep);
    else if (word == "pingpong")
      number(Step::PingPong);
    else if (word == "resize-view")
      number(Step::ResizeView);
    else if (word == "signal")
      bare(Step::Signal);
    else if (word == "stall-until") {
      st.kind = Step::StallUntil;
      st.text = std::string(TrimLine(arg));
      ok = !st.text.empty();
    } else if (word == "exit") {
      number(Step::Exit);
      // An exit status keeps only eight bits, so larger values are refused rather than wrapped.
      ok = ok && st.number <= 255;
    } else
      ok = false;
    if (!ok) {
      // Blank and comment lines are counted too, so the number matches the line in the script
      // file.
      if (error) *error = "script line " + std::to_string(lineNo) + ": " + std::string(line);
      return std::nullopt;
    }
    steps.push_back(std::move(st));
  }
  return steps;
}

}  // namespace ktw::ktwrun
