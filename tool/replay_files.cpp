// File operands of "import" and "canvas": the bytes are staged from inside the script's folder,
// handed to the engine, and the command is then submitted with the asset the engine answered.
// A pending "!expect" settles against the staging's own failure as against a submit's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool/replay.h"
#include "tool/report.h"

namespace dulko::harness {

namespace {

constexpr std::size_t kIdBytes = 65;
constexpr std::uint64_t kMaxStepBytes = 256ull * 1024 * 1024;
constexpr std::uint64_t kMaxImageBytes = 4194304;

bool hasDotDot(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out = resolved;
  std::free(resolved);
  return out;
}

bool inside(const std::string& file, const std::string& folder) {
  if (folder == "/") return file.size() > 1 && file[0] == '/';
  return file.size() > folder.size() + 1 && file.compare(0, folder.size(), folder) == 0 && file[folder.size()] == '/';
}

}  // namespace

struct Replay::Staged {
  DkStatus status = DK_STATUS_OK;
  std::string detail;
  std::string bytes;
};

bool Replay::importFile(const serial::CommandStatement& statement) {
  Staged staged = stage(statement, kMaxStepBytes);
  serial::CommandStatement copy = fileCopy(statement);
  std::vector<std::string> ids;
  std::string source;
  if (staged.status == DK_STATUS_OK) {
    std::uint32_t room = 16;
    std::uint32_t count = 0;
    std::vector<char> slots(std::size_t{room} * kIdBytes, '\0');
    std::array<char, kIdBytes> sourceId{};
    staged.status = dk_engine_import_step(engine, staged.bytes.data(), staged.bytes.size(), slots.data(), room,
                                          &count, sourceId.data());
    if (staged.status == DK_STATUS_INVALID_ARGUMENT && count > room) {
      // Once only, with the room the engine asked for: a second answer that still does not fit
      // is a refusal like any other.
      room = count;
      slots.assign(std::size_t{room} * kIdBytes, '\0');
      sourceId.fill('\0');
      staged.status = dk_engine_import_step(engine, staged.bytes.data(), staged.bytes.size(), slots.data(),
                                            room, &count, sourceId.data());
    }
    source.assign(sourceId.data(), strnlen(sourceId.data(), kIdBytes));
    if (staged.status == DK_STATUS_OK) {
      for (std::uint32_t i = 0; i < count && i < room; ++i) {
        const char* slot = slots.data() + std::size_t{i} * kIdBytes;
        ids.emplace_back(slot, strnlen(slot, kIdBytes));
      }
    } else {
      staged.detail = dk_engine_last_error(engine);
    }
  }
  copy.source = source;
  int settled = settleStaging(staged);
  if (settled >= 0) return settled == 1;
  if (statement.captures.size() > ids.size()) {
    return fail("`import` names " + std::to_string(statement.captures.size()) + " capture(s) but the file holds " +
                std::to_string(ids.size()) + " solid(s)");
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    copy.asset = ids[i];
    copy.captures.clear();
    if (i < statement.captures.size()) copy.captures.push_back(statement.captures[i]);
    if (!command(copy)) return false;
  }
  return true;
}

bool Replay::canvasFile(const serial::CommandStatement& statement) {
  Staged staged = stage(statement, kMaxImageBytes);
  serial::CommandStatement copy = fileCopy(statement);
  if (staged.status == DK_STATUS_OK) {
    std::array<char, kIdBytes> id{};
    staged.status = dk_engine_put_image(engine, staged.bytes.data(), staged.bytes.size(), id.data());
    if (staged.status == DK_STATUS_OK) {
      copy.asset.assign(id.data(), strnlen(id.data(), kIdBytes));
    } else {
      staged.detail = dk_engine_last_error(engine);
    }
  }
  int settled = settleStaging(staged);
  if (settled >= 0) return settled == 1;
  return command(copy);
}

serial::CommandStatement Replay::fileCopy(const serial::CommandStatement& statement) const {
  serial::CommandStatement copy = statement;
  copy.file.clear();
  if (copy.fileName.empty()) {
    std::size_t slash = statement.file.find_last_of("/\\");
    copy.fileName = slash == std::string::npos ? statement.file : statement.file.substr(slash + 1);
  }
  return copy;
}

// Settles a staging against a pending expectation or its own failure: 1 the statement
// succeeded, 0 it failed, -1 go on and submit (a pending expectation then waits for the submit).
int Replay::settleStaging(const Staged& staged) {
  std::string status = dk_status_name(staged.status);
  if (!expectation.empty() && expectation == status) {
    expectation.clear();
    return 1;
  }
  if (staged.status == DK_STATUS_OK) return -1;
  fail(expectation.empty() ? status + ": " + staged.detail : "expected " + takeExpectation() + ", got " + status);
  return 0;
}

// The file operand's bytes. The operand comes from the script, so it must stay inside the
// script's folder; the checks run on the open descriptor, and nothing is read when one fails.
Replay::Staged Replay::stage(const serial::CommandStatement& statement, std::uint64_t limit) const {
  Staged staged;
  const std::string& operand = statement.file;
  std::string path = operand.empty() || operand[0] == '/' ? operand : baseDir + operand;
  auto refuse = [&](DkStatus status, std::string detail) {
    staged.status = status;
    staged.detail = std::move(detail);
    return staged;
  };
  std::string outside = path + " lies outside the script's folder";
  auto tooLarge = [&] {
    return limit == kMaxImageBytes ? std::string("a canvas image is at most 4 MB — scale it down before putting it")
                                   : path + " is larger than 256 MiB, the most a script may import";
  };
  if ((!operand.empty() && operand[0] == '/') || hasDotDot(operand)) return refuse(DK_STATUS_INVALID_ARGUMENT, outside);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    // Said with the folder it was looked for in: a name is read from the script's folder, not
    // from where the tool was started.
    const std::string folder = baseDir.empty() ? std::string("the script's folder (the current one)")
                                               : "the script's folder " + baseDir;
    return refuse(DK_STATUS_NOT_FOUND, "cannot open " + cli::printable(operand) + ": there is no such file in " +
                                           cli::printable(folder) + " — name the file from the script's folder");
  }
  if (fd < 0) return refuse(DK_STATUS_NOT_FOUND, "cannot open " + path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return refuse(DK_STATUS_INVALID_ARGUMENT, path + " is not a regular file");
  }
  std::string folder = realPath(baseDir.empty() ? std::string(".") : baseDir);
  std::string file = realPath("/proc/self/fd/" + std::to_string(fd));
  if (folder.empty() || file.empty() || !inside(file, folder)) return refuse(DK_STATUS_INVALID_ARGUMENT, outside);
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return refuse(DK_STATUS_INVALID_ARGUMENT, tooLarge());
  }
  std::array<char, 4096> chunk;
  for (;;) {
    ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) return refuse(DK_STATUS_NOT_FOUND, "cannot open " + path);
    if (got == 0) break;
    staged.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    // A file that grew past the limit while being read is refused like a large one.
    if (staged.bytes.size() > limit) {
      staged.bytes.clear();
      return refuse(DK_STATUS_INVALID_ARGUMENT, tooLarge());
    }
  }
  return staged;
}

}  // namespace dulko::harness
