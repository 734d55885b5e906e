#include "core/atomic_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace dulko {
namespace {

// Ours alone, so two writers of one process never pick the same name; the process id keeps
// apart writers of different processes.
std::atomic<unsigned> temporaryCount{0};

// Keeps the temporary's name within the file system's limit for one name.
constexpr std::size_t kNamePart = 64;

int writeAll(int fd, std::string_view bytes, const FileCalls& calls) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Nothing there can be replaced whole: the bytes go to what the path opens, as a plain write does.
int writeInPlace(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  int fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = writeAll(fd, bytes, calls);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int syncFolder(const std::string& folder, const FileCalls& calls) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = calls.fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename is all they offer.
  return error == EINVAL ? 0 : error;
}

}  // namespace

int replaceFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  if (path.empty()) return ENOENT;
  struct stat old {};
  bool replacing = ::stat(path.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) return errno;
  struct stat link {};
  bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if ((replacing && !S_ISREG(old.st_mode)) || (!replacing && isLink)) return writeInPlace(path, bytes, calls);

  std::string target = path;
  if (isLink) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real == nullptr) return errno;
    target = real.get();
  }
  // A file this process may not write stays refused, as opening it for writing would be; the
  // rename alone asks only the folder.
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string prefix = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." +
                       name.substr(0, kNamePart) + "." + std::to_string(::getpid()) + ".";

  // Private until it is whole; it gets the old file's bits only then.
  mode_t mode = replacing ? 0600 : 0666;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = prefix + std::to_string(temporaryCount.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int error = writeAll(fd, bytes, calls);
  if (error == 0 && replacing) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only a privileged writer may give the file back to its owner; others keep it as theirs.
      [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0 && calls.fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && calls.rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  return syncFolder(folder, calls);
}

}  // namespace dulko
