// dulko_reader: reads untrusted STEP or BREP bytes for the engine in a process of its own, so
// that a hostile file that crashes, loops or swells the kernel's reader costs an error only.
//
//   dulko_reader step|brep <processor seconds> <address-space bytes, 0 for no limit>
//
// Reads the bytes from standard input and writes the answer, then the trailer, to standard
// output. The engine starts it with nothing else open and waits on it with its own limits.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "geom/exchange_reader.h"
#include "geom/isolate.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reserves terabytes of shadow memory up front: no address-space limit.
#define DULKO_READER_NO_AS_LIMIT 1
#endif

namespace {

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

bool readAll(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

#ifndef DULKO_READER_NO_AS_LIMIT
// The process's current address space in bytes, from /proc; 0 when unknown.
std::size_t currentAddressSpace() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return 0;
  unsigned long pages = 0;
  int got = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  if (got != 1) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}
#endif

// No core files, processor time (SIGXCPU at the soft limit, SIGKILL at the hard one) and
// address space beyond what the process holds now.
bool limitSelf(double cpuSeconds, unsigned long long memoryBytes) {
  rlimit core{0, 0};
  if (::setrlimit(RLIMIT_CORE, &core) != 0) return false;
  rlimit cpu{};
  cpu.rlim_cur = static_cast<rlim_t>(std::ceil(cpuSeconds));
  cpu.rlim_max = cpu.rlim_cur + 2;
  if (::setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
#ifndef DULKO_READER_NO_AS_LIMIT
  if (memoryBytes > 0) {
    std::size_t base = currentAddressSpace();
    if (base == 0) return false;
    rlimit as{};
    as.rlim_cur = as.rlim_max = static_cast<rlim_t>(base + memoryBytes);
    if (::setrlimit(RLIMIT_AS, &as) != 0) return false;
  }
#else
  (void)memoryBytes;
#endif
  return true;
}

int usage() {
  std::fputs("usage: dulko_reader step|brep <processor seconds> <address-space bytes>\n", stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  std::string kind = argv[1];
  if (kind != "step" && kind != "brep") return usage();
  char* end = nullptr;
  errno = 0;
  double cpuSeconds = std::strtod(argv[2], &end);
  if (errno != 0 || *end != '\0' || !(cpuSeconds >= 1)) return usage();
  unsigned long long memoryBytes = std::strtoull(argv[3], &end, 10);
  if (errno != 0 || *end != '\0' || argv[3][0] == '-') return usage();
  // The limits hold before a byte of input is looked at.
  if (!limitSelf(cpuSeconds, memoryBytes)) return 70;
  try {
    std::string input;
    if (!readAll(STDIN_FILENO, input)) return 74;
    // The answer goes out on a descriptor of its own; whatever the kernel prints goes nowhere.
    int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out < 0 || quiet < 0 || ::dup2(quiet, STDOUT_FILENO) < 0) return 71;
    ::close(quiet);
    using namespace dulko::geom::detail;
    std::string answer = kind == "step" ? readStepAnswer(input) : readBrepAnswer(input);
    if (!writeAll(out, answer.data(), answer.size()) ||
        !writeAll(out, kAnswerTrailer, sizeof kAnswerTrailer - 1)) {
      return 74;
    }
  } catch (...) {
    return 70;  // out of memory under the limit, most likely
  }
  // The answer is out: skip the kernel's static destructors, which only cost time here.
  std::fflush(nullptr);
  ::_exit(0);
}
