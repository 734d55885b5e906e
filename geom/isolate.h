#pragma once
// Runs a reader of untrusted bytes as a separate program, so that one that crashes, loops or
// exhausts memory costs the caller an error value, never the process. The program is started
// fresh (no fork of the caller: no locks or threads are inherited), sees only its input on
// standard input and its answer on standard output, and sets its own limits. Internal to geom/.
#include <cstddef>
#include <string>
#include <vector>

namespace dulko::geom::detail {

struct IsolationLimits {
  double cpuSeconds = 300;       // processor time of the reader; it enforces it itself
  double wallSeconds = 600;      // time the caller waits for the reader's answer
  double stallSeconds = 15;      // time the reader may use no processor and send nothing
  std::size_t memoryBytes = std::size_t(8) << 30;  // address space the reader may add
};

enum class IsolatedStatus { ok, failed, timedOut, unavailable };

struct IsolatedRun {
  IsolatedStatus status = IsolatedStatus::unavailable;
  std::string output;  // the answer without its trailer, when status is ok
};

// Every complete answer ends with this, so that a reader cut off mid-write is never taken at
// its word.
inline constexpr char kAnswerTrailer[] = "\x7f" "dulko-end";

// Runs the program argv[0] with the arguments argv, writes input to its standard input and
// hands back what it wrote to its standard output. ok: it exited with status 0 (or left no
// status, for a host that ignores SIGCHLD) after an answer that ends with kAnswerTrailer;
// failed: anything else it did (a signal, a limit, an exit status, a cut answer); timedOut: it
// was ended after wallSeconds, or after stallSeconds using no processor and sending nothing;
// unavailable: it could not be started. Its standard error goes nowhere.
IsolatedRun runIsolated(std::vector<std::string> const& argv, std::string const& input,
                        IsolationLimits const& limits);

// The path of the reader program: $DULKO_READER when set, else "dulko_reader" beside the
// library, else beside the running executable; empty when none is found.
std::string readerPath();

}  // namespace dulko::geom::detail
