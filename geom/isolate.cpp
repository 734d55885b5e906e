#include "geom/isolate.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define DULKO_ISOLATE_NO_AS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DULKO_ISOLATE_NO_AS_LIMIT 1
#endif
#endif

namespace dulko::geom::detail {
namespace {

// Closes every complete answer, so that a child cut off mid-write is never taken at its word.
constexpr char kTrailer[] = "\x7f" "dulko-end";
constexpr std::size_t kTrailerSize = sizeof kTrailer - 1;

bool writeAll(int fd, char const* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The child's current address space in bytes, from /proc; 0 when unknown.
std::size_t currentAddressSpace() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long pages = 0;
  int got = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  if (got != 1) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Processor ticks the process has used so far, from /proc; -1 when unknown.
long long cpuTicks(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  char line[1024];
  std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  char const* p = std::strrchr(line, ')');  // the command name may hold anything
  if (p == nullptr) return -1;
  char state = 0;
  unsigned long long fields[12] = {};
  // state, then ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
  if (std::sscanf(p + 1, " %c %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &state, &fields[0],
                  &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7], &fields[8],
                  &fields[9], &fields[10], &fields[11]) != 13) {
    return -1;
  }
  return static_cast<long long>(fields[10] + fields[11]);
}

[[noreturn]] void runChild(int out, std::function<std::string()> const& work, IsolationLimits const& limits) {
  if (out <= STDERR_FILENO) out = ::fcntl(out, F_DUPFD, STDERR_FILENO + 1);
  if (out < 0) ::_exit(3);
  // Hold no descriptor of the parent's: a pipe of a sibling run must see its end closed.
  if (out > 3) ::close_range(3, static_cast<unsigned>(out) - 1, 0);
  ::close_range(static_cast<unsigned>(out) + 1, ~0U, 0);
  // Quiet: whatever the kernel prints goes nowhere.
  int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    ::close(devnull);
  }
  rlimit cpu{};
  cpu.rlim_cur = static_cast<rlim_t>(std::ceil(limits.cpuSeconds));
  cpu.rlim_max = cpu.rlim_cur + 2;  // SIGXCPU at the soft limit, SIGKILL at the hard one
  ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef DULKO_ISOLATE_NO_AS_LIMIT
  std::size_t base = currentAddressSpace();
  if (base > 0) {
    rlimit as{};
    as.rlim_cur = as.rlim_max = static_cast<rlim_t>(base + limits.memoryBytes);
    ::setrlimit(RLIMIT_AS, &as);
  }
#endif
  try {
    std::string answer = work();
    if (!writeAll(out, answer.data(), answer.size()) || !writeAll(out, kTrailer, kTrailerSize)) ::_exit(3);
  } catch (...) {
    ::_exit(2);
  }
  ::close(out);
  ::_exit(0);
}

}  // namespace

IsolatedRun runIsolated(std::function<std::string()> const& work, IsolationLimits const& limits) {
  IsolatedRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::close(fds[0]);
    runChild(fds[1], work, limits);
  }
  ::close(fds[1]);

  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::duration<double>(limits.wallSeconds);
  bool timedOut = false;
  char buffer[65536];
  auto stall = std::chrono::duration<double>(limits.stallSeconds);
  auto lastProgress = Clock::now();
  long long lastTicks = -1;
  for (;;) {
    auto now = Clock::now();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 250)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      long long ticks = cpuTicks(pid);
      if (ticks != lastTicks) {
        lastTicks = ticks;
        lastProgress = Clock::now();
      } else if (Clock::now() - lastProgress > stall) {
        timedOut = true;
        break;
      }
      continue;
    }
    lastProgress = Clock::now();
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) break;  // the child closed its end: done or dead
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);

  int status = 0;
  int waitError = 0;
  if (!timedOut) {
    // End of file means the child closed its end just before exiting, or died: either way
    // it is gone or about to be.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        waitError = errno;
        break;
      }
    }
  }
  if (timedOut) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.output.clear();
    run.status = IsolatedStatus::timedOut;
    return run;
  }
  bool complete = run.output.size() >= kTrailerSize &&
                  run.output.compare(run.output.size() - kTrailerSize, kTrailerSize, kTrailer) == 0;
  // A caller that ignores SIGCHLD leaves no exit status to read; the trailer still tells.
  bool exited = waitError != 0 ? waitError == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (complete && exited) {
    run.output.resize(run.output.size() - kTrailerSize);
    run.status = IsolatedStatus::ok;
  } else {
    run.output.clear();
    run.status = IsolatedStatus::failed;
  }
  return run;
}

}  // namespace dulko::geom::detail
