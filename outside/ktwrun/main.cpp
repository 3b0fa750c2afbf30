// ktwrun: a stand-in for the outside runtime program. It speaks the runtime conversation, takes
// the changed variables and "runs" the report by writing a run summary (see README.md).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ktwrun/client.h"
#include "ktwrun/script.h"
#include "ktwrun/summary.h"
#include "ktwrun/switches.h"
#include "outside/conversation/conversation.h"

namespace {
using namespace ktw::ktwrun;
namespace conversation = ktw::conversation;

// Exit codes of the stand-in itself.
enum { kExitOk = 0, kExitUsage = 2, kExitObjects = 3, kExitScript = 4, kExitConversation = 5 };

constexpr const char* kDoneMessage = "Report complete";

int Fail(int code, const std::string& what) {
  std::fprintf(stderr, "ktwrun: %s\n", what.c_str());
  return code;
}

// State of one run. Variables gathered by either mode pile up in `vars`, and the summary is built
// from whatever has arrived by then. `client` is borrowed and must outlive the run.
struct Run {
  Switches sw;
  Client* client;
  std::vector<Variable> vars;

  // Asks for one variable at a time until an empty answer marks the end. A false return means an
  // answer failed to come; variables taken before that stay in `vars`.
  bool TakeVariables() {
    for (;;) {
      auto v = client->NextVariable();
      if (!v) return false;
      if (v->empty()) return true;
      vars.push_back(SplitVariable(*v));
    }
  }

  // The output path itself comes from the received variables, so this must follow them. With no
  // path named there is nothing to write, which counts as success.
  bool WriteSummary() {
    std::filesystem::path out = OutputFile(vars);
    if (out.empty()) return true;
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f << FormatSummary(sw, vars);
    // A failed open leaves the stream in a failed state, so this one test covers opening as well
    // as writing.
    return static_cast<bool>(f);
  }

  // Does nothing unless /O named a file. A failure to write it is not reported and does not change
  // the exit code.
  void WriteStatusFile(char status, uint32_t page, const std::string& message) {
    if (sw.statusFile.empty()) return;
    std::ofstream f(HostFile(sw.statusFile), std::ios::binary | std::ios::trunc);
    f << "status=" << status << "\npage=" << page << "\nmessage=" << message << "\n";
  }

  // The usual run: every changed variable, the report "run", then (when the caller waits)
  // page, message and status, and the end.
  int Default() {
    if (!TakeVariables()) return Fail(kExitConversation, "the library stopped answering");
    bool wrote = WriteSummary();
    char status = wrote ? 'N' : 'D';
    std::string message = wrote ? kDoneMessage : "Cannot write the output file";
    // Written before the `noWait` return, so callers that wait and callers that don't both get the
    // status file.
    WriteStatusFile(status, 1, message);
    // A caller that does not wait has left after the empty answer: anything sent now would
    // wait for an answer that never comes.
    if (sw.noWait) return kExitOk;
    // The chain stops at the first message left unanswered, so a lost caller costs one wait, not
    // three. The page travels as four bytes, the status as a single character.
    if (!client->SendNumber(conversation::CONV_PAGE, 1) ||
        !client->Send(conversation::CONV_MESSAGE, message) ||
        !client->Send(conversation::CONV_STATUS, std::string(1, status)))
      return Fail(kExitConversation, "the library stopped answering");
    client->Send(conversation::CONV_FINISHED, {}, /*waitAnswer=*/false);
    return kExitOk;
  }

  // Runs the steps in order and stops at the first one that yields false. Reaching the end gives
  // exit code 0. A `Summary` step sees only the variables taken by earlier steps.
  int Scripted(const std::vector<Step>& steps) {
    for (const Step& st : steps) {
      bool ok = true;
      switch (st.kind) {
        case Step::Variables:
          ok = TakeVariables();
          break;
        case Step::Next: {
          auto v = client->NextVariable();
          ok = v.has_value();
          // An empty answer means no more variables: the step succeeds, but nothing is stored.
          if (ok && !v->empty()) vars.push_back(SplitVariable(*v));
          break;
        }
        case Step::Status:
          ok =
              client->Send(conversation::CONV_STATUS, std::string(1, static_cast<char>(st.number)));
          break;
        case Step::Message:
          ok = client->Send(conversation::CONV_MESSAGE, st.text);
          break;
        case Step::Number:
          ok = client->SendNumber(st.code, st.number);
          break;
        case Step::Release:
          ok = client->Send(conversation::CONV_RELEASE);
          break;
        case Step::Finished:
          ok = client->Send(conversation::CONV_FINISHED, {}, false);
          break;
        case Step::Send:
          // `hasNumber` tells "send 4", which carries no data, from "send 4 0", which carries four
          // zero bytes.
          ok = st.hasNumber ? client->SendNumber(st.code, st.number) : client->Send(st.code);
          break;
        case Step::Summary:
          ok = WriteSummary();
          break;
        case Step::Sleep:
          std::this_thread::sleep_for(std::chrono::milliseconds(st.number));
          break;
        // At most 3000 checks 10 ms apart, about 30 seconds; after that the script goes on even if
        // the file never appeared.
        case Step::StallUntil:
          // Bounded, so a stalled stand-in never outlives a test run by much.
          for (int i = 0; i < 3000 && !std::filesystem::exists(st.text); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          break;
        case Step::Exit:
          return static_cast<int>(st.number);
        case Step::Kill:
          ::kill(::getpid(), SIGKILL);
          break;
        case Step::ResizeView:
          ok = client->ResizeView(st.number);
          break;
        case Step::Signal:
          ok = client->Signal();
          break;
        case Step::PingPong:
          // Stops at the first round trip that fails; a count of zero succeeds without signalling.
          for (uint32_t i = 0; ok && i < st.number; ++i) ok = client->Ping();
          break;
      }
      if (!ok) return Fail(kExitConversation, "the library stopped answering");
    }
    return kExitOk;
  }
};

}  // namespace

// Switches and script are checked before any shared object is opened, so a bad command line or
// script ends the program without touching the conversation.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto sw = ParseSwitches(args, &error);
  if (!sw) return Fail(kExitUsage, error);

  std::optional<std::vector<Step>> steps;
  // An unset or empty variable selects the usual run.
  if (const char* path = std::getenv(kScriptEnv); path && *path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return Fail(kExitScript, std::string("cannot read the script ") + path);
    std::stringstream text;
    text << f.rdbuf();
    steps = ParseScript(text.str(), &error);
    if (!steps) return Fail(kExitScript, error);
  }

  auto client = Client::Open(sw->suffix(), sw->processId(), &error);
  if (!client) return Fail(kExitObjects, error);
  // The greeting has to be read before the first message, because `Send` writes over the start of
  // the view.
  if (client->Greeting() != conversation::kGreeting)
    return Fail(kExitConversation, "unknown conversation version: " + client->Greeting());
  // Takes the go-ahead that precedes the first message. Left waiting, it could be mistaken for the
  // answer to that message.
  if (!client->WaitStart()) return Fail(kExitConversation, "the library never said start");

  Run run{*sw, &*client, {}};
  return steps ? run.Scripted(*steps) : run.Default();
}
