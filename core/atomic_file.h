#pragma once
// Replacing a file so that whoever reads it, and whatever stops the writer (a kill, a full disk,
// a folder that refuses writes), finds either the old file whole or the new one whole.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace dulko {

// The system calls a replacement makes that can fail on their own; the defaults are the real
// calls. A caller passes its own to make one of them fail where it wants.
struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode) = [](const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
  };
  ssize_t (*write)(int fd, const void* bytes, std::size_t size) = ::write;
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(const char* from, const char* to) = ::rename;
};

// Writes `bytes` to a new file beside `path` (a unique name, created exclusively), flushes it to
// the disk, renames it over `path` and flushes the folder. A file the process may not write is
// refused (EACCES) as a plain write would refuse it. A file that is replaced keeps its
// permission bits (and, where the process may set them, its owner); a new one gets 0666 less the
// umask, as a plain create would. A link to a regular file is followed and the link kept. A path
// that names no regular file to replace (a device, a pipe, a dangling link) is written in place,
// as nothing can be renamed over it. On a failure before the rename the new file is removed and
// `path` is left as it was; once renamed, only the folder's flush can still fail. Gives 0, or the
// errno of the step that failed.
int replaceFile(const std::string& path, std::string_view bytes, const FileCalls& calls = {});

}  // namespace dulko
