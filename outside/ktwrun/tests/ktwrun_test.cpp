/*
 * Checks in turn how command-line switches are parsed, how a step script is parsed, and what the
 * text summary built from switches and variables says. The summary tests pass the result of
 * ParseSwitches on to FormatSummary, so they cover that path from raw arguments to finished text.
 * Both parsers give a result that tests false on failure and write the reason to an error string,
 * so a test asserts the result before it reads from it. The strictest rule held here is that a
 * password does not appear in a summary, however it arrived.
 */
#include <gtest/gtest.h>

#include "ktwrun/script.h"
#include "ktwrun/summary.h"
#include "ktwrun/switches.h"

namespace ktw::ktwrun {
namespace {

// A value follows its switch letters directly and may itself hold spaces, as in "/Psecret word".
// The suffix joins the process digits and the handle text just as they came, leading zeros
// included: "0000abcd" and "0a" give "0000abcd0a".
TEST(Switches, ReadsEverySwitchTheLibrarySends) {
  std::string err;
  auto s = ParseSwitches({"/HI0a", "/HS0000abcd", "/HO", "/Ujoe", "/Psecret word", "/H",
                          "/Ostat.txt", "/DC:\\My Data", "/Iimg", "/Rlib", "/HL0x0407", "/B"},
                         &err);
  ASSERT_TRUE(s) << err;
  EXPECT_EQ(s->handleText, "0a");
  EXPECT_EQ(s->processId(), 0xabcdu);
  EXPECT_EQ(s->suffix(), "0000abcd0a");
  EXPECT_TRUE(s->noWait);
  EXPECT_EQ(s->user, "joe");
  EXPECT_TRUE(s->hasPassword);
  EXPECT_EQ(s->password, "secret word");
  EXPECT_TRUE(s->suppressTitle);
  EXPECT_EQ(s->statusFile, "stat.txt");
  EXPECT_EQ(s->dataDir, "C:\\My Data");
  EXPECT_EQ(s->imageDir, "img");
  EXPECT_EQ(s->libDir, "lib");
  EXPECT_EQ(s->languageId, "0x0407");
  EXPECT_TRUE(s->batch);
  EXPECT_TRUE(s->unknown.empty());
}

// /HI, /HS and /HO begin like the bare /H, so matching /H as a mere prefix would set suppressTitle
// here. "/HOx" shows the reverse: trailing text after /HO makes the whole argument unknown, and
// unknown arguments are kept complete and in order.
TEST(Switches, TwoLetterSwitchesAreNotTakenForOneLetterOnes) {
  std::string err;
  auto s = ParseSwitches({"/HI01", "/HS00000001", "/B"}, &err);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->suppressTitle);
  EXPECT_FALSE(s->noWait);
  EXPECT_FALSE(s->hasPassword);
  auto u = ParseSwitches({"/HI01", "/HS00000001", "/X1", "/HOx"}, &err);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->unknown, (std::vector<std::string>{"/X1", "/HOx"}));
}

// Handle and process id are both required. "0000abcg" has the right length, so only the check of
// its digits can refuse it.
TEST(Switches, RefusesMissingOrBadIdentity) {
  const std::vector<std::vector<std::string>> bad = {
      {"/HS0000abcd"},           // no handle
      {"/HI01"},                 // no process
      {"/HIzz", "/HS0000abcd"},  // handle not hexadecimal
      {"/HI01", "/HSabcd"},      // process id not eight digits
      {"/HI01", "/HS0000abcg"},
  };
  for (const auto& args : bad) {
    std::string err;
    EXPECT_FALSE(ParseSwitches(args, &err)) << args[0];
    EXPECT_FALSE(err.empty());
  }
}

// Comment and blank lines yield no step, so the script gives 20 steps and "variables" is s[0]. One
// line ends in "\r\n" to show that a carriage return does not spoil the number before it.
TEST(Script, ParsesEveryStep) {
  std::string err;
  auto steps = ParseScript(
      "# comment\n\nvariables\nnext\nstatus L\nstatus-byte 0\nmessage No rows  found\n"
      "number1 4\npage 12\nnumber3 6\nrelease\nfinished\nsend 42\nsend 5 77\nsummary\n"
      "sleep 10\nstall-until /tmp/x\nexit 3\nkill\npingpong 45\r\nresize-view 0\nsignal\n",
      &err);
  ASSERT_TRUE(steps) << err;
  ASSERT_EQ(steps->size(), 20u);
  const auto& s = *steps;
  EXPECT_EQ(s[0].kind, Step::Variables);
  EXPECT_EQ(s[1].kind, Step::Next);
  EXPECT_EQ(s[2].kind, Step::Status);
  EXPECT_EQ(s[2].number, static_cast<uint32_t>('L'));
  EXPECT_EQ(s[3].number, 0u);
  // Both spaces survive because a message is the rest of its line, not a list of words.
  EXPECT_EQ(s[4].text, "No rows  found");
  EXPECT_EQ(s[5].code, 4u);
  EXPECT_EQ(s[6].code, 5u);
  EXPECT_EQ(s[6].number, 12u);
  EXPECT_EQ(s[7].code, 6u);
  EXPECT_EQ(s[8].kind, Step::Release);
  EXPECT_EQ(s[9].kind, Step::Finished);
  EXPECT_EQ(s[10].code, 42u);
  // hasNumber tells a send without a number apart from one whose number is 0.
  EXPECT_FALSE(s[10].hasNumber);
  EXPECT_EQ(s[11].code, 5u);
  EXPECT_TRUE(s[11].hasNumber);
  EXPECT_EQ(s[11].number, 77u);
  EXPECT_EQ(s[14].text, "/tmp/x");
  EXPECT_EQ(s[15].kind, Step::Exit);
  EXPECT_EQ(s[15].number, 3u);
  EXPECT_EQ(s[16].kind, Step::Kill);
  EXPECT_EQ(s[17].kind, Step::PingPong);
  EXPECT_EQ(s[17].number, 45u);
  EXPECT_EQ(s[18].kind, Step::ResizeView);
  EXPECT_EQ(s[18].number, 0u);
  EXPECT_EQ(s[19].kind, Step::Signal);
}

TEST(Script, RefusesLinesItDoesNotUnderstandAndNamesThem) {
  for (const char* bad : {"bogus", "page", "page x", "status", "status NN", "status-byte 256",
                          "exit 300", "release now", "send", "send 5 x", "stall-until"}) {
    std::string err;
    EXPECT_FALSE(ParseScript(std::string("variables\n") + bad + "\n", &err)) << bad;
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  }
}

TEST(Summary, NamesReportSourceAndVariablesButNeverThePassword) {
  std::string err;
  auto sw = ParseSwitches({"/HI01", "/HS0000abcd", "/Ujoe", "/Psecret"}, &err);
  ASSERT_TRUE(sw);
  std::vector<Variable> vars = {SplitVariable("RI_DSOURCE=Sales"),
                                SplitVariable("RI_REPORT=Monthly"), SplitVariable("RI_WHERE=a=b"),
                                SplitVariable("RI_OUTFILE=\"C:\\Out Dir\\m.txt\"")};
  EXPECT_EQ(vars[2].second, "a=b");  // split at the first "=" only
  std::string s = FormatSummary(*sw, vars);
  EXPECT_NE(s.find("Report: Monthly\n"), std::string::npos);
  EXPECT_NE(s.find("Data source: Sales\n"), std::string::npos);
  // The value arrived in quotes with a drive and backslashes; the summary shows it without quotes
  // or drive and with forward slashes.
  EXPECT_NE(s.find("Output file: /Out Dir/m.txt\n"), std::string::npos);
  EXPECT_NE(s.find("User: joe\n"), std::string::npos);
  EXPECT_NE(s.find("Variables received: 4\n  RI_DSOURCE=Sales\n"), std::string::npos);
  EXPECT_EQ(s.find("secret"), std::string::npos);
}

// However the arguments arrive, the password never reaches the summary: not when a caller's
// bad quoting merged it into another argument, nor when it turns up in another value.
TEST(Summary, NeverWritesThePasswordWhateverArrives) {
  // In the cases without a separate /P argument the password sits inside another switch's value.
  // In the others the parsed password, or another secret, turns up in a user name, an unknown
  // switch or a variable.
  struct Case {
    std::vector<std::string> args;
    std::vector<Variable> vars;
    const char* secret;
  } cases[] = {
      {{"/UOBrien /Psekrit /B"}, {}, "sekrit"},
      {{"/Ux", "/Pa", "/O/x/INJ /psekrit"}, {}, "sekrit"},
      {{"/D\"x\" /Psekrit"}, {}, "sekrit"},
      {{"/Psekrit", "/Usekrit"}, {}, "sekrit"},
      {{"/Psekrit", "/Zsekrit"}, {}, "sekrit"},
      {{"/Psekrit", "/Ijunk"}, {{"RI_WHERE", "pw = 'sekrit'"}}, "sekrit"},
      {{"/Ppw", "/Uupw"}, {{"RI_REPORT", "pwsales"}}, "pw"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"/HI01", "/HS0000abcd"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string err;
    auto sw = ParseSwitches(args, &err);
    ASSERT_TRUE(sw) << err;
    std::string s = FormatSummary(*sw, c.vars);
    std::string body = s.substr(s.find('\n'));  // the title line is ours
    // The summary's own wording is cut out first, so the search below looks only at text that came
    // from the input. After an erase the search resumes at the same position, where the following
    // text has moved up.
    for (const char* label : {"Report: ",
                              "Library: ",
                              "Data source: ",
                              "Destination: ",
                              "Output file: ",
                              "Handle: ",
                              "Caller process: ",
                              "Caller waits: ",
                              "User: ",
                              "Password: ",
                              "Title: ",
                              "Status file: ",
                              "Data directory: ",
                              "Image directory: ",
                              "Library directory: ",
                              "Language: ",
                              "Unknown switch: ",
                              "Variables received: ",
                              "(given)",
                              "(the report's own)",
                              "Caller waits: yes",
                              kPasswordShown.data(),
                              kHiddenRest.data()})
      for (std::size_t at = body.find(label); at != std::string::npos; at = body.find(label, at))
        body.erase(at, std::string_view(label).size());
    EXPECT_EQ(body.find(c.secret), std::string::npos) << c.args.front() << "\n" << s;
  }
  // Values without a password switch are shown as they came.
  std::string err;
  auto sw = ParseSwitches({"/HI01", "/HS0000abcd", "/UO\"Brien", "/DC:/Program Files/x"}, &err);
  ASSERT_TRUE(sw);
  std::string s = FormatSummary(*sw, {});
  EXPECT_NE(s.find("User: O\"Brien\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Data directory: C:/Program Files/x\n"), std::string::npos) << s;
}

// RI_OUTFILE wins even when it comes second, and its name is matched without regard to case.
TEST(Summary, OutputFilePrefersOutfileThenExportFile) {
  EXPECT_EQ(OutputFile({}), "");
  EXPECT_EQ(OutputFile({{"DUMMY_EXPORT_OUTFILE", "e.csv"}}), "e.csv");
  EXPECT_EQ(OutputFile({{"DUMMY_EXPORT_OUTFILE", "e.csv"}, {"ri_outfile", "o.txt"}}), "o.txt");
  EXPECT_EQ(HostFile("D:\\a\\b.txt"), "/a/b.txt");
  EXPECT_EQ(HostFile("/tmp/x y.txt"), "/tmp/x y.txt");
}

}  // namespace
}  // namespace ktw::ktwrun
