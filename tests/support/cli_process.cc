// Starting, killing and waiting for emblemix-cli children: fork and exec
// with only async-signal-safe calls between them, output through pipes that
// close on exec so that one child never holds another's output open.
#include "tests/support/cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

#ifndef EMBLEMIX_CLI
#error "EMBLEMIX_CLI must name the emblemix-cli executable"
#endif

namespace emblemix::stress {

namespace {

using Clock = std::chrono::steady_clock;

// Takes the descriptor by reference and leaves -1 behind, so closing twice is harmless: a gate's
// destructor may follow Open(), and a process's destructor may follow Wait().
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A copy of the built emblemix-cli, readable and runnable by nobody too,
// so that a rebuild during a long run cannot swap the program under it.
struct PrivateCli {
  PrivateCli() : path(dir / "emblemix-cli") {
    std::filesystem::copy_file(EMBLEMIX_CLI, path);
    ::chmod(path.c_str(), 0755);
    ::chmod(dir.path().c_str(), 0755);
  }
  // Must stay declared before path, because members are initialised in declaration order and path
  // is built from dir.
  emblemix::testing::TempDir dir;
  std::string path;
};

}  // namespace

const std::string& CliPath() {
  static const PrivateCli cli;
  return cli.path;
}

Gate::Gate() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

Gate::~Gate() {
  CloseFd(fds_[0]);
  CloseFd(fds_[1]);
}

// No byte is ever written: closing the last write end gives every waiting read an end of file,
// which releases all the children at once.
void Gate::Open() { CloseFd(fds_[1]); }

CliProcess::CliProcess(const Launch& launch) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> words;
  words.push_back(CliPath());
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings in words, so words must not change from here until the
  // exec.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const bool drop = launch.unprivileged && ::geteuid() == 0;
  const int gateWait = launch.gate ? launch.gate->waitEnd() : -1;
  const int gateOpen = launch.gate ? launch.gate->openEnd() : -1;
  const std::string cannotStart = "cannot start " + words.front() + "\n";
  struct timespec delay;
  // Splits the nanoseconds as timespec needs them: 1500000000 becomes 1 s and 500000000 ns.
  delay.tv_sec = static_cast<time_t>(launch.delay.count() / 1000000000);
  delay.tv_nsec = static_cast<long>(launch.delay.count() % 1000000000);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe2 failed");
  }
  // Taken before the fork, so the measured time also includes any wait at the gate and the delay.
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    if (gateWait >= 0) {
      if (gateOpen >= 0) ::close(gateOpen);  // else this child would hold its own gate shut
      char c;
      for (;;) {
        const ssize_t got = ::read(gateWait, &c, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
      }
    }
    if (delay.tv_sec > 0 || delay.tv_nsec > 0) {
      // An interrupted nanosleep stores the time left back into delay, so the loop sleeps only the
      // remainder.
      while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
      }
    }
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 1 and 2 survive the
    // exec while the original pipe ends close.
    if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(125);
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(125);
    // The user id goes last, since after giving up root the process could no longer change its
    // groups.
    if (drop &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(125);
    }
    ::execv(argv[0], argv.data());
    (void)!::write(2, cannotStart.data(), cannotStart.size());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
  // A throwing constructor gets no destructor call, so the read ends are closed by hand here.
  if (pid_ < 0) {
    CloseFd(out_);
    CloseFd(err_);
    throw std::runtime_error("fork failed");
  }
}

CliProcess::~CliProcess() {
  // The guard matters: kill with -1 would signal every process the test may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  CloseFd(out_);
  CloseFd(err_);
}

void CliProcess::Kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

Finished CliProcess::Wait(std::chrono::milliseconds limit) {
  Finished result;
  const auto deadline = Clock::now() + limit;
  // Clamped at 0 because poll takes a negative timeout as waiting without limit.
  const auto left = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  while (out_ >= 0 || err_ >= 0) {
    // poll skips negative descriptors, so a stream that has already ended can keep its place in
    // the array.
    struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, left());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the time is up
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        CloseFd(i == 0 ? out_ : err_);
      }
    }
  }
  int status = 0;
  // Closed pipes do not prove that the child has ended, so its exit is polled for under the same
  // deadline. waitpid is tried before the clock, so a child that has already exited is not
  // reported as timed out.
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.took = Clock::now() - started_;
  // The child is reaped and its number may be reused, so Kill() and the destructor must no longer
  // signal it.
  pid_ = -1;
  CloseFd(out_);
  CloseFd(err_);
  // A child ended by a signal keeps code at -1.
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

Finished RunCli(const Launch& launch, std::chrono::milliseconds limit) {
  CliProcess process(launch);
  return process.Wait(limit);
}

std::chrono::nanoseconds MedianRunTime(const Launch& launch, int runs,
                                       const std::function<void()>& reset) {
  std::vector<std::chrono::nanoseconds> times;
  for (int i = 0; i < runs; ++i) {
    reset();
    const Finished run = RunCli(launch);
    if (run.code != 0) {
      throw std::runtime_error("a timing run failed with code " + std::to_string(run.code) + ": " +
                               run.err);
    }
    times.push_back(run.took);
  }
  std::sort(times.begin(), times.end());
  // With 9 runs this is index 4, the middle one; an even count gives the upper of the two middle
  // times. At least one run is required.
  return times[times.size() / 2];
}

std::string Millis(std::chrono::nanoseconds t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(t.count()) / 1e6);
  return text;
}

int CountFromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  // Text left after the digits, as in "12x", is refused, and the upper bound keeps the cast to int
  // lossless.
  if (*end != '\0' || n < 1 || n > 10000000) {
    throw std::runtime_error(std::string(name) + " must be a whole number above 0");
  }
  return static_cast<int>(n);
}

void GiveToNobody(const std::string& path) {
  if (::geteuid() != 0) return;
  if (::lchown(path.c_str(), kNobody, kNobody) != 0) {
    throw std::runtime_error("cannot give " + path + " to nobody");
  }
}

}  // namespace emblemix::stress
