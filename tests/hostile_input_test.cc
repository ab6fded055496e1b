// emblemix-cli given files and paths that are not what an insert expects:
// folders, FIFOs, devices, link loops, a link planted where ...new.dat goes,
// very long paths and names with Cyrillic letters, spaces, a newline or a
// leading dash. Each must end in time with a clear message and the
// documented exit code, and lose nothing. Then what a patched firmware keeps
// of the file it replaces: a link stays a link, its mode, its owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "job/recipe.h"
#include "tests/support/cli_process.h"
#include "tests/support/cli_texts.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/folder_state.h"
#include "tests/support/small_tmpfs.h"

namespace emblemix::stress {
namespace {

namespace fs = std::filesystem;
using emblemix::testing::ExpectedPatch;
using emblemix::testing::TempDir;

// One case's folder: a valid firmware fw.dat and a picture logo.bmp to start
// with, the command to run, and the checks to make once it has run.
struct Scene {
  // Members are initialised in the order declared: dir comes first because fw and pic are built
  // from it, and patched comes after the old and picture bytes it is computed from.
  TempDir dir;
  const Bytes old = MakeSampleFirmware(55);
  const Bytes picture = MakeDemoLogo();
  const Bytes patched = ExpectedPatch(old, picture, 6);
  std::string fw = dir / "fw.dat";
  std::string pic = dir / "logo.bmp";
  // Empty until Insert fills in the arguments; RunCli takes it once the scene is complete.
  Launch launch{{}};
  // Kept for after the run, since they describe the folder as the command must leave it.
  std::vector<std::function<void()>> checks;

  Scene() {
    WriteFileBytes(fw, old);
    WriteFileBytes(pic, picture);
  }
  // Runs insert on `firmware` and `picture` into slot 6.
  void Insert(const std::string& firmware, const std::string& bmp) {
    launch.args = {"insert", firmware, bmp, "6"};
  }
  // fw.dat made read-only and everything given to the unprivileged user
  // who runs the command: the new firmware must go to fwnew.dat.
  void ReadOnlyFirmware() {
    ASSERT_EQ(::chmod(fw.c_str(), 0444), 0);
    GiveAllToNobody();
  }
  // Everything given to the unprivileged user who runs the command.
  void GiveAllToNobody() {
    launch.unprivileged = true;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      GiveToNobody(entry.path().string());
    }
    GiveToNobody(dir.path().string());
  }
  // The recipe of logo.bmp with the default options, beside it.
  std::string MakeRecipe() {
    const std::string path = dir / "logo.emblemix.json";
    const std::string text = WriteRecipe({}, "logo.bmp", picture);
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
    return path;
  }
  // Runs convert on logo.bmp into out.bmp by `recipe`; out.bmp is not left
  // unless a case expects it.
  void ConvertByRecipe(const std::string& recipe) {
    launch.args = {"convert", pic, dir / "out.bmp", "--recipe", recipe};
  }
  void Then(std::function<void()> check) { checks.push_back(std::move(check)); }
  void ExpectBytes(const std::string& path, Bytes bytes) {
    Then([path, bytes] { EXPECT_TRUE(Holds(path, bytes)); });
  }
  void ExpectKind(const std::string& path, mode_t kind) {
    Then([path, kind] {
      struct stat info;
      ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
      EXPECT_EQ(info.st_mode & S_IFMT, kind) << path;
    });
  }
  void ExpectAbsent(const std::string& path) {
    Then([path] { EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path; });
  }
};

// What a run must give. All three are compared for equality, so an extra line on either stream
// fails the case.
struct Outcome {
  int code;
  std::string out, err;
};

Outcome Refused(int code, const std::string& err) { return {code, "", err}; }
Outcome Done(const std::string& out) { return {0, out, ""}; }

std::string Denied(const std::string& path) { return "Access to " + path + " was denied.\n"; }
std::string BadPath(const std::string& path) { return path + " contains an invalid path.\n"; }

// A path of exactly `length` characters below `base` ending in `name`,
// its folders made: folders of 200 characters, then the name padded in
// front with "x".
std::string PathOfLength(const std::string& base, std::size_t length, const std::string& name) {
  std::string folder = base;
  while (length - folder.size() >= 202 + name.size()) folder += "/" + std::string(200, 'd');
  // With a base of 20 characters, a length of 4000 and "fw.dat", the loop adds 19 folders of 201
  // characters with their slash: 20 + 3819 = 3839.
  fs::create_directories(folder);
  // Continuing that example: 4000 - 3839 - 1 - 6 = 154 characters of padding. The loop leaves room
  // for at least the slash and the name, so this does not wrap below zero, provided length was at
  // least base, slash and name to begin with. The padding is at most 200, which keeps this last
  // name within the usual limit of 255 bytes.
  const std::size_t pad = length - folder.size() - 1 - name.size();
  return folder + "/" + std::string(pad, 'x') + name;
}

TEST(HostileInput, EachEndsInTimeWithItsMessageAndLosesNothing) {
  const struct {
    const char* name;
    std::function<Outcome(Scene&)> arrange;
  } cases[] = {
      {"the firmware is a folder",
       [](Scene& s) {
         const std::string folder = s.dir / "folder.dat";
         fs::create_directory(folder);
         s.Insert(folder, s.pic);
         s.ExpectKind(folder, S_IFDIR);
         return Refused(2, Denied(folder));
       }},
      {"the firmware is a FIFO",
       [](Scene& s) {
         const std::string fifo = s.dir / "pipe.dat";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         s.Insert(fifo, s.pic);
         s.ExpectKind(fifo, S_IFIFO);
         return Refused(2, Denied(fifo));
       }},
      {"the picture is a FIFO",
       [](Scene& s) {
         const std::string fifo = s.dir / "pipe.bmp";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         s.Insert(s.fw, fifo);
         s.ExpectBytes(s.fw, s.old);
         return Refused(2, Denied(fifo));
       }},
      {"the firmware is /dev/zero",
       [](Scene& s) {
         s.Insert("/dev/zero", s.pic);
         return Refused(2, Denied("/dev/zero"));
       }},
      {"the picture is /dev/zero",
       [](Scene& s) {
         s.Insert(s.fw, "/dev/zero");
         s.ExpectBytes(s.fw, s.old);
         return Refused(2, Denied("/dev/zero"));
       }},
      {"the recipe is a FIFO",
       [](Scene& s) {
         const std::string fifo = s.dir / "pipe.json";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         s.ConvertByRecipe(fifo);
         s.ExpectKind(fifo, S_IFIFO);
         return Refused(2, Denied(fifo));
       }},
      {"the recipe is /dev/zero",
       [](Scene& s) {
         s.ConvertByRecipe("/dev/zero");
         return Refused(2, Denied("/dev/zero"));
       }},
      {"a read-only recipe, unprivileged",
       [](Scene& s) {
         const std::string recipe = s.MakeRecipe();
         s.GiveAllToNobody();
         EXPECT_EQ(::chmod(recipe.c_str(), 0444), 0);
         s.ConvertByRecipe(recipe);
         s.ExpectBytes(s.dir / "out.bmp", s.picture);
         return Done("");
       }},
      {"a recipe its user may not read, unprivileged",
       [](Scene& s) {
         const std::string recipe = s.MakeRecipe();
         s.GiveAllToNobody();
         EXPECT_EQ(::chmod(recipe.c_str(), 0200), 0);
         s.ConvertByRecipe(recipe);
         return Refused(2, Denied(recipe));
       }},
      {"the firmware is a loop of symbolic links",
       [](Scene& s) {
         const std::string loop = s.dir / "loop.dat";
         EXPECT_EQ(::symlink("loop2.dat", loop.c_str()), 0);
         EXPECT_EQ(::symlink("loop.dat", (s.dir / "loop2.dat").c_str()), 0);
         s.Insert(loop, s.pic);
         s.ExpectKind(loop, S_IFLNK);
         return Refused(2, BadPath(loop));
       }},
      {"read-only firmware, a FIFO where fwnew.dat goes",
       [](Scene& s) {
         const std::string fifo = s.dir / "fwnew.dat";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         s.ReadOnlyFirmware();
         s.Insert(s.fw, s.pic);
         s.ExpectBytes(s.fw, s.old);
         s.ExpectKind(fifo, S_IFIFO);
         return Refused(1, kNoTempFile);
       }},
      {"read-only firmware, a folder where fwnew.dat goes",
       [](Scene& s) {
         const std::string folder = s.dir / "fwnew.dat";
         fs::create_directory(folder);
         WriteFileBytes(folder + "/inside.txt", {1, 2, 3});
         s.ReadOnlyFirmware();
         s.Insert(s.fw, s.pic);
         s.ExpectBytes(s.fw, s.old);
         s.ExpectBytes(folder + "/inside.txt", Bytes{1, 2, 3});
         return Refused(1, kNoTempFile);
       }},
      {"read-only firmware, fwnew.dat a link to a file that must stay as it is",
       [](Scene& s) {
         // The file is writable by the one who runs the command: only the
         // link may be replaced, never the file it points to.
         fs::create_directory(s.dir / "elsewhere");
         const std::string precious = s.dir / "elsewhere/precious.dat";
         WriteFileBytes(precious, s.old);
         EXPECT_EQ(::symlink(precious.c_str(), (s.dir / "fwnew.dat").c_str()), 0);
         s.ReadOnlyFirmware();
         s.Insert(s.fw, s.pic);
         s.ExpectBytes(s.fw, s.old);
         s.ExpectKind(s.dir / "fwnew.dat", S_IFREG);
         s.ExpectBytes(s.dir / "fwnew.dat", s.patched);
         s.ExpectBytes(precious, s.old);
         return Done(kWrittenNew);
       }},
      {"read-only firmware, fwnew.dat a link to nowhere",
       [](Scene& s) {
         const std::string nowhere = s.dir / "nowhere.dat";
         EXPECT_EQ(::symlink(nowhere.c_str(), (s.dir / "fwnew.dat").c_str()), 0);
         s.ReadOnlyFirmware();
         s.Insert(s.fw, s.pic);
         s.ExpectKind(s.dir / "fwnew.dat", S_IFREG);
         s.ExpectBytes(s.dir / "fwnew.dat", s.patched);
         s.ExpectAbsent(nowhere);
         return Done(kWrittenNew);
       }},
      {"a firmware path of 4,000 characters",
       [](Scene& s) {
         const std::string fw = PathOfLength(s.dir.path().string(), 4000, "fw.dat");
         EXPECT_EQ(fw.size(), 4000u);
         WriteFileBytes(fw, s.old);
         s.Insert(fw, s.pic);
         s.ExpectBytes(fw, s.patched);
         return Done(kWrittenSource);
       }},
      {"a firmware path longer than the system allows",
       [](Scene& s) {
         const std::string fw = s.dir / std::string(5000, 'x');
         s.Insert(fw, s.pic);
         return Refused(2, BadPath(fw));
       }},
      {"Cyrillic folder and file names",
       [](Scene& s) {
         fs::create_directory(s.dir / "прошивки весов");
         const std::string fw = s.dir / "прошивки весов/весы №1.dat";
         const std::string pic = s.dir / "прошивки весов/логотип.bmp";
         WriteFileBytes(fw, s.old);
         WriteFileBytes(pic, s.picture);
         s.Insert(fw, pic);
         s.ExpectBytes(fw, s.patched);
         return Done(kWrittenSource);
       }},
      {"read-only firmware with a Cyrillic extension: four letters cut, not four bytes",
       [](Scene& s) {
         const std::string fw = s.dir / "весы.бин";
         WriteFileBytes(fw, s.old);
         s.ReadOnlyFirmware();
         EXPECT_EQ(::chmod(fw.c_str(), 0444), 0);
         s.Insert(fw, s.pic);
         s.ExpectBytes(fw, s.old);
         s.ExpectBytes(s.dir / "весыnew.dat", s.patched);
         return Done(kWrittenNew);
       }},
      {"spaces in the names",
       [](Scene& s) {
         const std::string fw = s.dir / "my scale  fw .dat", pic = s.dir / " my logo.bmp";
         WriteFileBytes(fw, s.old);
         WriteFileBytes(pic, s.picture);
         s.Insert(fw, pic);
         s.ExpectBytes(fw, s.patched);
         return Done(kWrittenSource);
       }},
      {"a newline in the names, read-only firmware",
       [](Scene& s) {
         const std::string fw = s.dir / "fw\nline.dat", pic = s.dir / "logo\n.bmp";
         WriteFileBytes(fw, s.old);
         WriteFileBytes(pic, s.picture);
         s.ReadOnlyFirmware();
         EXPECT_EQ(::chmod(fw.c_str(), 0444), 0);
         s.Insert(fw, pic);
         s.ExpectBytes(fw, s.old);
         s.ExpectBytes(s.dir / "fw\nlinenew.dat", s.patched);
         return Done(kWrittenNew);
       }},
      {"names that start with a dash, given relative to the folder",
       [](Scene& s) {
         WriteFileBytes(s.dir / "-fw.dat", s.old);
         WriteFileBytes(s.dir / "--help", s.picture);
         s.launch.cwd = s.dir.path().string();
         s.Insert("-fw.dat", "--help");
         s.ExpectBytes(s.dir / "-fw.dat", s.patched);
         return Done(kWrittenSource);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    const Outcome expected = c.arrange(s);
    const Finished run = RunCli(s.launch, std::chrono::seconds(20));
    if (run.timedOut) {
      ADD_FAILURE() << "blocked: did not end within 20 s";
      continue;
    }
    EXPECT_EQ(run.code, expected.code);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    for (const auto& check : s.checks) check();
    // fw.dat is untouched unless it was the firmware patched, and no
    // temporary file is left anywhere in the case's folder.
    EXPECT_TRUE(Holds(s.fw, s.old) || (s.launch.args[1] == s.fw && Holds(s.fw, s.patched)));
    EXPECT_TRUE(Holds(s.pic, s.picture));
    for (const auto& entry : fs::recursive_directory_iterator(s.dir.path())) {
      EXPECT_FALSE(testing::IsWorkFileName(entry.path().filename().string())) << entry.path();
    }
  }
}

// insert meets, where it writes FIRMWARE.bak or ...new.dat, what it may not
// replace: something that is no file to write, or its own picture. It is
// refused before the firmware changes, and what is there stays as it was.
TEST(HostileInput, InsertNeverWritesItsBackupOrNewFileOverWhatItMayNot) {
  const auto denied = [](const std::string& path) { return "Access to " + path + " was denied."; };
  const struct {
    const char* name;
    bool asRoot;                             // a device node is made, and met, by root alone
    std::function<Outcome(Scene&)> arrange;  // the first line of stderr
  } cases[] = {
      {"a FIFO at fw.dat.bak", false,
       [&](Scene& s) {
         const std::string bak = s.fw + ".bak";
         EXPECT_EQ(::mkfifo(bak.c_str(), 0666), 0);
         s.ExpectKind(bak, S_IFIFO);
         return Refused(2, denied(bak));
       }},
      {"a read-only fw.dat.bak, run by its owner", false,
       [&](Scene& s) {
         const std::string bak = s.fw + ".bak";
         WriteFileBytes(bak, {1, 2, 3});
         EXPECT_EQ(::chmod(bak.c_str(), 0444), 0);
         s.launch.unprivileged = true;
         for (const std::string& path : {s.dir.path().string(), s.fw, s.pic, bak}) {
           GiveToNobody(path);
         }
         s.ExpectBytes(bak, {1, 2, 3});
         return Refused(2, denied(bak));
       }},
      {"a device node at fw.dat.bak", true,
       [&](Scene& s) {
         // A null device of its own, so that a fault cannot replace the system's.
         const std::string bak = s.fw + ".bak";
         EXPECT_EQ(::mknod(bak.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         s.ExpectKind(bak, S_IFCHR);
         return Refused(2, denied(bak));
       }},
      {"read-only firmware, the picture (a PNG) is fwnew.dat", false,
       [&](Scene& s) {
         const std::string png = s.dir / "fwnew.dat";
         fs::copy_file(std::string(EMBLEMIX_PICTURES) + "/half-rgb.png", png);
         const Bytes bytes = ReadFileBytes(png);
         s.ReadOnlyFirmware();
         s.launch.args = {"insert", s.fw, png, "6", "--convert"};
         s.ExpectBytes(png, bytes);
         return Refused(64, "emblemix-cli: " + png + " is also an input of this command");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asRoot && ::geteuid() != 0) continue;
    Scene s;
    s.Insert(s.fw, s.pic);
    s.launch.args.push_back("--backup");
    const Outcome expected = c.arrange(s);
    const Finished run = RunCli(s.launch, std::chrono::seconds(20));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.code, expected.code);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), expected.err);
    for (const auto& check : s.checks) check();
    EXPECT_TRUE(Holds(s.fw, s.old));
    EXPECT_TRUE(Holds(s.pic, s.picture));
    for (const auto& entry : fs::recursive_directory_iterator(s.dir.path())) {
      EXPECT_FALSE(testing::IsWorkFileName(entry.path().filename().string())) << entry.path();
    }
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  // Gives 0 when stat fails, which cannot pass for the 0600 expected below. stat follows links, so
  // the mode is the target's.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(HostileInput, ALinkedFirmwareStaysALinkAndItsTargetIsPatched) {
  Scene s;
  fs::create_directory(s.dir / "links");
  fs::create_directory(s.dir / "store");
  const std::string target = s.dir / "store/fw.dat", link = s.dir / "links/current.dat";
  WriteFileBytes(target, s.old);
  // Relative to links/, where the link lies, not to the working directory. The text is compared
  // again after the run, so a link rewritten with an absolute path would fail.
  ASSERT_EQ(::symlink("../store/fw.dat", link.c_str()), 0);
  s.Insert(link, s.pic);
  const Finished run = RunCli(s.launch, std::chrono::seconds(20));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, kWrittenSource);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../store/fw.dat");
  EXPECT_TRUE(Holds(target, s.patched));
  // Nothing was added beside the link or the target.
  EXPECT_EQ(InspectFolder(s.dir / "links", {{"current.dat", {{}, true}}}).tempFiles, 0);
  const FolderState store = InspectFolder(s.dir / "store", {{"fw.dat", {{&s.patched}}}});
  EXPECT_EQ(store.FaultText(), "");
  EXPECT_EQ(store.tempFiles, 0);
}

// A firmware reached through a link to another file system: a writable one
// is replaced where it is, a read-only one gets ...new.dat beside the link.
TEST(HostileInput, ALinkToAnotherFileSystemWorksEitherWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only firmware" : "writable firmware");
    Scene s;
    // Declared after s and so destroyed before it, while the scene's folder object still exists.
    SmallTmpfs other(s.dir / "other", "size=8m");
    if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << other.error();
    // A rename cannot cross file systems, so a new file prepared beside the link could not simply
    // be moved over this target.
    const std::string target = s.dir / "other/fw.dat", link = s.dir / "fw-link.dat";
    WriteFileBytes(target, s.old);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    if (readOnly) {
      ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
      s.launch.unprivileged = true;
      // The target is left out: it keeps its owner and is 0444, so nobody cannot write to it. The
      // scene's folder is given because the new file is created there.
      for (const auto& path : {s.dir.path().string(), s.pic, s.dir / "other"}) GiveToNobody(path);
    }
    s.Insert(link, s.pic);
    const Finished run = RunCli(s.launch, std::chrono::seconds(20));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, readOnly ? kWrittenNew : kWrittenSource);
    EXPECT_TRUE(Holds(target, readOnly ? s.old : s.patched));
    if (readOnly) {
      // The name comes from the link, not the target: "fw-link.dat" loses ".dat" and gains
      // "new.dat".
      EXPECT_TRUE(Holds(s.dir / "fw-linknew.dat", s.patched));
    }
    EXPECT_EQ(InspectFolder(s.dir / "other", {{"fw.dat", {{}, true}}}).tempFiles, 0);
  }
}

TEST(HostileInput, APrivateFirmwareStaysPrivate) {
  // Patched by its owner (nobody, when the tests run as root).
  Scene s;
  ASSERT_EQ(::chmod(s.fw.c_str(), 0600), 0);
  s.launch.unprivileged = true;
  // The folder too, so that its new owner can create and rename files in it.
  GiveToNobody(s.dir.path().string());
  GiveToNobody(s.fw);
  GiveToNobody(s.pic);
  s.Insert(s.fw, s.pic);
  const Finished run = RunCli(s.launch, std::chrono::seconds(20));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Holds(s.fw, s.patched));
  // A replacement created with the usual default mode would be readable by others, though its
  // bytes were right.
  EXPECT_EQ(ModeOf(s.fw), 0600u);
}

TEST(HostileInput, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFirmware) {
  if (::geteuid() != 0) GTEST_SKIP() << "patching another user's firmware as root needs root";
  Scene s;
  // A file newly created by root belongs to root, so a replacement has to be given this owner and
  // group again. With mode 0640, losing the group would also shut out its readers.
  ASSERT_EQ(::chown(s.fw.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(s.fw.c_str(), 0640), 0);
  s.Insert(s.fw, s.pic);
  const Finished run = RunCli(s.launch, std::chrono::seconds(20));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Holds(s.fw, s.patched));
  struct stat info;
  ASSERT_EQ(::stat(s.fw.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace emblemix::stress
