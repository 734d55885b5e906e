#pragma once
// A small tmpfs over a fresh temporary folder, for tests of writes that meet a full or read-only
// file system. Only a process that may mount gets one; the others fall back to injected failures.
// The first mount moves the test process into a mount namespace of its own when it can, so a
// test that dies leaves no mount behind on the machine.
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace dulko::test_support {

class ScratchMount {
 public:
  // `options` as for mount(8), e.g. "size=64k".
  explicit ScratchMount(const std::string& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dulko-mount-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    static const bool isolated = ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)isolated;
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  // From now on nothing in it can be written, not even by root.
  bool makeReadOnly() {
    return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                               nullptr) == 0;
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace dulko::test_support
