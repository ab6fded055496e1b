// The POSIX file backend against the real system: error causes, locks held
// by another process, and permissions as an unprivileged user (root ignores
// file permissions, so those cases drop to the user "nobody" first).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/logo_insertion.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/recording_host.h"

namespace emblemix {
namespace {

using testing::ExpectedPatch;
using testing::FileExists;
using testing::FirmwareFixture;
using testing::RecordingHost;
using testing::TempDir;

constexpr uid_t kNobody = 65534;

// Runs `body` as the user nobody in a child process (directly when not root)
// and returns what it returned.
std::string RunAsNobody(const std::function<std::string()>& body) {
  if (geteuid() != 0) return body();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string result = "could not become nobody";
    if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) result = body();
    (void)!write(fds[1], result.data(), result.size());
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return result;
}

// The host calls of one OK command, a line each, and the text of a
// FileError if one left it.
std::string RunInsert(const FirmwareFixture& f, int n) {
  const testing::InsertRun run = testing::RunInsert(f.firmwarePath, f.picturePath, n);
  std::string result;
  for (const auto& call : run.calls) result += call + "\n";
  if (!run.error.empty()) result += "error " + run.error + "\n";
  return result;
}

void GiveToNobody(const FirmwareFixture& f) {
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(f.dir.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(f.firmwarePath.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(f.picturePath.c_str(), kNobody, kNobody), 0);
}

TEST(PosixFiles, UnprivilegedUserMeetsPermissions) {
  {
    SCOPED_TRACE("read-only source: the new firmware stays beside it");
    FirmwareFixture f;
    GiveToNobody(f);
    ASSERT_EQ(chmod(f.firmwarePath.c_str(), 0444), 0);
    EXPECT_EQ(RunAsNobody([&] { return RunInsert(f, 3); }),
              "number 3\nstatus \nnumber 4\nstatus BesideSource\n");
    EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
    EXPECT_EQ(ReadFileBytes(f.outputPath), ExpectedPatch(f.firmware, f.picture, 3));
  }
  {
    SCOPED_TRACE("read-only folder: no temporary file");
    FirmwareFixture f;
    GiveToNobody(f);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0555), 0);
    EXPECT_EQ(RunAsNobody([&] { return RunInsert(f, 3); }),
              "number 3\nstatus \nmessage NoOutputFile\n");
    EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
    EXPECT_FALSE(FileExists(f.outputPath));
  }
  {
    SCOPED_TRACE("unreadable firmware: access denied, not \"not found\"");
    FirmwareFixture f;
    GiveToNobody(f);
    ASSERT_EQ(chmod(f.firmwarePath.c_str(), 0200), 0);
    EXPECT_EQ(RunAsNobody([&] { return RunInsert(f, 3); }),
              "number 3\nstatus \nerror Access to " + f.firmwarePath + " was denied.\n");
  }
}

// Holds a lock (exclusive, or shared as a reader would) on a file from
// another process while alive.
class LockedByAnotherProcess {
 public:
  explicit LockedByAnotherProcess(const std::string& path, int how = LOCK_EX) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(release_[1]);
      const int fd = open(path.c_str(), O_RDONLY);
      flock(fd, how);
      (void)!write(ready[1], "x", 1);
      char c;
      (void)!read(release_[0], &c, 1);  // until the parent closes its end
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char c;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
  }
  ~LockedByAnotherProcess() {
    close(release_[1]);
    waitpid(child_, nullptr, 0);
  }

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
};

TEST(PosixFiles, FileHeldByAnotherProgramIsASharingViolation) {
  FirmwareFixture f;
  {
    LockedByAnotherProcess lock(f.firmwarePath);
    RecordingHost host;
    EXPECT_THAT([&] { InsertLogo(f.firmwarePath, f.picturePath, 1, host); },
                ::testing::ThrowsMessage<FileError>(
                    "A sharing violation occurred while accessing " + f.firmwarePath + "."));
  }
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
  EXPECT_FALSE(FileExists(f.outputPath));
}

TEST(PosixFiles, PictureIsSharedWithReadersButNotWithAnExclusiveHolder) {
  FirmwareFixture f;
  {
    LockedByAnotherProcess reader(f.picturePath, LOCK_SH);
    EXPECT_EQ(RunInsert(f, 1), "number 1\nstatus \nnumber 2\nstatus OverSource\n");
  }
  LockedByAnotherProcess holder(f.picturePath, LOCK_EX);
  EXPECT_EQ(RunInsert(f, 2),
            "number 2\nstatus \nerror A sharing violation occurred while accessing " +
                f.picturePath + ".\n");
}

TEST(PosixFiles, OpenFailuresKeepTheirOwnCause) {
  TempDir dir;
  WriteFileBytes(dir / "plain.dat", {1});
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0666), 0);
  ASSERT_EQ(symlink("loop.dat", (dir / "loop.dat").c_str()), 0);
  const struct {
    std::string path;
    FileError::Cause cause;
    OpenMode mode;
  } cases[] = {
      {dir / "missing.dat", FileError::fileNotFound, OpenMode::Read},
      {dir / "plain.dat/inside.dat", FileError::fileNotFound, OpenMode::Read},  // file as folder
      {dir.path().string(), FileError::accessDenied, OpenMode::Read},           // a folder
      {dir / std::string(300, 'x'), FileError::badPath, OpenMode::Read},        // name too long
      // Never blocks: a FIFO with no writer, one with no reader, a device.
      {dir / "fifo.dat", FileError::accessDenied, OpenMode::Read},
      {dir / "fifo.dat", FileError::accessDenied, OpenMode::ReadShared},
      {dir / "fifo.dat", FileError::accessDenied, OpenMode::WriteExisting},
      {"/dev/zero", FileError::accessDenied, OpenMode::Read},
      {dir / "loop.dat", FileError::badPath, OpenMode::Read},
  };
  for (const auto& c : cases) {
    File file;
    const std::optional<FileError> error = file.TryOpen(c.path, c.mode);
    ASSERT_TRUE(error.has_value()) << c.path;
    EXPECT_EQ(error->cause(), c.cause) << c.path;
    EXPECT_EQ(error->fileName(), c.path);
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST(PosixFiles, RelativePathsAreReportedInFull) {
  TempDir dir;
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  File file;
  const std::optional<FileError> error = file.TryOpen("missing.dat", OpenMode::Read);
  std::filesystem::current_path(before);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->text(), dir / "missing.dat" + " was not found.");
}

// What a killed run of ours leaves at `path` (it died between naming its
// work file and renaming it into place): a file, or a second name of
// `linkOf`, that carries the mark naming it, which nobody holds.
void LeaveAsKilledRun(const std::string& path, const std::string& linkOf = "") {
  if (linkOf.empty()) {
    WriteFileBytes(path, {1});
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  } else {
    ASSERT_EQ(link(linkOf.c_str(), path.c_str()), 0);
  }
  const std::string name = std::filesystem::path(path).filename().string();
  ASSERT_EQ(setxattr(path.c_str(), "user.emblemix.work", name.data(), name.size(), 0), 0);
}

// A new work file removes the work files of killed runs in its folder, and
// nothing else: not a live run's (held), not a user's file that is only
// named like one, not a read-only or a hard-linked one.
TEST(PosixFiles, NewWorkFileRemovesOnlyWorkFilesOfKilledRuns) {
  TempDir dir;
  FileSystem& fs = NativeFileSystem();
  // The firmware this run holds, as an insert does while it makes its work file.
  const std::string firmware = dir / "fw.dat";
  WriteFileBytes(firmware, {7});
  const FileHandle firmwareHeld = fs.Open(firmware, OpenMode::ReadWrite);
  std::string live;
  const FileHandle held = fs.CreateTemp(dir.path().string(), live);
  const std::vector<std::string> orphans = {dir / "~emblemix-0123abcd.tmp",
                                            // A killed backup's link of the firmware we hold.
                                            dir / "~emblemix-89abcdef.tmp.link"};
  LeaveAsKilledRun(orphans[0]);
  LeaveAsKilledRun(orphans[1], firmware);
  std::vector<std::string> others = {
      dir / "~emblemix-0123abcd.tmp.bak", dir / "~emblemix-0123ABCD.tmp",
      dir / "~emblemix-0123abc.tmp", dir / "emblemix-0123abcd.tmp", dir / "fw.tmp",
      dir / "~emblemix-0123abcd.tmp.link.dat",
      // Named as ours, but never made by a run of ours.
      dir / "~emblemix-11111111.tmp", dir / "~emblemix-22222222.tmp.link"};
  for (const auto& path : others) WriteFileBytes(path, {2});
  // A user's read-only file and a user's hard link of the firmware, named as ours.
  const std::string readOnly = dir / "~emblemix-33333333.tmp";
  WriteFileBytes(readOnly, {2});
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const std::string userLink = dir / "~emblemix-44444444.tmp";
  ASSERT_EQ(link(firmware.c_str(), userLink.c_str()), 0);
  // Marked, but read-only, or renamed from the name its mark gives, or a
  // work file that got a second name since: none is a killed run's to remove.
  const std::string markedReadOnly = dir / "~emblemix-55555555.tmp";
  LeaveAsKilledRun(markedReadOnly);
  ASSERT_EQ(chmod(markedReadOnly.c_str(), 0400), 0);
  const std::string renamed = dir / "~emblemix-66666666.tmp";
  LeaveAsKilledRun(dir / "~emblemix-77777777.tmp");
  ASSERT_EQ(rename((dir / "~emblemix-77777777.tmp").c_str(), renamed.c_str()), 0);
  const std::string linked = dir / "~emblemix-88888888.tmp";
  LeaveAsKilledRun(linked);
  ASSERT_EQ(link(linked.c_str(), (dir / "kept-by-user").c_str()), 0);
  others.insert(others.end(), {readOnly, userLink, markedReadOnly, renamed, linked});
  // A killed run's leftover, but held by another process, as a live run of
  // another program holds its work file.
  const std::string busy = dir / "~emblemix-00000001.tmp";
  LeaveAsKilledRun(busy);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(busy.c_str(), O_RDONLY);
    char c = flock(fd, LOCK_EX) == 0 ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');

  std::string made;
  fs.Close(fs.CreateTemp(dir.path().string(), made), made);
  (void)!write(release[1], &c, 1);
  waitpid(holder, nullptr, 0);
  for (const auto& path : orphans) EXPECT_FALSE(FileExists(path)) << path;
  for (const auto& path : others) EXPECT_TRUE(FileExists(path)) << path;
  EXPECT_TRUE(FileExists(busy));
  EXPECT_EQ(ReadFileBytes(firmware), Bytes{7});
  fs.Close(held, live);
  fs.Close(firmwareHeld, firmware);
}

}  // namespace
}  // namespace emblemix
