// The real emblemix-cli as a child process of a stress test: started at
// once or held at a gate so that two start together, run as the user nobody
// when the test runs as root, killed at a chosen moment, and always waited
// for with a time limit so that a command that blocks fails its test instead
// of hanging the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace emblemix::stress {

// The user and group unprivileged runs take when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// Two pipe ends that hold children back until Open() is called, so that
// they start together.
class Gate {
 public:
  Gate();
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  // Lets every child waiting at the gate go on.
  void Open();
  int waitEnd() const { return fds_[0]; }
  int openEnd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// The emblemix-cli every run starts: a private copy of the one built,
// made on first use and removed when the tests end.
const std::string& CliPath();

struct Launch {
  explicit Launch(std::vector<std::string> arguments) : args(std::move(arguments)) {}

  std::vector<std::string> args;  // after the program name
  std::string cwd;                // "" keeps the test's folder
  // As root: run as uid and gid kNobody with no extra groups, so that file
  // permissions apply. Otherwise the test's own user already meets them.
  bool unprivileged = false;
  // When set, the child waits at this gate before it starts.
  const Gate* gate = nullptr;
  // Slept after the gate, before the program starts.
  std::chrono::nanoseconds delay{0};
};

struct Finished {
  int code = -1;          // the exit code when the program exited
  int signal = 0;         // the signal that ended it, if one did
  bool timedOut = false;  // it did not end in time and was killed
  std::string out, err;
  std::chrono::nanoseconds took{0};  // from Start to the end of the child
};

class CliProcess {
 public:
  explicit CliProcess(const Launch& launch);
  ~CliProcess();  // kills and reaps a child still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::chrono::steady_clock::time_point started() const { return started_; }
  // Sends SIGKILL (a child that has already exited is not affected).
  void Kill();
  // Collects the output and the end of the child; kills it after `limit`.
  Finished Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::chrono::steady_clock::time_point started_;
};

// Runs one command to its end (or its time limit).
Finished RunCli(const Launch& launch, std::chrono::milliseconds limit = std::chrono::seconds(30));

// The median time of `runs` runs of `launch`, each preceded by `reset`
// (which puts the files back as they were).
std::chrono::nanoseconds MedianRunTime(const Launch& launch, int runs,
                                       const std::function<void()>& reset);

// "12.3 ms"
std::string Millis(std::chrono::nanoseconds t);

// A whole number from the environment variable `name`, or `fallback`.
int CountFromEnvironment(const char* name, int fallback);

// Gives `path` to kNobody when the tests run as root (so that an
// unprivileged run owns its folder and files); does nothing otherwise.
void GiveToNobody(const std::string& path);

}  // namespace emblemix::stress
