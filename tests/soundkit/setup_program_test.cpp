// The setup as a user meets it: the built program with its input on a pipe,
// and in a terminal (tmux) when tmux is installed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPoeh = "P\xc3\xb6h.\n";

using testsupport::Child;

// The program started with `args`, its input on a pipe.
Child Start(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUORVANE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::StartChild(argv);
}

// Ends the input (unless `keepInput`) and waits for the end (a hang fails
// after 30 s); returns the exit code and puts what the program wrote in
// `text`.
int Finish(Child& c, std::string& text, bool keepInput = false) {
  const testsupport::ChildRun run = testsupport::FinishChild(c, keepInput);
  if (run.timedOut) ADD_FAILURE() << "the program did not end";
  text += run.out;
  return run.exitCode;
}

struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/quorvane-setup-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    path = name;
  }
  ~TempDir() { fs::remove_all(path); }
  size_t Entries() const {
    return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
  }
};

TEST(SetupProgram, EscInAnyMenuEndsWithPoehBeforeTheShow) {
  for (const char* input :
       {"\x1b", "\r\x1b", "\n\r\x1b", "\x1b[B\r\x1b", "\x1b[B\x1b[B\x1b[A\r\r\x1b"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    TempDir frames;
    Child c = Start({"--headless", "--frames-dir", frames.path.string(), "--keys", "esc@5"});
    ASSERT_EQ(write(c.input, input, std::string(input).size()), ssize_t(std::string(input).size()));
    std::string text;
    EXPECT_EQ(Finish(c, text), 0);
    EXPECT_EQ(text, kPoeh);
    EXPECT_EQ(frames.Entries(), 0u);
  }
}

TEST(SetupProgram, EndOfInputTakesTheDefaultsAndTheShowRuns) {
  for (const char* input : {"", "\r", "\x1b[B\r\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    TempDir frames;
    Child c = Start({"--headless", "--frames-dir", frames.path.string(), "--keys", "esc@5"});
    ASSERT_EQ(write(c.input, input, std::string(input).size()), ssize_t(std::string(input).size()));
    std::string text;
    EXPECT_EQ(Finish(c, text), 0);
    EXPECT_EQ(text.find("P\xc3\xb6h."), std::string::npos);
    EXPECT_NE(text.find("qim"), std::string::npos) << text;
    EXPECT_GT(frames.Entries(), 0u);
  }
}

// The choices reach the sound: the headless sink writes the format it was
// opened with into the WAV header.
TEST(SetupProgram, ChosenRateAndModeAreWhatPlays) {
  const struct {
    const char* input;
    uint32_t rate;
    uint16_t channels, bits;
  } cases[] = {
      {"", 44100, 2, 16},
      {"\x1b[B\r\x1b[H\r\x1b[H\r", 8000, 1, 8},          // mixing device, lowest rate, 8-bit mono
      {"\r\x1b[F\r\x1b[A\x1b[A\r", 48000, 2, 8},         // autodetect, highest rate, 8-bit stereo
      {"\x1b[B\n\x1b[A\x1b[A\n\x1b[A\n", 22050, 1, 16},  // 16-bit mono
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    TempDir dir;
    const std::string wav = (dir.path / "out.wav").string();
    Child child = Start({"--headless", "--wav", wav, "--keys", "esc@70"});
    const std::string input = c.input;
    ASSERT_EQ(write(child.input, input.data(), input.size()), ssize_t(input.size()));
    std::string text;
    EXPECT_EQ(Finish(child, text), 0);
    std::FILE* f = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t header[36] = {};
    EXPECT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    const auto le = [&header](int at, int bytes) {
      uint32_t v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = v << 8 | header[at + i];
      return v;
    };
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 12, 4), "fmt ");
    EXPECT_EQ(le(22, 2), c.channels);
    EXPECT_EQ(le(24, 4), c.rate);
    EXPECT_EQ(le(34, 2), c.bits);
  }
}

TEST(SetupProgram, SigtermWhileWaitingForKeysEndsAtOnce) {
  TempDir frames;
  Child c = Start({"--headless", "--frames-dir", frames.path.string()});
  std::this_thread::sleep_for(300ms);  // the setup is now waiting on the open pipe
  kill(c.pid, SIGTERM);
  std::string text;
  const int exitCode = Finish(c, text, true);  // no end of input that could end the setup
  EXPECT_EQ(exitCode, 128 + SIGTERM);
  EXPECT_EQ(text, "");
  EXPECT_EQ(frames.Entries(), 0u);
}

// tmux on a private server.
struct Tmux {
  // A server of its own for every session: a server still going down after
  // kill-server would refuse a new session on the same socket.
  std::string socket = "quorvane-setup-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  static inline int count = 0;
  std::string Command(const std::string& args) const { return "tmux -L " + socket + " " + args; }
  bool Run(const std::string& args) const {
    return testsupport::RunShell(Command(args) + " >/dev/null 2>&1").exitCode == 0;
  }
  std::string Screen() const { return testsupport::RunShell(Command("capture-pane -p")).out; }
  // Waits up to 10 s for `needle` on the screen.
  bool Shows(const std::string& needle) const {
    for (int i = 0; i < 500; ++i) {
      if (Screen().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  ~Tmux() { Run("kill-server"); }
};

bool HaveTmux() {
  return testsupport::RunShell("command -v tmux").exitCode == 0;
}

// Each flow runs the program from a small shell script in its own tmux
// session; the script notes the program's id, its exit code and whether the
// terminal's modes came back unchanged.
TEST(SetupProgram, MenusInATerminal) {
  if (!HaveTmux()) SKIP_UNLESS_CI("tmux is not installed (scripts/install-deps test)");
  const char* kSignal = "SIGTERM";  // instead of keys: the program gets SIGTERM
  const struct {
    std::vector<std::pair<const char*, const char*>> steps;  // keys, then what must show
    const char* end;
  } flows[] = {
      {{{"Down Enter", "Select Mixing Rate"}, {"Escape", "EXIT=0"}}, "P\xc3\xb6h."},
      {{{"End Enter", "EXIT=0"}}, "qim"},
      {{{"Enter", "Select Mixing Rate"},
        {"Home Down End Enter", "Select Output Mode"},
        {"Up Escape", "EXIT=0"}},
       "P\xc3\xb6h."},
      {{{"Enter", "Select Mixing Rate"}, {"Enter", "Select Output Mode"}, {"Enter", "EXIT=0"}},
       "qim"},
      {{{"Down Enter", "Select Mixing Rate"}, {kSignal, "EXIT=143"}}, "EXIT=143"},
  };
  TempDir dir;
  const fs::path script = dir.path / "run.sh";
  const fs::path pidFile = dir.path / "pid";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "modes=$(stty -g)\n"
                 "sh -c 'echo $$ > %s; exec %s --headless --keys esc@5'\n"
                 "echo EXIT=$?\n"
                 "[ \"$(stty -g)\" = \"$modes\" ] && echo TERMINAL=RESTORED\n"
                 "sleep 30\n",
                 pidFile.c_str(), QUORVANE_BINARY);
    std::fclose(f);
  }
  for (const auto& flow : flows) {
    fs::remove(pidFile);
    Tmux tmux;
    ASSERT_TRUE(tmux.Run("new-session -d -x 80 -y 25 'sh " + script.string() + "'"));
    ASSERT_TRUE(tmux.Shows("MIDAS Sound System v0.40a configuration")) << tmux.Screen();
    ASSERT_TRUE(tmux.Shows("Select Sound Card")) << tmux.Screen();
    for (const auto& [keys, shown] : flow.steps) {
      if (keys == kSignal) {
        pid_t pid = 0;
        if (std::FILE* f = std::fopen(pidFile.c_str(), "r")) {
          if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
          std::fclose(f);
        }
        ASSERT_GT(pid, 0);
        kill(pid, SIGTERM);
      } else {
        ASSERT_TRUE(tmux.Run(std::string("send-keys ") + keys));
      }
      ASSERT_TRUE(tmux.Shows(shown)) << "after " << keys << ":\n" << tmux.Screen();
    }
    ASSERT_TRUE(tmux.Shows("TERMINAL=RESTORED")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find(flow.end), std::string::npos) << tmux.Screen();
  }
}

}  // namespace
