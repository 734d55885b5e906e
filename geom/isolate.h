#pragma once
// Runs a piece of work in a forked child process, so that a reader of untrusted bytes that
// crashes, loops or exhausts memory costs the caller an error value, never the process.
// Internal to geom/.
#include <cstddef>
#include <functional>
#include <string>

namespace dulko::geom::detail {

struct IsolationLimits {
  double cpuSeconds = 300;       // processor time of the child, then it is killed
  double wallSeconds = 600;      // time the caller waits for the child's answer
  double stallSeconds = 15;      // time the child may use no processor and send nothing (a deadlock)
  std::size_t memoryBytes = std::size_t(8) << 30;  // address space the child may add
};

enum class IsolatedStatus { ok, failed, timedOut, unavailable };

struct IsolatedRun {
  IsolatedStatus status = IsolatedStatus::unavailable;
  std::string output;  // what the work returned, when status is ok
};

// Calls `work` in a child process and hands back the bytes it returned. failed: the child
// died (a signal, a limit, an exception); timedOut: it was killed after wallSeconds, or after
// stallSeconds without progress (a lock another thread held at the fork never comes free);
// unavailable: no child could be started. The child writes nothing to the caller's output.
IsolatedRun runIsolated(std::function<std::string()> const& work, IsolationLimits const& limits);

}  // namespace dulko::geom::detail
