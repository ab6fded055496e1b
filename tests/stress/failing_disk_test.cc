// A disk that fails just as the new firmware is renamed into place: the
// rename itself works in memory, but making the folder's new entry durable
// does not. The insert must say so (a file error naming the file it wrote),
// never "OK". The disk is an ext4 image on a loop device whose backing
// store runs out at that moment (root, losetup and mkfs.ext4).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/logo_insertion.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_files.h"

namespace emblemix::stress {
namespace {

using emblemix::testing::FaultFileSystem;
using emblemix::testing::TempDir;

// The first line `command` prints; "" when it fails.
std::string Output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  std::string text = got && status == 0 ? line : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool Shell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// A 64 MiB ext4 disk mounted for as long as the object lives: a loop
// device on a sparse image in a 16 MiB tmpfs, so that once Fail() has
// filled the tmpfs, every write of a block the disk never wrote fails.
class FailingDisk {
 public:
  FailingDisk() {
    backing_ = dir_ / "backing";
    mount_ = dir_ / "mnt";
    std::filesystem::create_directory(backing_);
    std::filesystem::create_directory(mount_);
    if (::mount("tmpfs", backing_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m") != 0) return;
    backed_ = true;
    const std::string image = backing_ + "/disk.img";
    if (!Shell("truncate -s 64M " + image) || !Shell("mkfs.ext4 -q -F " + image)) return;
    loop_ = Output("losetup -f --show " + image);
    mounted_ = !loop_.empty() && ::mount(loop_.c_str(), mount_.c_str(), "ext4", 0, nullptr) == 0;
  }
  ~FailingDisk() {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    if (!loop_.empty()) Shell("losetup -d " + loop_);
    if (backed_) ::umount2(backing_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& folder() const { return mount_; }
  // The disk's writes fail from now on; true when the tmpfs is full.
  bool Fail() {
    return !Shell("dd if=/dev/zero of=" + backing_ + "/fill bs=1M") &&
           std::filesystem::space(backing_).available == 0;
  }

 private:
  TempDir dir_;
  std::string backing_, mount_, loop_;
  bool backed_ = false, mounted_ = false;
};

TEST(FailingDisk, AFolderThatCannotBeMadeDurableIsAFileError) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  if (!Shell("command -v losetup && command -v mkfs.ext4")) {
    GTEST_SKIP() << "needs losetup and mkfs.ext4";
  }
  const struct {
    const char* name;
    bool writable;   // the new firmware replaces fw.dat; else it goes beside it
    const char* at;  // the operation before which the disk fails
    const char* shown;
  } cases[] = {
      {"beside the firmware", false, "Rename tmp fwnew.dat", "fwnew.dat"},
      {"over the firmware", true, "Replace tmp fw.dat", "fw.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailingDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no loop device could be mounted";
    const std::string fw = disk.folder() + "/fw.dat", pic = disk.folder() + "/logo.bmp";
    WriteFileBytes(fw, MakeSampleFirmware(3));
    WriteFileBytes(pic, MakeDemoLogo());
    ASSERT_TRUE(Shell("sync"));
    FaultFileSystem fs;
    if (!c.writable) fs.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
    bool failed = false;
    fs.BeforeEach([&](const std::string& entry) {
      if (entry == c.at && !failed) failed = disk.Fail();
    });
    const testing::InsertRun run = testing::RunInsert(fw, pic, 2, fs);
    ASSERT_TRUE(failed) << "the disk could not be made to fail";
    EXPECT_EQ(run.error, "A hardware I/O error was reported while accessing " + disk.folder() +
                             "/" + c.shown + ".");
    EXPECT_EQ(run.calls, (std::vector<std::string>{"number 2", "status "}));
  }
}

}  // namespace
}  // namespace emblemix::stress
