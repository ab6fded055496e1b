// An insert that dies midway must leave the firmware old or completely
// new, and never a partial file under a firmware's name: emblemix-cli
// killed with SIGKILL at random moments across its whole run, and the
// engine in this process stopped before each of its file operations in turn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <random>
#include <thread>

#include "engine/logo_insertion.h"
#include "tests/stress/crash_file_system.h"
#include "tests/support/cli_process.h"
#include "tests/support/cli_texts.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/folder_state.h"
#include "tests/support/recording_host.h"

namespace emblemix::stress {
namespace {

using emblemix::testing::ExpectedPatch;
using emblemix::testing::FaultFileSystem;
using emblemix::testing::FirmwareFixture;
using emblemix::testing::RecordingHost;
using emblemix::testing::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Old, and the expected patch of each slot (index 1 to 12).
struct Versions {
  Versions(std::uint32_t seed) : old(MakeSampleFirmware(seed)), picture(MakeDemoLogo()) {
    for (int n = 1; n <= 12; ++n) patched[n] = ExpectedPatch(old, picture, n);
  }
  Bytes old, picture;
  std::array<Bytes, 13> patched;
};

// Kills `insert` on a writable firmware (the new firmware replaces it, half
// the time keeping the old one as fw.dat.bak) or a read-only one (the new
// firmware goes to fwnew.dat, half the time over an older complete
// fwnew.dat) after a delay spread evenly from 0 to 1.2 times a normal run,
// and inspects the folder after each kill.
void KillAtRandomMoments(bool readOnly) {
  const int kills = CountFromEnvironment("EMBLEMIX_STRESS_KILLS", 300);
  const Versions v(21);
  TempDir dir;
  const std::string fw = dir / "fw.dat", pic = dir / "logo.bmp", out = dir / "fwnew.dat";
  const mode_t fwMode = readOnly ? 0444 : 0644;
  WriteFileBytes(fw, v.old);
  WriteFileBytes(pic, v.picture);
  ASSERT_EQ(::chmod(fw.c_str(), fwMode), 0);
  if (readOnly) {
    GiveToNobody(dir.path().string());
    GiveToNobody(fw);
    GiveToNobody(pic);
  }

  bool fwIsOld = true;
  // Puts the old firmware back if a run replaced it, plants the older
  // fwnew.dat of `olderSlot` (0: none) and removes temporary files.
  const auto reset = [&](int olderSlot) {
    if (!fwIsOld) {
      ::chmod(fw.c_str(), 0644);
      WriteFileBytes(fw, v.old);
      ::chmod(fw.c_str(), fwMode);
      fwIsOld = true;
    }
    std::filesystem::remove(out);
    std::filesystem::remove(fw + ".bak");
    if (olderSlot != 0) {
      WriteFileBytes(out, v.patched[olderSlot]);
      GiveToNobody(out);
    }
    // Work files the kills left stay: each run removes those nobody holds.
  };

  Launch launch({"insert", fw, pic, "1"});
  launch.unprivileged = readOnly;
  const auto normal = MedianRunTime(launch, 15, [&] {
    reset(0);
    fwIsOld = false;
  });
  const auto longest = normal * 6 / 5;
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> pick(0, longest.count());

  constexpr int kBuckets = 6;  // fifths of a normal run, and after it
  std::array<std::array<int, 2>, kBuckets> byDelay{};
  int killed = 0, finished = 0, outcomeOld = 0, outcomeNew = 0, keptOlder = 0;
  int leftovers = 0, runsLeavingTemp = 0, failures = 0;
  for (int i = 0; i < kills && failures < 5; ++i) {
    const int n = 1 + i % 12;
    const int olderSlot = readOnly && i % 2 == 1 ? 1 + (n % 12) : 0;
    const bool backup = !readOnly && i % 2 == 1;
    reset(olderSlot);
    launch.args.resize(4);
    launch.args[3] = std::to_string(n);
    if (backup) launch.args.push_back("--backup");
    const std::chrono::nanoseconds delay(pick(random));
    CliProcess process(launch);
    std::this_thread::sleep_until(process.started() + delay);
    process.Kill();
    const Finished run = process.Wait();

    const Bytes& expected = v.patched[static_cast<std::size_t>(n)];
    std::map<std::string, Allowed> allowed;
    allowed["logo.bmp"] = {{&v.picture}};
    if (readOnly) {
      allowed["fw.dat"] = {{&v.old}};
      allowed["fwnew.dat"] = {{&expected}, olderSlot == 0};
      if (olderSlot != 0) allowed["fwnew.dat"].versions.push_back(&v.patched[olderSlot]);
    } else {
      allowed["fw.dat"] = {{&v.old, &expected}};
      allowed["fwnew.dat"] = {{}, true};
      allowed["fw.dat.bak"] = {{&v.old}, true};
    }
    const FolderState state = InspectFolder(dir.path().string(), allowed);
    fwIsOld = state.version.at("fw.dat") == 0;
    const int result = state.version.at(readOnly ? "fwnew.dat" : "fw.dat");
    const bool isNew = readOnly ? result == 0 : result == 1;
    const std::string where = "kill " + std::to_string(i + 1) + " after " + Millis(delay) +
                              " (slot " + std::to_string(n) + ", seed " + std::to_string(seed) +
                              ")";
    bool ok = state.faults.empty();
    EXPECT_TRUE(state.faults.empty()) << where << ":\n" << state.FaultText();
    if (run.signal == SIGKILL) {
      ++killed;
    } else {
      ++finished;
      // A run the kill came too late for must have done the whole job.
      ok = ok && run.code == 0 && isNew;
      EXPECT_EQ(run.code, 0) << where << ": " << run.err;
      EXPECT_EQ(run.out, readOnly ? kWrittenNew : kWrittenSource) << where;
      EXPECT_TRUE(isNew) << where;
    }
    if (isNew && !readOnly) {
      ok = ok && ModeOf(fw) == fwMode;
      EXPECT_EQ(ModeOf(fw), fwMode) << where << ": the new firmware lost the old one's mode";
    }
    if (!ok) ++failures;
    isNew ? ++outcomeNew : ++outcomeOld;
    if (readOnly && olderSlot != 0 && result == 1) ++keptOlder;
    const int bucket = std::min<int>(kBuckets - 1, static_cast<int>(delay * 5 / normal));
    ++byDelay[static_cast<std::size_t>(bucket)][isNew ? 1 : 0];
    leftovers += state.tempFiles;
    if (state.tempFiles > 0) ++runsLeavingTemp;
  }

  // One more run, beside a live run's work file (held by this process),
  // removes every leftover and nothing of the live run, whose work file
  // still goes into place whole afterwards.
  FileSystem& native = NativeFileSystem();
  std::string live;
  const FileHandle held = native.CreateTemp(dir.path().string(), live);
  const Bytes liveBytes = {5, 5, 5};
  native.Write(held, liveBytes.data(), liveBytes.size(), live);
  const std::map<std::string, Allowed> any = {{"fw.dat", {{}, true}},
                                              {"fwnew.dat", {{}, true}},
                                              {"fw.dat.bak", {{}, true}},
                                              {"logo.bmp", {{}, true}},
                                              {"live.dat", {{}, true}}};
  const int before = InspectFolder(dir.path().string(), any).tempFiles;
  reset(0);
  launch.args.resize(4);
  const Finished last = RunCli(launch);
  EXPECT_EQ(last.code, 0) << last.err;
  native.Rename(live, dir / "live.dat");
  native.Close(held, live);
  EXPECT_EQ(ReadFileBytes(dir / "live.dat"), liveBytes) << "the live run's work file was lost";
  std::filesystem::remove(dir / "live.dat");
  const int after = InspectFolder(dir.path().string(), any).tempFiles;
  EXPECT_EQ(after, 0) << "work files of killed runs left after one more run";
  std::printf(
      "[ stress ]   work files in the folder after the kills: %d (one of a live run); after one "
      "more run: %d\n",
      before, after);

  std::printf("[ stress ] kills, %s source: %d runs (seed %u), normal run %s, delays 0 to %s\n",
              readOnly ? "read-only" : "writable", killed + finished, seed, Millis(normal).c_str(),
              Millis(longest).c_str());
  std::printf("[ stress ]   killed %d, finished before the kill %d\n", killed, finished);
  if (readOnly) {
    std::printf("[ stress ]   fwnew.dat afterwards: none %d, the older complete one %d, new %d\n",
                outcomeOld - keptOlder, keptOlder, outcomeNew);
  } else {
    std::printf("[ stress ]   fw.dat afterwards: old %d, new %d\n", outcomeOld, outcomeNew);
  }
  std::printf(
      "[ stress ]   kills with a fault (a partial or wrong firmware-named file, an "
      "unexpected file, a lost mode): %d\n",
      failures);
  std::printf("[ stress ]   temporary files left: %d, by %d kills\n", leftovers, runsLeavingTemp);
  for (int b = 0; b < kBuckets; ++b) {
    std::printf("[ stress ]   delay %s of a normal run: not new %d, new %d\n",
                b < 5 ? (std::to_string(b * 20) + "-" + std::to_string(b * 20 + 20) + "%").c_str()
                      : "100-120%",
                byDelay[static_cast<std::size_t>(b)][0], byDelay[static_cast<std::size_t>(b)][1]);
  }
  // The kills must have met the command both before and after its result
  // was in place, or they proved nothing.
  EXPECT_GT(killed, 0);
  EXPECT_GT(outcomeOld, 0);
  EXPECT_GT(outcomeNew, 0);
}

TEST(KilledInsert, WritableFirmwareIsAlwaysOldOrNew) { KillAtRandomMoments(false); }

TEST(KilledInsert, ReadOnlyFirmwareLeavesNoPartialNewDat) { KillAtRandomMoments(true); }

// The engine in this process, stopped before operation k for every k: what
// is on disk then is what a killed process leaves. Any file moved into place
// must also have been flushed first, or a power cut could leave it partial.
TEST(CrashedInsert, StoppedBeforeEachFileOperationInTurn) {
  struct Mode {
    const char* name;
    bool readOnly;
    bool olderOutput;
    bool backup;
  };
  for (const Mode mode : {Mode{"writable source", false, false, false},
                          Mode{"writable source, keeping a backup", false, false, true},
                          Mode{"read-only source", true, false, false},
                          Mode{"read-only source, older fwnew.dat", true, true, false}}) {
    SCOPED_TRACE(mode.name);
    const int n = 5;
    const auto arrange = [&](FirmwareFixture& f, FaultFileSystem& fault) {
      if (mode.readOnly) fault.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
      if (mode.olderOutput) WriteFileBytes(f.outputPath, ExpectedPatch(f.firmware, f.picture, 9));
    };
    int total = 0;
    {
      FirmwareFixture f;
      FaultFileSystem fault;
      arrange(f, fault);
      CrashFileSystem counter(fault);
      RecordingHost host;
      InsertLogo(f.firmwarePath, f.picturePath, n, host, counter, InsertOptions{mode.backup});
      total = counter.count();
      EXPECT_TRUE(counter.unflushedMoves().empty()) << counter.unflushedMoves().front();
    }
    ASSERT_GT(total, 40);
    int crashes = 0, outcomeOld = 0, outcomeNew = 0, leftovers = 0;
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE("stopped before operation " + std::to_string(k));
      FirmwareFixture f;
      FaultFileSystem fault;
      arrange(f, fault);
      const Bytes older = mode.olderOutput ? ReadFileBytes(f.outputPath) : Bytes();
      CrashFileSystem crash(fault);
      crash.CrashAt(k);
      RecordingHost host;
      try {
        InsertLogo(f.firmwarePath, f.picturePath, n, host, crash, InsertOptions{mode.backup});
      } catch (const Crash&) {
        ++crashes;
      }
      const Bytes expected = ExpectedPatch(f.firmware, f.picture, n);
      std::map<std::string, Allowed> allowed;
      allowed["logo.bmp"] = {{&f.picture}};
      if (mode.readOnly) {
        allowed["fw.dat"] = {{&f.firmware}};
        allowed["fwnew.dat"] = {{&expected}, !mode.olderOutput};
        if (mode.olderOutput) allowed["fwnew.dat"].versions.push_back(&older);
      } else {
        allowed["fw.dat"] = {{&f.firmware, &expected}};
        allowed["fwnew.dat"] = {{}, true};
        allowed["fw.dat.bak"] = {{&f.firmware}, true};
      }
      const FolderState state = InspectFolder(f.dir.path().string(), allowed);
      EXPECT_EQ(state.FaultText(), "");
      EXPECT_TRUE(crash.unflushedMoves().empty()) << crash.unflushedMoves().front();
      const int result = state.version.at(mode.readOnly ? "fwnew.dat" : "fw.dat");
      const bool isNew = mode.readOnly ? result == 0 : result == 1;
      isNew ? ++outcomeNew : ++outcomeOld;
      leftovers += state.tempFiles;

      // What a crash left does not stand in the way of the next insert,
      // which removes the work file (or the backup's link) the crashed one
      // left.
      FaultFileSystem again;
      if (mode.readOnly) again.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
      RecordingHost next;
      InsertLogo(f.firmwarePath, f.picturePath, n, next, again);
      EXPECT_EQ(next.calls.back(), mode.readOnly ? "status BesideSource" : "status OverSource");
      EXPECT_TRUE(Holds(mode.readOnly ? f.outputPath : f.firmwarePath, expected));
      EXPECT_EQ(InspectFolder(f.dir.path().string(), allowed).tempFiles, 0);
    }
    std::printf(
        "[ stress ] crash at each operation, %s: %d operations, %d crashed (a crash due "
        "at a close comes at the next operation), old %d, new %d, temporary files left "
        "%d\n",
        mode.name, total, crashes, outcomeOld, outcomeNew, leftovers);
    EXPECT_GT(outcomeOld, 0);
    EXPECT_GT(outcomeNew, 0);
  }
}

}  // namespace
}  // namespace emblemix::stress
