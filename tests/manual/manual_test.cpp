// The manual cannot drift from the engine: its examples are taken out of the text and run.
//   ```dcmd            a whole script (it begins with "dcmd 1"): dulko3d runs it and must exit 0
//                      with nothing on standard error, so every line of it was applied and every
//                      feature built; a listing that is not a whole script fails
//   ```dcmd exit=N     a whole script that must end with exit status N
//   ```dcmd syntax     a listing of forms whose names stand for things made elsewhere: it must read
//                      as script statements
//   ```c               a whole C program: it builds against libdulko and must exit 0
//   ```h               declarations copied from dulko.h: after the header they must compile (C
//                      takes a repeated declaration only when it is the same)
//   ```console         a shell session, run in a fresh folder holding a copy of examples/, with
//                      dulko3d on the PATH: every "$ " line must exit 0, and the lines under it,
//                      when there are any, are its whole output. `<dir>` stands for a prefix the
//                      build was installed into, and app.c for the page's C program.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "serial/script/dcmd_parser.h"

namespace {

struct Block {
  std::string file;
  int line = 0;  // of the opening fence
  std::string info;
  std::string text;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<Block> blocksOf(const std::string& name, const std::string& text) {
  std::vector<Block> blocks;
  std::istringstream in(text);
  std::string line;
  Block* open = nullptr;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (open != nullptr) {
        open = nullptr;
      } else {
        blocks.push_back(Block{name, number, line.substr(3), {}});
        open = &blocks.back();
      }
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  EXPECT_EQ(open, nullptr) << name << ": a code block is not closed";
  return blocks;
}

std::vector<Block> manualBlocks() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(DULKO_MANUAL_DIR)) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<Block> all;
  for (const std::string& name : names) {
    for (Block& block : blocksOf(name, readAll(std::string(DULKO_MANUAL_DIR) + "/" + name))) {
      all.push_back(std::move(block));
    }
  }
  return all;
}

std::string where(const Block& block) { return block.file + ":" + std::to_string(block.line); }

// A folder of its own for each example, removed afterwards.
struct Scratch {
  std::string path;
  Scratch() {
    char pattern[] = "/tmp/dulko-manual-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made != nullptr ? made : "";
  }
  ~Scratch() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string write(const std::string& name, const std::string& text) const {
    std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

// Runs a shell command line in the scratch folder; its exit status, its output in `output`, and
// its standard error there too unless `errors` takes it apart.
int run(const Scratch& scratch, const std::string& command, std::string& output, std::string* errors = nullptr) {
  std::string line =
      "cd '" + scratch.path + "' && " + command + (errors != nullptr ? " > out.txt 2> err.txt" : " > out.txt 2>&1");
  int status = std::system(line.c_str());
  output = readAll(scratch.path + "/out.txt");
  if (errors != nullptr) *errors = readAll(scratch.path + "/err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int expectedExit(const std::string& info) {
  auto at = info.find("exit=");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 5);
}

std::string language(const std::string& info) { return info.substr(0, info.find(' ')); }

bool wholeScript(const Block& block) { return block.text.rfind("dcmd 1", 0) == 0; }

bool syntaxOnly(const Block& block) { return block.info.find(" syntax") != std::string::npos; }

TEST(Manual, HasExamplesOfEveryKind) {
  int scripts = 0, listings = 0, programs = 0, sessions = 0;
  for (const Block& block : manualBlocks()) {
    if (language(block.info) == "dcmd") (wholeScript(block) ? scripts : listings)++;
    if (language(block.info) == "c") ++programs;
    if (language(block.info) == "console") ++sessions;
  }
  EXPECT_GT(scripts, 10);
  EXPECT_GE(listings, 1);
  EXPECT_GE(programs, 1);
  EXPECT_GE(sessions, 2);
}

// A listing either runs as written or says that it shows forms only: a reader cannot tell a
// fragment that runs from one that does not.
TEST(Manual, ListingsRunOrSayTheyShowSyntax) {
  for (const Block& block : manualBlocks()) {
    if (language(block.info) != "dcmd") continue;
    EXPECT_NE(wholeScript(block), syntaxOnly(block))
        << where(block) << ": begin a listing with \"dcmd 1\" so that it runs, or mark it ```dcmd syntax\n"
        << block.text;
  }
}

TEST(Manual, SyntaxListingsRead) {
  for (const Block& block : manualBlocks()) {
    if (language(block.info) != "dcmd" || !syntaxOnly(block)) continue;
    auto parsed = dulko::serial::parse("dcmd 1\n" + block.text);
    EXPECT_TRUE(parsed.ok()) << where(block) << ": " << (parsed.ok() ? "" : parsed.error->message) << "\n"
                             << block.text;
  }
}

// The scripts are many and each is a run of the tool: they are dealt out over slices, which the
// test runner's shards take side by side.
constexpr int kScriptSlices = 6;

class ManualScripts : public ::testing::TestWithParam<int> {};

TEST_P(ManualScripts, RunAsTheTextSays) {
  int at = 0;
  for (const Block& block : manualBlocks()) {
    if (language(block.info) != "dcmd" || !wholeScript(block)) continue;
    if (at++ % kScriptSlices != GetParam()) continue;
    Scratch scratch;
    scratch.write("example.dcmd", block.text);
    std::string output, errors;
    int status = run(scratch, std::string("'") + DULKO_TOOL + "' run example.dcmd", output, &errors);
    EXPECT_EQ(status, expectedExit(block.info)) << where(block) << "\n" << output << errors;
    // A refused line stops the run; a feature that failed, was blocked or warned is named on
    // standard error. A script that is to run cleanly does neither.
    if (expectedExit(block.info) == 0) {
      EXPECT_EQ(errors, "") << where(block) << "\n" << output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, ManualScripts, ::testing::Range(0, kScriptSlices));

TEST(Manual, ProgramsBuildAndRun) {
  for (const Block& block : manualBlocks()) {
    if (language(block.info) != "c") continue;
    Scratch scratch;
    scratch.write("example.c", block.text);
    std::string output;
    std::string build = std::string("'") + DULKO_C_COMPILER + "' " + DULKO_C_FLAGS + " " + DULKO_HEADER_DIRS +
                        " example.c -o example -L'" + DULKO_LIBRARY_DIR + "' -Wl,-rpath,'" + DULKO_LIBRARY_DIR +
                        "' -ldulko -lm";
    ASSERT_EQ(run(scratch, build, output), 0) << where(block) << ": does not build\n" << output;
    EXPECT_EQ(run(scratch, "./example", output), 0) << where(block) << "\n" << output;
  }
}

TEST(Manual, DeclarationsAreTheHeaders) {
  for (const Block& block : manualBlocks()) {
    if (language(block.info) != "h") continue;
    Scratch scratch;
    scratch.write("declarations.c", "#include \"dulko.h\"\n" + block.text);
    std::string output;
    std::string build = std::string("'") + DULKO_C_COMPILER + "' " + DULKO_C_FLAGS + " " + DULKO_HEADER_DIRS +
                        " -fsyntax-only declarations.c";
    EXPECT_EQ(run(scratch, build, output), 0) << where(block) << ": differs from dulko.h\n" << output;
  }
}

struct Command {
  std::string line;
  std::string output;  // empty: not checked
};

std::vector<Command> commandsOf(const std::string& session) {
  std::vector<Command> commands;
  std::istringstream in(session);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("$ ", 0) == 0) {
      commands.push_back({line.substr(2), {}});
    } else if (!commands.empty()) {
      commands.back().output += line + "\n";
    }
  }
  return commands;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The C program of a page (its one ```c block), or "" when it has none.
std::string programOf(const std::string& file) {
  for (const Block& block : blocksOf(file, readAll(std::string(DULKO_MANUAL_DIR) + "/" + file))) {
    if (language(block.info) == "c") return block.text;
  }
  return "";
}

TEST(Manual, SessionsRunAsWritten) {
  for (const Block& block : manualBlocks()) {
    if (language(block.info) != "console") continue;
    bool installs = block.text.find("<dir>") != std::string::npos;
#ifdef DULKO_MANUAL_SANITIZED
    // A program built as the page says has no sanitizer run-time to load the sanitized library.
    if (installs) continue;
#endif
    Scratch scratch;
    std::string output;
    ASSERT_EQ(run(scratch, std::string("cp -R '") + DULKO_EXAMPLES_DIR + "' examples", output), 0) << output;
    std::string session = block.text;
    if (installs) {
      std::string prefix = scratch.path + "/prefix";
      ASSERT_EQ(run(scratch, std::string("cmake --install '") + DULKO_BUILD_DIR + "' --prefix '" + prefix + "'", output),
                0)
          << output;
      session = replaceAll(session, "<dir>", prefix);
    }
    std::string program = programOf(block.file);
    if (!program.empty()) scratch.write("app.c", program);
    for (const Command& command : commandsOf(session)) {
      std::string line = std::string("PATH='") + DULKO_TOOL_DIR + "':\"$PATH\" && " + command.line;
      EXPECT_EQ(run(scratch, line, output), 0) << where(block) << ": " << command.line << "\n" << output;
      if (!command.output.empty()) {
        EXPECT_EQ(output, command.output) << where(block) << ": " << command.line;
      }
    }
  }
}

}  // namespace
