// emblemix-cli on a small tmpfs that has room for the firmware but not for
// a whole second copy, or no file entry left: the insert stops with "Disk
// full" naming the firmware, the firmware is unchanged and no temporary
// file is left. Mounting needs root.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/support/cli_process.h"
#include "tests/support/cli_texts.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/folder_state.h"
#include "tests/support/small_tmpfs.h"

namespace emblemix::stress {
namespace {

using emblemix::testing::ExpectedPatch;
using emblemix::testing::TempDir;

TEST(FullDisk, InsertStopsCleanlyWhenTheCopyDoesNotFit) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // The firmware takes 249 pages of 4 KiB and the picture one.
  constexpr long kPage = 4096;
  const struct {
    const char* name;
    std::string options;
    int code;   // 2: "Disk full while accessing <firmware>."
    bool full;  // not even a picture fits
  } cases[] = {
      {"no room left at all", "size=" + std::to_string(250 * kPage), 2, true},
      {"room for half a copy (1.5 MiB in all)", "size=1536k", 2, false},
      {"one page short of a copy", "size=" + std::to_string(498 * kPage), 2, false},
      {"room for exactly one copy", "size=" + std::to_string(499 * kPage), 0, false},
      {"no file entry left for the temporary file", "nr_inodes=3", 2, true},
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
    } else {
      // It names the firmware it was to replace, never the work file.
      EXPECT_EQ(run.err, "Disk full while accessing " + fw + ".\n");
    }
    if (c.full) {
      // Every command that writes says the same of a full disk.
      const Finished extract = RunCli(Launch({"extract", fw, "1", folder + "/out.bmp"}));
      EXPECT_EQ(extract.code, 2);
      EXPECT_EQ(extract.err, "Disk full while accessing " + folder + "/out.bmp.\n");
    }
    const FolderState state = InspectFolder(
        folder, {{"fw.dat", {{c.code == 0 ? &patched : &old}}}, {"logo.bmp", {{&picture}}}});
    EXPECT_EQ(state.FaultText(), "");
    EXPECT_EQ(state.tempFiles, 0);
  }
}

}  // namespace
}  // namespace emblemix::stress
