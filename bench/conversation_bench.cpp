// One runtime conversation that hands over 40 changed variables, against a bare semaphore
// ping-pong of the same number of messages between the same two processes (this process and
// the stand-in runtime program). Both include starting and reaping the program, so a third
// run that only starts it gives the cost of the messages alone. The launcher starts its
// program outside our children (one fork more), so a fourth run starts it that way: without
// it, the start's difference would be counted as the messages' cost. Prints the ratios.
#include <unistd.h>

#include <poll.h>
#include <sched.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/ipc.h"
#include "platform/process.h"
#include "runtime/launcher/launcher.h"

#include "recorder.h"

namespace {
using namespace ktw;
namespace fs = std::filesystem;

constexpr int kVariables = 40;
// What the stand-in sends in that conversation: a message 9 per variable and the final one,
// then page, message, status and the end.
constexpr int kMessages = kVariables + 1 + 4;

class Host : public rt::ConversationHost {
 public:
  bool NextVariable(bool first, std::string& name, std::string& value) override {
    if (first) next_ = 0;
    if (next_ >= kVariables) return false;
    name = "RI_VAR" + std::to_string(next_);
    value = "value number " + std::to_string(next_);
    ++next_;
    return true;
  }
  void KeepMessage(const std::string&) override {}

 private:
  int next_ = 0;
};

fs::path ScriptFile(const std::string& steps) {
  fs::path p = fs::temp_directory_path() / ("ktw-bench-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(p) << steps;
  return p;
}

void BM_Conversation(benchmark::State& state) {
  ::unsetenv("KTWRUN_SCRIPT");
  rt::LaunchSettings settings;
  settings.handleNumber = 1;
  settings.programDir = fs::path(KTWRUN_PATH).parent_path().string();
  Host host;
  for (auto _ : state) {
    rt::ConversationResults results;
    uint32_t status = 0, page = 0;
    char msg[256];
    if (!rt::RunRuntimeConversation(settings, results, host, {&status, &page, msg, sizeof msg})) {
      state.SkipWithError("conversation failed");
      break;
    }
    while (rt::RuntimeProgramsStillRunning() > 0) ::sched_yield();
  }
}

// How the ping-pong starts the stand-in: as our child, or the launcher's way.
enum class StartAs { Child, Watched };

// The stand-in, told to do `rounds` bare round trips over objects made here.
void PingPong(benchmark::State& state, int rounds, StartAs how = StartAs::Child) {
  fs::path script = ScriptFile("pingpong " + std::to_string(rounds) + "\n");
  ::setenv("KTWRUN_SCRIPT", script.c_str(), 1);
  char pid[16];
  std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(::getpid()));
  const std::string suffix = std::string(pid) + "01";
  const std::vector<std::string> argv = {KTWRUN_PATH, "/HI01", std::string("/HS") + pid, "/B"};
  for (auto _ : state) {
    std::error_code ec;
    auto view = platform::SharedMemory::Create("K&VMapFile" + suffix, 4096, ec);
    auto start = platform::NamedEvent::Create("K&VStart" + suffix, ec);
    auto event = platform::NamedEvent::Create("K&VEvent" + suffix, ec);
    if (!view || !start || !event) {
      state.SkipWithError("cannot create the objects");
      break;
    }
    static constexpr char kGreeting[] = "Conversation Version = 1";
    if (!view->WriteAt(
            0, std::span(reinterpret_cast<const std::uint8_t*>(kGreeting), sizeof kGreeting), ec)) {
      state.SkipWithError("cannot write the greeting");
      break;
    }
    std::optional<platform::Process> child;
    std::optional<platform::WatchedProcess> watched;
    if (how == StartAs::Child)
      child = platform::Process::Spawn(argv, {}, ec);
    else
      watched = platform::SpawnWatched(argv, {}, ec);
    if (!child && !watched) {
      state.SkipWithError("cannot start the stand-in");
      break;
    }
    start->Set();
    for (int i = 0; i < rounds; ++i) {
      event->Wait(-1);
      start->Set();
    }
    if (child) {
      child->Wait(-1, nullptr);
    } else {
      // Without a pidfd (an old kernel) there is nothing to wait on here.
      if (watched->pidfd() < 0) {
        state.SkipWithError("no pidfd for the stand-in");
        break;
      }
      pollfd ended{watched->pidfd(), POLLIN, 0};
      while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
      }
    }
  }
  ::unsetenv("KTWRUN_SCRIPT");
  fs::remove(script);
}

void BM_PingPong(benchmark::State& state) { PingPong(state, kMessages); }
void BM_StartOnly(benchmark::State& state) { PingPong(state, 0); }
void BM_StartWatched(benchmark::State& state) { PingPong(state, 0, StartAs::Watched); }

BENCHMARK(BM_Conversation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StartOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StartWatched)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  auto& t = recorder.times;
  if (!t.count("BM_Conversation") || !t.count("BM_PingPong") || !t.count("BM_StartOnly")) return 0;
  double conv = t["BM_Conversation"], ping = t["BM_PingPong"], start = t["BM_StartOnly"];
  std::printf("conversation / ping-pong (%d messages, start included): %.2f (goal: at most 2)\n",
              kMessages, conv / ping);
  if (ping > start)
    std::printf("conversation / ping-pong, messages alone (start subtracted): %.2f\n",
                (conv - start) / (ping - start));
  if (t.count("BM_StartWatched")) {
    const double watched = t["BM_StartWatched"];
    std::printf("start outside our children / start as a child: %.2f\n", watched / start);
    if (ping > start)
      std::printf(
          "conversation / ping-pong, messages alone (each less its own way of starting): %.2f\n",
          (conv - watched) / (ping - start));
  }
  return 0;
}
