// Replacing a file whole: what it keeps of the old file, and what any failure leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_folder.h"
#include "core/atomic_file.h"
#include "tests/common/scratch_mount.h"

namespace dulko {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Replace = test_support::TempFolderTest;

TEST_F(Replace, KeepsTheOldFilesBitsAndLinksAndGivesANewFileTheUmasksBits) {
  const fs::path file = root / "doc.json";
  std::ofstream(file) << "old";
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(replaceFile(file.string(), "new text"), 0);
  EXPECT_EQ(contentOf(file), "new text");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  mode_t mask = ::umask(027);
  int fresh = replaceFile((root / "fresh").string(), "");
  ::umask(mask);
  ASSERT_EQ(fresh, 0);
  ASSERT_EQ(::stat((root / "fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_size, 0);

  // A link to a file stays a link; the file it names gets the bytes.
  fs::create_symlink("doc.json", root / "link");
  ASSERT_EQ(replaceFile((root / "link").string(), "through the link"), 0);
  EXPECT_TRUE(fs::is_symlink(root / "link"));
  EXPECT_EQ(contentOf(file), "through the link");
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"doc.json", "fresh", "link"}));

  // What cannot be replaced is written as it stands; a folder cannot be written at all.
  EXPECT_EQ(replaceFile("/dev/null", "discarded"), 0);
  EXPECT_EQ(replaceFile(root.string(), "x"), EISDIR);
  EXPECT_EQ(replaceFile((root / "no" / "such").string(), "x"), ENOENT);
}

// Each call of the seam counts; the one at `failAt` fails with `error`. The first write takes only
// half of what it is given, as a write may.
struct Injected {
  static inline int calls = 0;
  static inline int failAt = -1;
  static inline int error = 0;
  static bool fails() { return calls++ == failAt; }
};

FileCalls injected() {
  FileCalls calls;
  calls.open = [](const char* path, int flags, mode_t mode) {
    if (Injected::fails()) return errno = Injected::error, -1;
    return ::open(path, flags, mode);
  };
  calls.write = [](int fd, const void* bytes, std::size_t size) -> ssize_t {
    if (Injected::fails()) return errno = Injected::error, -1;
    return ::write(fd, bytes, Injected::calls == 2 ? size / 2 : size);
  };
  calls.fsync = [](int fd) {
    if (Injected::fails()) return errno = Injected::error, -1;
    return ::fsync(fd);
  };
  calls.rename = [](const char* from, const char* to) {
    if (Injected::fails()) return errno = Injected::error, -1;
    return ::rename(from, to);
  };
  return calls;
}

TEST_F(Replace, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  const fs::path file = root / "document.json";
  const std::string bytes(10000, 'n');
  // Calls in order: open, write (half), write (the rest), fsync of the file, rename, fsync of the
  // folder. A half write is no failure: it goes on with the rest.
  struct Case {
    int failAt, error;
    bool replaced;
  };
  const std::vector<Case> cases{{0, EROFS, false}, {2, ENOSPC, false}, {3, EIO, false},
                                {4, EXDEV, false},  {5, EIO, true},    {5, EINVAL, true}};
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "the old project";
    Injected::calls = 0;
    Injected::failAt = c.failAt;
    Injected::error = c.error;
    int got = replaceFile(file.string(), bytes, injected());
    SCOPED_TRACE(c.failAt);
    // A folder that cannot be flushed has no flush to offer: no failure.
    EXPECT_EQ(got, c.error == EINVAL ? 0 : c.error);
    EXPECT_EQ(contentOf(file), c.replaced ? bytes : "the old project");
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"document.json"});
  }
  Injected::failAt = -1;
}

TEST_F(Replace, WritersOfOneFileNeverMixTheirBytes) {
  const fs::path file = root / "shared.report";
  std::vector<std::thread> writers;
  for (char c : {'a', 'b', 'c', 'd'}) {
    writers.emplace_back([&file, c] {
      for (int i = 0; i < 25; ++i) EXPECT_EQ(replaceFile(file.string(), std::string(4096, c)), 0);
    });
  }
  for (std::thread& writer : writers) writer.join();
  std::string last = contentOf(file);
  ASSERT_EQ(last.size(), 4096u);
  EXPECT_EQ(last, std::string(4096, last[0]));
  EXPECT_EQ(namesIn(root), std::vector<std::string>{"shared.report"});
}

// A real file system that fills up or refuses writes; only where the test may mount one.
TEST_F(Replace, AFullOrReadOnlyFileSystemKeepsTheOldFile) {
  test_support::ScratchMount disk("size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a scratch file system here";
  const fs::path file = fs::path(disk.folder()) / "document.json";
  ASSERT_EQ(replaceFile(file.string(), "the old project"), 0);
  EXPECT_EQ(replaceFile(file.string(), std::string(256 * 1024, 'x')), ENOSPC);
  EXPECT_EQ(contentOf(file), "the old project");
  EXPECT_EQ(namesIn(disk.folder()), std::vector<std::string>{"document.json"});
  ASSERT_TRUE(disk.makeReadOnly());
  EXPECT_EQ(replaceFile(file.string(), "new"), EROFS);
  EXPECT_EQ(contentOf(file), "the old project");
}

}  // namespace
}  // namespace dulko
