// The built program started where no display can be opened and no video driver
// was asked for: it says so in one line and ends with a failure, rather than
// running unseen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace {

struct Outcome {
  bool Ended = false;  // false: killed after the watchdog's wait
  int ExitCode = -1;   // -1 when it did not exit by itself
  std::string Errors;  // what it wrote to standard error
};

// Runs the program in `folder` with the environment less `dropped` plus
// `added`; gives up and kills it after `watchdogSeconds`.
Outcome RunProgram(const std::string& folder, const std::vector<std::string>& dropped,
                   const std::vector<std::string>& added, int watchdogSeconds) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool drop = false;
    for (const std::string& name : dropped) drop = drop || text.rfind(name + "=", 0) == 0;
    if (!drop) environment.push_back(text);
  }
  environment.insert(environment.end(), added.begin(), added.end());
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  const std::string program = NUPURIKA_PROGRAM_PATH;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  Outcome outcome;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return outcome;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    return outcome;
  }
  // Read until the program closes its end, then wait for it to exit; the
  // watchdog gives up after its time.
  int waitedMs = 0;
  const int limitMs = watchdogSeconds * 1000;
  for (bool open = true; open && waitedMs < limitMs;) {
    pollfd wait = {pipeEnds[0], POLLIN, 0};
    const int ready = poll(&wait, 1, 100);
    if (ready == 0) {
      waitedMs += 100;
      continue;
    }
    char chunk[512];
    const ssize_t got = ready > 0 ? read(pipeEnds[0], chunk, sizeof(chunk)) : -1;
    if (got <= 0) open = false;
    else outcome.Errors.append(chunk, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  pid_t ended = 0;
  for (; (ended = waitpid(child, &status, WNOHANG)) == 0 && waitedMs < limitMs; waitedMs += 10) usleep(10000);
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return outcome;
  }
  outcome.Ended = true;
  if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
  return outcome;
}

struct NoDisplayCase {
  const char* Name;
  const char* Display;  // DISPLAY given to the program, or null for none
};

class NoDisplayTest : public test_support::TempFolderTest, public ::testing::WithParamInterface<NoDisplayCase> {
 protected:
  NoDisplayTest() : TempFolderTest("nodisplay") {}
};

TEST_P(NoDisplayTest, SaysSoInOneLineAndEndsWithAFailure) {
  std::vector<std::string> added = {"SDL_AUDIODRIVER=dummy"};
  if (GetParam().Display != nullptr) added.push_back(std::string("DISPLAY=") + GetParam().Display);
  const Outcome outcome =
      RunProgram(Dir(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}, added, 60);
  ASSERT_TRUE(outcome.Ended) << "still running after 60 s: the game ran with no window";
  EXPECT_EQ(outcome.ExitCode, 1);
  // The line may follow what the system's display libraries print themselves.
  const std::string line = "no display to open the window on";
  const size_t at = outcome.Errors.find(line);
  ASSERT_NE(at, std::string::npos) << outcome.Errors;
  EXPECT_EQ(outcome.Errors.find(line, at + 1), std::string::npos) << "said once";
  EXPECT_NE(outcome.Errors.find("SDL_VIDEODRIVER", at), std::string::npos) << "says how to ask for a driver";
  EXPECT_EQ(outcome.Errors.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Program, NoDisplayTest,
                         ::testing::Values(NoDisplayCase{"Unset", nullptr},
                                           // an X display number no server listens on
                                           NoDisplayCase{"Unreachable", ":4093"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& param) {
                           return std::string(param.param.Name);
                         });

}  // namespace
