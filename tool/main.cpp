// dulko3d: replays a command script or describes a saved project, saves and exports what it
// built, and prints, stores or checks the plain-text report.
#include <cstdio>
#include <string>
#include <vector>

#include "tool/cli.h"

int main(int argc, char** argv) {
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
