#include "geom/isolate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dulko::geom::detail {
namespace {

constexpr std::size_t kTrailerSize = sizeof kAnswerTrailer - 1;
constexpr char kReaderName[] = "dulko_reader";

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor const&) = delete;
  Descriptor& operator=(Descriptor const&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Processor ticks the process has used so far, from /proc; -1 when unknown.
long long cpuTicks(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "re");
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

// A descriptor that follows the process itself, not its number; -1 where the system has none
// (before Linux 5.3), and the caller falls back to the number.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void killReader(pid_t pid, int pidfd) {
#ifdef SYS_pidfd_send_signal
  if (pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0) return;
#endif
  (void)pidfd;
  ::kill(pid, SIGKILL);
}

// The reader's exit status; ECHILD when there is none to read (the host ignores SIGCHLD, or
// reaped it first).
int reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Starts argv with `end` as its standard input and output, /dev/null as its standard error and
// nothing else of ours open, every signal at its default and none blocked.
int spawn(std::vector<std::string> const& argv, int end, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  if (int e = ::posix_spawn_file_actions_init(&actions); e != 0) return e;
  posix_spawnattr_t attributes;
  if (int e = ::posix_spawnattr_init(&attributes); e != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return e;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  int error = ::posix_spawn_file_actions_adddup2(&actions, end, STDIN_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, end, STDOUT_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Descriptors of the host opened without close-on-exec must not reach the reader either.
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes, &all);
  if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (error == 0) {
    std::vector<char*> args;
    for (std::string const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return error;
}

// `folder/dulko_reader` when folder is a non-empty absolute path and the program is there.
std::string readerIn(std::string const& file) {
  if (file.empty() || file[0] != '/') return {};
  std::string path = file.substr(0, file.rfind('/') + 1) + kReaderName;
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

}  // namespace

std::string readerPath() {
  // secure_getenv: a set-user-id host never runs a program its caller names.
  if (char const* named = ::secure_getenv("DULKO_READER"); named != nullptr && named[0] != '\0') return named;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&readerPath), &info) != 0 && info.dli_fname != nullptr) {
    if (std::string path = readerIn(info.dli_fname); !path.empty()) return path;
  }
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  return readerIn(std::string(exe, static_cast<std::size_t>(n)));
}

IsolatedRun runIsolated(std::vector<std::string> const& argv, std::string const& input,
                        IsolationLimits const& limits) {
  IsolatedRun run;
  if (argv.empty() || argv[0].empty()) return run;
  // A socket rather than pipes: sending to a reader that died must give EPIPE, never SIGPIPE.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return run;
  Descriptor ours(ends[0]);
  Descriptor theirs(ends[1]);
  if (theirs.get() <= STDERR_FILENO) {
    // Where the host closed its standard descriptors; duplicating onto itself would keep
    // close-on-exec set and leave the reader without input.
    theirs.reset(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (theirs.get() < 0) return run;
  }
  if (::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK) != 0) return run;
  pid_t pid = -1;
  if (spawn(argv, theirs.get(), pid) != 0) return run;
  theirs.reset();
  // The reader cannot finish before its input is closed, so this names our reader.
  Descriptor pidfd(openPidfd(pid));

  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::duration<double>(limits.wallSeconds);
  auto stall = std::chrono::duration<double>(limits.stallSeconds);
  auto lastProgress = Clock::now();
  long long lastTicks = -1;
  bool timedOut = false;
  std::size_t sent = 0;
  bool sending = true;
  if (input.empty()) {
    ::shutdown(ours.get(), SHUT_WR);
    sending = false;
  }
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{ours.get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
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
    if (sending && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      std::size_t chunk = std::min<std::size_t>(input.size() - sent, std::size_t(1) << 20);
      ssize_t n = ::send(ours.get(), input.data() + sent, chunk, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        lastProgress = Clock::now();
        if (sent == input.size()) {
          ::shutdown(ours.get(), SHUT_WR);
          sending = false;
        }
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        sending = false;  // the reader stopped reading: its answer, or its end, tells why
      }
    }
    if ((p.revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
    ssize_t n = ::read(ours.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;  // reset: the reader died with input unread
    }
    if (n == 0) break;  // the reader closed its end: done or dead
    lastProgress = Clock::now();
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ours.reset();

  // End of its output: the reader is gone or about to be; give it the time left to exit.
  if (!timedOut && pidfd.get() >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{pidfd.get(), POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    } while (ready < 0 && errno == EINTR);
    timedOut = ready == 0;
  }
  int status = 0;
  if (timedOut) {
    killReader(pid, pidfd.get());
    reap(pid, status);
    run.output.clear();
    run.status = IsolatedStatus::timedOut;
    return run;
  }
  int waitError = reap(pid, status);
  bool complete = run.output.size() >= kTrailerSize &&
                  run.output.compare(run.output.size() - kTrailerSize, kTrailerSize, kAnswerTrailer) == 0;
  // A host that ignores SIGCHLD leaves no exit status to read; the trailer still tells.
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
