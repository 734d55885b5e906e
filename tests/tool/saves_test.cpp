// What the tool's writes leave when the file system is full or read-only or the tool is killed
// mid-save, and what describe reads of a project folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/common/temp_folder.h"
#include "core/sha256.h"
#include "serial/document/json.h"
#include "tests/common/scratch_mount.h"
#include "tool/cli.h"

extern char** environ;

namespace dulko::cli {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran tool(const std::vector<std::string>& args, const FileCalls& calls = {}) {
  Ran r;
  r.status = main(args, r.out, r.err, {}, calls);
  return r;
}

std::string bytesOf(const fs::path& path) {
  std::string text;
  EXPECT_TRUE(readFile(path.string(), text)) << path;
  return text;
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Every entry below `folder` with its bytes (folders as "/"), so that a stray or cut file shows.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      entries.push_back(name + "/");
      continue;
    }
    std::string bytes = bytesOf(entry.path());
    entries.push_back(name + " " + sha256Hex(bytes.data(), bytes.size()));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A box: a model whose project has no assets.
const std::string kBox =
    "dcmd 1\nsketch on XY -> $s\nrect $s at (0, 0) width \"10\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"3\"\n!pump\n";

// The report describe gives of folder/p.dulko.
std::string described(const fs::path& folder) {
  Ran r = tool({"describe", (folder / "p.dulko").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Saves the old model as `folder`/p.dulko beside an STL, a STEP and a report of it.
void saveOld(const fs::path& folder, const std::string& script) {
  fs::create_directories(folder / "p.dulko");
  Ran saved = tool({"run", script, "--save", (folder / "p.dulko" / "document.json").string(), "--stl",
                    (folder / "old.stl").string(), "--step", (folder / "old.step").string(), "--update",
                    (folder / "old.report").string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_TRUE(fs::exists(folder / "p.dulko" / "assets"));
}

// root/scripts holds an old and a new model, each a box with canvases whose images the project
// keeps as assets, and a box alone that saves no asset; `saveOld` saves the old model as a project.
class Saves : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(root / "scripts");
    for (auto [name, images, size] : {std::tuple{"old", 2, 128 << 10}, std::tuple{"new", 3, 256 << 10}}) {
      std::string lines = "dcmd 1\n";
      for (int i = 0; i < images; ++i) {
        std::string image = std::string(name) + std::to_string(i) + ".png";
        put(root / "scripts" / image, "\x89PNG\r\n\x1a\n" + std::string(static_cast<std::size_t>(size), image[0] + i));
        lines += "canvas \"" + image + "\" on XY\n";
      }
      put(root / "scripts" / (std::string(name) + ".dcmd"),
          lines + "param h = \"" + std::to_string(images) + " mm\"\n" + kBox.substr(7));
    }
    put(root / "scripts" / "box.dcmd", kBox);
  }

  std::string script(const std::string& name) const { return (root / "scripts" / (name + ".dcmd")).string(); }

  void saveOld(const fs::path& folder) { dulko::cli::saveOld(folder, script("old")); }
};

enum class Fault { full, readOnly };

// Each write the tool makes meets the fault: a scratch file system that is full or read-only
// where the test may mount one, else a write or a create that fails as it would there. The
// message and status are the usual ones for a file that cannot be written, and nothing that was
// there changes.
void refusedWritesKeepEverything(Fault fault, const fs::path& elsewhere, const std::string& oldScript,
                                 const std::string& script, const std::string& box) {
  test_support::ScratchMount disk("size=4m");
  const fs::path folder = disk.mounted() ? fs::path(disk.folder()) : elsewhere;
  saveOld(folder, oldScript);
  const std::string report = described(folder);
  FileCalls calls;
  if (fault == Fault::full && disk.mounted()) {
    // Fill every page that is left.
    int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(65536, 'f');
    for (std::size_t size : {chunk.size(), std::size_t{4096}, std::size_t{1}}) {
      while (::write(fd, chunk.data(), size) > 0) {
      }
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(fd);
  } else if (fault == Fault::full) {
    calls.write = [](int, const void*, std::size_t) -> ssize_t { return errno = ENOSPC, -1; };
  } else if (disk.mounted()) {
    ASSERT_TRUE(disk.makeReadOnly());
  } else {
    calls.open = [](const char*, int, mode_t) { return errno = EROFS, -1; };
  }

  const std::string doc = (folder / "p.dulko" / "document.json").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"run", script, "--save", doc}, "cannot write the assets beside " + doc + "\n"},
      {{"run", box, "--save", doc}, "cannot write " + doc + "\n"},
      {{"run", box, "--stl", (folder / "old.stl").string()}, "cannot write " + (folder / "old.stl").string() + "\n"},
      {{"run", box, "--step", (folder / "old.step").string()}, "cannot write " + (folder / "old.step").string() + "\n"},
      {{"run", box, "--update", (folder / "old.report").string()},
       "cannot write " + (folder / "old.report").string() + "\n"},
  };
  const std::vector<std::string> before = tree(folder);
  for (const Case& c : cases) {
    Ran r = tool(c.args, calls);
    EXPECT_EQ(r.status, 2) << c.args[3];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tree(folder), before) << c.args[3];
  }
  EXPECT_EQ(described(folder), report);
}

TEST_F(Saves, AFullFileSystemKeepsTheOldProjectAndFiles) {
  refusedWritesKeepEverything(Fault::full, root / "full", script("old"), script("new"), script("box"));
}

TEST_F(Saves, AReadOnlyFolderKeepsTheOldProjectAndFiles) {
  refusedWritesKeepEverything(Fault::readOnly, root / "read-only", script("old"), script("new"),
                              script("box"));
}

// The tool killed at moments spread over its run, the save included: the project it leaves is
// the old one or the new one, each whole, and describes exactly as that one does.
TEST_F(Saves, AKillDuringTheSaveLeavesTheOldProjectOrTheNewOneWhole) {
  const fs::path pristine = root / "pristine";
  const fs::path fresh = root / "fresh";
  saveOld(pristine);
  saveOld(fresh);
  ASSERT_EQ(tool({"run", script("new"), "--save", (fresh / "p.dulko" / "document.json").string()}).status, 0);
  const std::string oldDoc = bytesOf(pristine / "p.dulko" / "document.json");
  const std::string newDoc = bytesOf(fresh / "p.dulko" / "document.json");
  const std::string oldReport = described(pristine), newReport = described(fresh);
  ASSERT_NE(oldReport, newReport);

  const fs::path work = root / "work";
  const std::string doc = (work / "p.dulko" / "document.json").string();
  auto reset = [&] {
    fs::remove_all(work);
    fs::copy(pristine, work, fs::copy_options::recursive);
  };
  // Starts the tool on a fresh copy of the old project and returns once it creates its first file
  // there, that is when the save begins. The watch (`watch`) also sees the renames.
  using Clock = std::chrono::steady_clock;
  int watch = -1;
  auto startSave = [&]() -> pid_t {
    reset();
    watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    for (const fs::path& folder : {work / "p.dulko", work / "p.dulko" / "assets"}) {
      EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    std::vector<std::string> words{DULKO3D_PROGRAM, "run", script("new"), "--save", doc};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    pollfd ready{watch, POLLIN, 0};
    while (::poll(&ready, 1, 10) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
    }
    return pid;
  };
  // How long the save takes, up to the document's rename, so that the kills spread over it all.
  pid_t first = startSave();
  const auto begun = Clock::now();
  bool renamed = false;
  alignas(inotify_event) char events[4096];
  for (pollfd ready{watch, POLLIN, 0}; !renamed && ::poll(&ready, 1, 60000) == 1;) {
    ssize_t n = ::read(watch, events, sizeof events);
    for (char* at = events; n > 0 && at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      renamed = renamed || ((event->mask & IN_MOVED_TO) != 0 && std::strcmp(event->name, "document.json") == 0);
      at += sizeof(inotify_event) + event->len;
    }
  }
  const double window = 1.2 * std::chrono::duration<double>(Clock::now() - begun).count();
  ::close(watch);
  ASSERT_TRUE(renamed);
  ASSERT_EQ(::waitpid(first, nullptr, 0), first);

  // The same project describes the same: each state left is described once.
  std::map<std::vector<std::string>, std::string> reports;
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kRuns = 15;
#else
  constexpr int kRuns = 30;
#endif
  int old = 0;
  for (int i = 0; i < kRuns; ++i) {
    pid_t pid = startSave();
    ::close(watch);
    std::this_thread::sleep_for(std::chrono::duration<double>(window * i / (kRuns - 1)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::string left = bytesOf(work / "p.dulko" / "document.json");
    ASSERT_TRUE(left == oldDoc || left == newDoc) << "run " << i << " left " << left.size() << " bytes";
    std::vector<std::string> state;
    for (const std::string& entry : tree(work / "p.dulko")) {
      if (entry.find("/.") == std::string::npos && entry[0] != '.') state.push_back(entry);  // not a temporary
    }
    auto known = reports.find(state);
    const std::string& report = known != reports.end() ? known->second : reports[state] = described(work);
    const std::string& expected = left == oldDoc ? oldReport : newReport;
    EXPECT_TRUE(report == expected) << "run " << i << " describes otherwise from: "
                                    << report.substr(std::mismatch(report.begin(), report.end(), expected.begin(),
                                                                   expected.end()).first - report.begin(), 200);
    old += left == oldDoc ? 1 : 0;
  }
  std::printf("kills over a save of %.3f s kept the old project %d times of %d\n", window / 1.2, old, kRuns);
}

// The names of the files of `folder` opened (or read, with `read`) while `run` ran.
std::set<std::string> touched(const fs::path& folder, std::uint32_t mask, const std::function<void()>& run) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), mask), 0);
  run();
  std::set<std::string> names;
  alignas(inotify_event) char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) names.insert(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return names;
}

TEST_F(Saves, DescribeReadsOnlyTheAssetsTheDocumentNames) {
  saveOld(root);
  const fs::path assets = root / "p.dulko" / "assets";
  std::set<std::string> named;
  for (const auto& entry : fs::directory_iterator(assets)) named.insert(entry.path().filename().string());
  const std::string report = described(root);
  // Large files that name no asset of the document: sparse, so they cost no disk.
  std::set<std::string> strays;
  for (const char* seed : {"one", "two", "three"}) {
    std::string name = sha256Hex(seed, std::strlen(seed)) + ".brep";
    put(assets / name, "");
    fs::resize_file(assets / name, std::uintmax_t{200} << 20);
    strays.insert(name);
  }
  std::string out;
  std::set<std::string> opened = touched(assets, IN_OPEN | IN_ACCESS, [&] { out = described(root); });
  EXPECT_EQ(out, report);
  EXPECT_EQ(opened, named);
}

// An asset file cut short is there but damaged: told so, not as missing like one taken away.
TEST_F(Saves, DescribeTellsADamagedAssetFileFromAMissingOne) {
  saveOld(root);
  const fs::path assets = root / "p.dulko" / "assets";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(assets)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  fs::resize_file(files[0], fs::file_size(files[0]) / 2);
  fs::remove(files[1]);
  const std::string project = (root / "p.dulko").string();
  const Ran ran = tool({"describe", project});
  const std::string damaged = files[0].stem().string(), missing = files[1].stem().string();
  EXPECT_NE(ran.err.find(project + ": the file " + files[0].string() + " of asset " + damaged +
                         " is damaged: its bytes are not the asset's (they do not give its digest) — put back that "
                         "file from an intact copy of the project\n"),
            std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find(project + ": the document names asset " + missing + ", but no file " + assets.string() + "/" +
                         missing + ".* holds it — keep the project's assets folder beside the document\n"),
            std::string::npos)
      << ran.err;
}

TEST_F(Saves, DescribeRefusesADocumentTooLargeToReadWithoutReadingIt) {
  const fs::path project = root / "big.dulko";
  fs::create_directories(project);
  put(project / "document.json", "");
  fs::resize_file(project / "document.json", serial::kMaxJsonTextSize + 1);
  const std::string refusal = "the document did not load: document-invalid: the document is too large to read (at byte 0)";
  for (const fs::path& input : {project, project / "document.json"}) {
    Ran r;
    std::set<std::string> read = touched(project, IN_ACCESS, [&] { r = tool({"describe", input.string()}); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")),
              "dreport 1 describe " + input.filename().string() + "\nerror\n  " + refusal);
    EXPECT_EQ(r.err, input.string() + ": error: " + refusal + "\n");
    EXPECT_TRUE(read.empty());
  }
}

}  // namespace
}  // namespace dulko::cli
