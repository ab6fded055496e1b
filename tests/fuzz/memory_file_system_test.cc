// The in-memory file system must behave as the POSIX backend does, or the
// fuzzers that run on it test an engine on a disk that does not exist. The
// same script of file operations runs on both, in a real temporary folder
// and in memory under the same path, and must give the same results; what
// the real disk cannot show here (permissions when running as root, a full
// disk, short reads) is checked on its own.
#include "tests/support/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/logo_insertion.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_files.h"

namespace emblemix::testing {
namespace {

// What differs between the two systems outside FileSystem itself.
struct Outside {
  // Both initializer lists in the first test fill these members by position. `symlink` and
  // `rewrite` have the same type, so swapping those two would still compile.
  std::function<void(const std::string&, unsigned)> chmod;
  // Takes the link's target first and then its path, the order of ::symlink. The in-memory version
  // has to turn the two round for SetLink.
  std::function<void(const std::string&, const std::string&)> symlink;
  std::function<void(const std::string&)> mkdir;
  std::function<unsigned(const std::string&)> mode;
  // Another program writes `text` into the file, whoever holds it.
  std::function<void(const std::string&, const std::string&)> rewrite;
};

// Turns the cause into its number, so that results of both systems compare as plain text: a
// missing file reads "error 2".
std::string CauseText(const FileError& e) {
  return "error " + std::to_string(static_cast<int>(e.cause()));
}

// Runs file operations in `root` and writes down each result.
std::vector<std::string> Script(FileSystem& fs, const std::string& root, const Outside& os) {
  std::vector<std::string> log;
  // A FileError replaces the whole result of its step, so a step that needs the text gathered
  // before a failure catches the error itself. Other exceptions end the script. Files stay between
  // steps: later ones rely on what earlier ones left under `a`, `b`, `h` and `l`, so their order
  // matters.
  const auto step = [&](const std::string& what, const std::function<std::string()>& op) {
    try {
      log.push_back(what + ": " + op());
    } catch (const FileError& e) {
      log.push_back(what + ": " + CauseText(e));
    }
  };
  const auto open = [&](const std::string& name, OpenMode mode) {
    return fs.Open(root + "/" + name, mode);
  };
  const auto write = [&](FileHandle h, const std::string& text) {
    return std::to_string(fs.Write(h, text.data(), text.size(), "f"));
  };
  // Makes one Read call and cuts the text to the count it returns, so a read at the end of the
  // file gives an empty string.
  const auto read = [&](FileHandle h, std::size_t size) {
    std::string text(size, '\0');
    text.resize(fs.Read(h, text.data(), size, "f"));
    return text;
  };
  const auto close = [&](FileHandle h) {
    fs.Close(h, "f");
    return std::string("closed");
  };
  // The whole text of a file (its first 100 bytes).
  const auto contents = [&](const std::string& name) {
    // This open is exclusive, so a step must close its own handle on the file before it asks for
    // the contents.
    const FileHandle h = open(name, OpenMode::Read);
    const std::string text = read(h, 100);
    close(h);
    return text;
  };
  os.mkdir(root + "/sub");

  step("open missing", [&] { return std::to_string(open("a", OpenMode::Read)); });
  step("open missing to write", [&] { return std::to_string(open("a", OpenMode::WriteExisting)); });
  step("create and write", [&] {
    std::string name;
    // CreateTemp returns the open handle and puts the path to rename from into `name`.
    const FileHandle h = fs.CreateTemp(root, name);
    const std::string put = write(h, "hello");
    fs.Rename(name, root + "/a");  // while it is held
    return put + " " + close(h);
  });
  step("exclusive twice", [&] {
    const FileHandle h = open("a", OpenMode::Read);
    std::string result;
    // A plain Read holds the file alone: even a ReadShared open is refused while `h` is open.
    for (OpenMode mode : {OpenMode::Read, OpenMode::ReadShared, OpenMode::WriteExisting}) {
      try {
        close(open("a", mode));
        result += "opened ";
      } catch (const FileError& e) {
        result += CauseText(e) + " ";
      }
    }
    return result + close(h);
  });
  step("shared twice, then exclusive", [&] {
    const FileHandle h1 = open("a", OpenMode::ReadShared);
    const FileHandle h2 = open("a", OpenMode::ReadShared);
    std::string result;
    try {
      close(open("a", OpenMode::ReadWrite));
    } catch (const FileError& e) {
      result = CauseText(e);
    }
    return result + " " + close(h1) + " " + close(h2);
  });
  step("read, rewind, length, write to a reader", [&] {
    const FileHandle h = open("a", OpenMode::Read);
    // With "hello" in the file the reads give "hel", "lo" and nothing, then "hello" again after
    // the rewind, and the length is 5. The refused write adds its cause at the end.
    std::string result = read(h, 3) + "|";
    result += read(h, 10) + "|";
    result += read(h, 10) + "|";
    fs.Rewind(h, "f");
    result += read(h, 10) + "|";
    result += std::to_string(fs.Length(h, "f")) + "|";
    try {
      write(h, "x");
    } catch (const FileError& e) {
      result += CauseText(e);
    }
    return result + " " + close(h);
  });
  step("write keeps the rest", [&] {
    // Opening does not cut the file, and writing starts at its first byte: "hello" becomes
    // "Jello".
    const FileHandle h = open("a", OpenMode::WriteExisting);
    write(h, "J");
    close(h);
    return contents("a");
  });
  step("open a folder", [&] { return std::to_string(open("sub", OpenMode::Read)); });
  step("open in a missing folder",
       [&] { return std::to_string(open("none/a", OpenMode::WriteExisting)); });
  step("a file named as a folder", [&] { return std::to_string(open("a/", OpenMode::Read)); });
  step("temporary file renamed", [&] {
    std::string name;
    const FileHandle h = fs.CreateTemp(root, name);
    // The size test comes before the suffix test because `size() - 4` would wrap round for a
    // shorter name.
    const bool inRoot = name.rfind(root + "/", 0) == 0 && name.size() > 4 &&
                        name.compare(name.size() - 4, 4, ".tmp") == 0;
    // Unnamed until renamed into place: nothing in the folder bears its name.
    const bool unnamed = !fs.Inspect(name).exists;
    write(h, "xyz");
    fs.Rename(name, root + "/b");
    close(h);
    // Made for its owner only, a rename keeps the mode; SetPermissions
    // gives a new file's.
    const unsigned renamedMode = os.mode(root + "/b");
    fs.SetPermissions(root + "/b", "");
    return std::to_string(inRoot) + " " + std::to_string(unnamed) + " " +
           std::to_string(renamedMode) + " " + std::to_string(os.mode(root + "/b"));
  });
  step("an open file outlives its name", [&] {
    // The handle must still give "xyz" once the name is gone, while a new open by that name must
    // fail. The last return is reached only if that open succeeds.
    const FileHandle h = open("b", OpenMode::Read);
    fs.Remove(root + "/b");
    const std::string text = read(h, 10);
    close(h);
    try {
      open("b", OpenMode::Read);
    } catch (const FileError& e) {
      return text + " " + CauseText(e);
    }
    return text + " still there";
  });
  step("replace keeps the target's mode", [&] {
    // Modes are logged in decimal, so 0640 shows as 416.
    os.chmod(root + "/a", 0640);
    // Made first: a new work file removes those that nobody holds.
    std::string other;
    const FileHandle otherHeld = fs.CreateTemp(root, other);
    std::string name;
    const FileHandle h = fs.CreateTemp(root, name);
    write(h, "new");
    std::string refused;
    try {
      // The refused call must leave the work file as it was, because the same `name` is used again
      // for the replacement that succeeds.
      fs.Replace(name, root + "/a", otherHeld, other);  // the held file is not a
    } catch (const FileError& e) {
      refused = CauseText(e) + " ";
    }
    fs.Remove(other);
    // Replace takes over the held handle, here and when it throws: the script never closes one it
    // has passed in, yet the test expects no open handles at the end.
    fs.Replace(name, root + "/a", fs.Open(root + "/a", OpenMode::ReadWrite), root + "/a");
    close(h);
    return refused + contents("a") + " " + std::to_string(os.mode(root + "/a"));
  });
  step("replace refuses a held file written into meanwhile", [&] {
    const FileHandle held = open("a", OpenMode::ReadWrite);
    // Goes round the FileSystem, since `held` would block an open through it. "was" is as long as
    // the "new" it overwrites, so comparing lengths alone could not reveal the change.
    os.rewrite(root + "/a", "was");
    std::string name;
    const FileHandle h = fs.CreateTemp(root, name);
    write(h, "ours");
    std::string result;
    try {
      fs.Replace(name, root + "/a", held, "a");
    } catch (const FileError& e) {
      result = CauseText(e);
    }
    close(h);
    return result + " " + contents("a");
  });
  step("remove missing", [&] {
    // No outcome is fixed here: whether this succeeds or fails, the two systems only have to
    // agree. The same goes for the rename below.
    fs.Remove(root + "/none");
    return std::string("removed");
  });
  step("rename missing", [&] {
    fs.Rename(root + "/none", root + "/c");
    return std::string("renamed");
  });
  step("replace missing target", [&] {
    std::string name;
    const FileHandle held = fs.CreateTemp(root, name);
    try {
      fs.Replace(name, root + "/none", held, name);
    } catch (const FileError&) {
      // Clears the work file away before the error goes on to `step`, which logs its cause.
      fs.Remove(name);
      throw;
    }
    return std::string("replaced");
  });
  step("create in a missing folder", [&] {
    std::string name;
    return std::to_string(fs.CreateTemp(root + "/none", name));
  });
  step("links", [&] {
    os.symlink("a", root + "/l");
    // Reads through the link. After the rename `l` is a plain file holding "over": its final path
    // is its own, and `a` keeps its text.
    const std::string text = contents("l");
    std::string name;
    const FileHandle t = fs.CreateTemp(root, name);
    write(t, "over");
    // The link is replaced, not followed.
    fs.Rename(name, root + "/l");
    close(t);
    return text + " " + (fs.FinalPath(root + "/l") == root + "/l" ? "l" : "?") + " " +
           contents("a");
  });
  step("hard link", [&] {
    fs.HardLink(root + "/a", root + "/h");
    // One file, two names: a change through one shows through the other.
    const FileHandle h = open("h", OpenMode::WriteExisting);
    // Only the first byte changes, so "was" read through `a` becomes "Nas".
    write(h, "N");
    close(h);
    return contents("a");
  });
  step("hard link over a file", [&] {
    // `h` is still there from the step before, so the new name is already taken.
    fs.HardLink(root + "/a", root + "/h");
    return std::string("linked");
  });
  step("hard link to nothing", [&] {
    fs.HardLink(root + "/none", root + "/h2");
    return std::string("linked");
  });
  step("permissions like another file", [&] {
    // `h` is a second name of `a`, so it gets 0604 as well. Taking the permissions of `l` must
    // then change it, and the two logged modes show whether it did.
    os.chmod(root + "/a", 0604);
    fs.SetPermissions(root + "/h", root + "/l");
    return std::to_string(os.mode(root + "/h")) + " " + std::to_string(os.mode(root + "/l"));
  });
  step("final path", [&] {
    os.symlink("a", root + "/m");
    os.symlink("missing", root + "/dangling");
    // Cutting off the root works only if the root has its own links resolved. A result shorter
    // than the root would throw std::out_of_range, which `step` does not catch.
    return fs.FinalPath(root + "/m").substr(root.size()) + " " +
           fs.FinalPath(root + "/dangling").substr(root.size()) + " " +
           fs.FinalPath(root + "/none").substr(root.size());
  });
  return log;
}

TEST(MemoryFileSystem, BehavesLikeThePosixBackend) {
  TempDir dir;
  // The real path, links resolved, so that final paths compare.
  const std::string root = NativeFileSystem().FinalPath(dir.path().string());
  const Outside native{
      [](const std::string& path, unsigned mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); },
      [](const std::string& target, const std::string& path) {
        // A failed ASSERT leaves only this lambda, and the script goes on.
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      },
      [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
      [](const std::string& path) {
        struct stat info {};
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // lambda that returns one. lstat gives the mode of a link itself, and the mask drops the
        // file type bits.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return static_cast<unsigned>(info.st_mode & 07777);
      },
      [](const std::string& path, const std::string& text) {
        WriteFileBytes(path, Bytes(text.begin(), text.end()));
      }};
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
  // in-memory system 0666 & ~022 = 0644 for new files.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  MemoryFileSystem memory(root, 0666 & ~mask);
  const Outside inMemory{
      [&](const std::string& path, unsigned mode) { memory.SetMode(path, mode); },
      [&](const std::string& target, const std::string& path) { memory.SetLink(path, target); },
      [&](const std::string& path) { memory.MakeFolder(path); },
      [&](const std::string& path) { return memory.Mode(path).value_or(0); },
      [&](const std::string& path, const std::string& text) {
        // Changes the stored bytes in place, so the file must already exist.
        memory.Contents(path)->assign(text.begin(), text.end());
      }};

  const auto expected = Script(NativeFileSystem(), root, native);
  const auto got = Script(memory, root, inMemory);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(memory.OpenHandles(), 0u);
  // The script reaches the failures it is about.
  EXPECT_EQ(expected[0], "open missing: error 2");
  // The index is the step's position in the script: a step added before this one shifts it.
  EXPECT_EQ(expected[3], "exclusive twice: error 11 error 11 error 11 closed");
}

TEST(MemoryFileSystem, InsertLogoEndsAsOnDisk) {
  TempDir dir;
  const std::string root = NativeFileSystem().FinalPath(dir.path().string());
  const Bytes firmware = MakeSampleFirmware(5);
  struct Case {
    const char* name;
    Bytes picture;
  };
  // Zeros are refused whatever their number, since a picture needs 0x80 in its width and height
  // bytes.
  const Case cases[] = {{"accepted", MakeDemoLogo()}, {"refused", Bytes(2110, 0)}};
  for (const auto& c : cases) {
    // Written afresh for each case, because the accepted picture changes the firmware and the
    // refused one must start from the unpatched bytes.
    WriteFileBytes(root + "/fw.dat", firmware);
    WriteFileBytes(root + "/logo.bmp", c.picture);
    MemoryFileSystem memory(root);
    memory.SetFile(root + "/fw.dat", firmware);
    memory.SetFile(root + "/logo.bmp", c.picture);
    RecordingHost onDisk, inMemory;
    // Without a file system argument the command works on the real disk.
    InsertLogo(root + "/fw.dat", root + "/logo.bmp", 4, onDisk);
    InsertLogo(root + "/fw.dat", root + "/logo.bmp", 4, inMemory, memory);
    EXPECT_EQ(inMemory.calls, onDisk.calls) << c.name;
    EXPECT_EQ(memory.FileBytes(root + "/fw.dat"), ReadFileBytes(root + "/fw.dat")) << c.name;
    EXPECT_EQ(memory.Entries(), (std::vector<std::string>{root + "/fw.dat", root + "/logo.bmp"}));
  }
}

TEST(MemoryFileSystem, WhatTheDiskCannotShowHere) {
  MemoryFileSystem fs("/w");
  fs.SetFile("/w/ro", Bytes{1, 2, 3}, 0444);
  fs.SetFile("/w/wo", Bytes{1, 2, 3}, 0200);
  fs.SetFile("/w/held", Bytes{1});
  // The other program holds the file shared: an exclusive Read is refused below, while ReadShared
  // gets in.
  fs.HoldByOtherProgram("/w/held", true);
  // With `false` the folder refuses changes: creating, removing and renaming into it are denied
  // below. SetFile can still put a file there, as it sets up the disk without those checks.
  fs.MakeFolder("/w/locked", false);
  fs.SetFile("/w/locked/f", Bytes{1});
  const auto causeOf = [](const std::function<void()>& op) {
    try {
      op();
    } catch (const FileError& e) {
      return e.cause();
    }
    // An operation that throws nothing gives the zero cause, so a success fails the comparisons
    // below as long as no expected cause is numbered 0.
    return FileError::Cause{};
  };
  std::string name;
  EXPECT_EQ(causeOf([&] { fs.Open("/w/ro", OpenMode::ReadWrite); }), FileError::accessDenied);
  EXPECT_EQ(causeOf([&] { fs.Open("/w/wo", OpenMode::Read); }), FileError::accessDenied);
  EXPECT_EQ(causeOf([&] { fs.Open("/w/held", OpenMode::Read); }), FileError::sharingViolation);
  fs.Close(fs.Open("/w/held", OpenMode::ReadShared), "held");
  EXPECT_EQ(causeOf([&] { fs.CreateTemp("/w/locked", name); }), FileError::accessDenied);
  EXPECT_EQ(causeOf([&] { fs.Remove("/w/locked/f"); }), FileError::accessDenied);
  EXPECT_EQ(causeOf([&] { fs.Rename("/w/ro", "/w/locked/g"); }), FileError::accessDenied);

  // A disk with 5 bytes left takes 5 and then refuses; reads come in chunks.
  fs.SetCapacity(3 + 3 + 1 + 1 + 5);
  fs.SetChunkLimit(2);
  const FileHandle h = fs.CreateTemp("/w", name);
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The chunk limit cuts writes too: 8 bytes are asked for and 2 taken, twice, and then the single
  // byte left. Only a write that finds no room at all throws.
  EXPECT_EQ(fs.Write(h, data, 8, name), 2u);
  EXPECT_EQ(fs.Write(h, data, 8, name), 2u);
  EXPECT_EQ(fs.Write(h, data, 8, name), 1u);
  EXPECT_EQ(causeOf([&] { fs.Write(h, data, 8, name); }), FileError::diskFull);
  fs.Rewind(h, name);
  std::uint8_t back[8];
  EXPECT_EQ(fs.Read(h, back, 8, name), 2u);
  fs.Rename(name, "/w/full");
  fs.Close(h, name);
  // Each write began again at data[0], hence 1, 2, 1, 2, 1 and not 1 to 5.
  EXPECT_EQ(fs.FileBytes("/w/full"), (Bytes{1, 2, 1, 2, 1}));
}

}  // namespace
}  // namespace emblemix::testing
