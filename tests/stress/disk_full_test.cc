// emblemix-cli on a small tmpfs that has room for the firmware but not for
// a whole second copy: the insert stops with "Disk full", the firmware is
// unchanged and no temporary file is left. Mounting needs root.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/stress/cli_process.h"
#include "tests/stress/cli_texts.h"
#include "tests/stress/folder_state.h"
#include "tests/support/firmware_fixture.h"

namespace emblemix::stress {
namespace {

using emblemix::testing::ExpectedPatch;
using emblemix::testing::TempDir;

// A tmpfs mounted on a fresh folder for as long as the object lives.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& folder, const std::string& options) : folder_(folder) {
    std::filesystem::create_directory(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

TEST(FullDisk, InsertStopsCleanlyWhenTheCopyDoesNotFit) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // The firmware takes 249 pages of 4 KiB and the picture one.
  constexpr long kPage = 4096;
  const struct {
    const char* name;
    std::string options;
    int code;  // 2: "Disk full while accessing <temporary file>."
    const char* err;
  } cases[] = {
      {"no room left at all", "size=" + std::to_string(250 * kPage), 2, nullptr},
      {"room for half a copy (1.5 MiB in all)", "size=1536k", 2, nullptr},
      {"one page short of a copy", "size=" + std::to_string(498 * kPage), 2, nullptr},
      {"room for exactly one copy", "size=" + std::to_string(499 * kPage), 0, nullptr},
      {"no file entry left for the temporary file", "nr_inodes=3", 1, kNoTempFile},
  };
  const Bytes old = MakeSampleFirmware(44), picture = MakeDemoLogo();
  const Bytes patched = ExpectedPatch(old, picture, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir / "small";
    SmallTmpfs disk(folder, c.options);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const std::string fw = folder + "/fw.dat", pic = folder + "/logo.bmp";
    WriteFileBytes(fw, old);
    WriteFileBytes(pic, picture);

    const Finished run = RunCli(Launch({"insert", fw, pic, "7"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.code == 0) {
      EXPECT_EQ(run.out, kWrittenSource);
      EXPECT_EQ(run.err, "");
    } else if (c.err != nullptr) {
      EXPECT_EQ(run.err, c.err);
    } else {
      // It names the temporary file that would not grow.
      const std::string prefix = "Disk full while accessing " + folder + "/";
      ASSERT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
      const std::string rest = run.err.substr(prefix.size());
      EXPECT_TRUE(rest.size() > 2 && IsTempName(rest.substr(0, rest.size() - 2)) &&
                  rest.substr(rest.size() - 2) == ".\n")
          << run.err;
    }
    const FolderState state = InspectFolder(
        folder, {{"fw.dat", {{c.code == 0 ? &patched : &old}}}, {"logo.bmp", {{&picture}}}});
    EXPECT_EQ(state.FaultText(), "");
    EXPECT_EQ(state.tempFiles, 0);
  }
}

}  // namespace
}  // namespace emblemix::stress
