// dulko3d: replays a command script or describes a saved project, saves and exports what it
// built, and prints, stores or checks the plain-text report.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/cli.h"

int main(int argc, char** argv) {
  // The kernel's mesher takes a large block per face and frees it straight away. With glibc's
  // defaults such blocks are mapped and unmapped each time, or the heap is trimmed after them,
  // and the next face faults the pages in again. The tool keeps them; the library itself never
  // changes its host's allocator.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  auto flush = [](std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    text.clear();
  };
  int status = dulko::cli::main(args, out, err, flush);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
