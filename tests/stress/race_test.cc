// Two emblemix-cli inserts on one firmware at once, many times over: the
// firmware (and any ...new.dat) is always one of the results the two could
// give, one after the other or alone; a run that says "ОК" put a correct
// patch where it said; a run that failed changed nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/firmware_image.h"
#include "tests/support/cli_process.h"
#include "tests/support/cli_texts.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/folder_state.h"

namespace emblemix::stress {
namespace {

using emblemix::testing::ExpectedPatch;
using emblemix::testing::TempDir;

// The two runs of a pair: A and B.
struct Pair {
  const char* name;
  int slotA, slotB;
  bool samePicture;  // else B uses a second picture
  bool readOnly;     // the firmware cannot be written: both go to fwnew.dat
  bool backup;       // both keep the firmware they replace as fw.dat.bak
};

// What one run did, as its exit code and output say.
enum class Said { Source, NewDat, Failed };

Said Classify(const Finished& run) {
  if (run.code == 0 && run.out == kWrittenSource) return Said::Source;
  if (run.code == 0 && run.out == kWrittenNew) return Said::NewDat;
  return Said::Failed;
}

// A failure may only be one that another run's hold on a file explains.
bool ExplainedFailure(const Finished& run) {
  if (run.code == 2) {
    return run.err.find("A sharing violation occurred while accessing ") == 0 ||
           run.err.find("A locking violation occurred while accessing ") == 0;
  }
  return run.code == 1 && run.err == kNoTempFile;
}

// "exit 2: A sharing violation occurred while accessing ..."
std::string Describe(const Finished& run) {
  std::string text = "exit " + std::to_string(run.code) + ": " + run.out + run.err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(RacingInserts, TwoAtOnceGiveOneOfTheirResults) {
  const int pairs = CountFromEnvironment("EMBLEMIX_STRESS_RACE_PAIRS", 200);
  const Pair kinds[] = {
      {"different slots", 2, 9, true, false, false},
      {"one slot, different pictures", 4, 4, false, false, false},
      {"read-only firmware, different slots", 3, 11, true, true, false},
      {"different slots, both keeping a backup", 5, 8, true, false, true},
  };
  const Bytes old = MakeSampleFirmware(33);
  const Bytes pictureA = MakeDemoLogo();
  const Bytes pictureB = MakeLogoBmp([](int x, int y) { return (x / 16 + y / 16) % 2 == 0; });

  // The length of one run, to spread the later start over.
  std::chrono::nanoseconds normal;
  {
    TempDir dir;
    WriteFileBytes(dir / "fw.dat", old);
    WriteFileBytes(dir / "a.bmp", pictureA);
    normal = MedianRunTime(Launch({"insert", dir / "fw.dat", dir / "a.bmp", "1"}), 9,
                           [&] { WriteFileBytes(dir / "fw.dat", old); });
  }
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::map<std::string, int> tally;  // outcome texts, counted
  int done = 0, failures = 0;
  for (int i = 0; i < pairs && failures < 5; ++i) {
    const Pair& kind = kinds[i % std::size(kinds)];
    TempDir dir;
    const std::string fw = dir / "fw.dat", out = dir / "fwnew.dat";
    const std::string picA = dir / "a.bmp", picB = dir / (kind.samePicture ? "a.bmp" : "b.bmp");
    WriteFileBytes(fw, old);
    WriteFileBytes(picA, pictureA);
    if (!kind.samePicture) WriteFileBytes(picB, pictureB);
    if (kind.readOnly) {
      ASSERT_EQ(::chmod(fw.c_str(), 0444), 0);
      for (const auto& path : {dir.path().string(), fw, picA, picB}) GiveToNobody(path);
    }
    const Bytes& bmpB = kind.samePicture ? pictureA : pictureB;
    // Every result the two can give alone or one after the other.
    const Bytes a = ExpectedPatch(old, pictureA, kind.slotA);
    const Bytes b = ExpectedPatch(old, bmpB, kind.slotB);
    const Bytes aThenB = ExpectedPatch(a, bmpB, kind.slotB);
    const Bytes bThenA = ExpectedPatch(b, pictureA, kind.slotA);

    // Started together, or one a little later: the later start is spread
    // over 1.2 times a run so that every phase meets every other.
    const std::chrono::nanoseconds offset(
        std::uniform_int_distribution<long long>(0, normal.count() * 6 / 5)(random));
    const bool aFirst = random() % 2 == 0;
    Gate gate;
    std::vector<std::string> argsA = {"insert", fw, picA, std::to_string(kind.slotA)};
    std::vector<std::string> argsB = {"insert", fw, picB, std::to_string(kind.slotB)};
    if (kind.backup) {
      argsA.push_back("--backup");
      argsB.push_back("--backup");
    }
    Launch la(argsA);
    Launch lb(argsB);
    la.unprivileged = lb.unprivileged = kind.readOnly;
    la.gate = lb.gate = &gate;
    (aFirst ? lb : la).delay = offset;
    CliProcess pa(la), pb(lb);
    gate.Open();
    const Finished runA = pa.Wait(), runB = pb.Wait();
    const Said saidA = Classify(runA), saidB = Classify(runB);

    const std::string where = std::string(kind.name) + ", pair " + std::to_string(i + 1) +
                              " (seed " + std::to_string(seed) + ")\n  A: " + Describe(runA) +
                              "\n  B: " + Describe(runB) + "\n ";
    bool ok = true;
    const auto expect = [&](bool holds, const std::string& what) {
      EXPECT_TRUE(holds) << where << ": " << what;
      ok = ok && holds;
    };
    expect(!runA.timedOut && !runB.timedOut, "a run did not end");
    expect(saidA != Said::Failed || ExplainedFailure(runA), "A failed for no reason");
    expect(saidB != Said::Failed || ExplainedFailure(runB), "B failed for no reason");

    std::map<std::string, Allowed> allowed;
    allowed["fw.dat"] = {{&old, &a, &b, &aThenB, &bThenA}};
    allowed["fwnew.dat"] = {{&a, &b, &aThenB, &bThenA}, true};
    allowed["fw.dat.bak"] = {{&old, &a, &b}, true};
    allowed["a.bmp"] = {{&pictureA}};
    if (!kind.samePicture) allowed["b.bmp"] = {{&pictureB}};
    const FolderState state = InspectFolder(dir.path().string(), allowed);
    expect(state.faults.empty(), state.FaultText());
    expect(state.tempFiles == 0, "temporary files left: " + std::to_string(state.tempFiles));
    if (!state.faults.empty()) {
      ++failures;
      continue;
    }
    const Bytes result = ReadFileBytes(fw);
    const bool outputThere = state.version.at("fwnew.dat") >= 0;
    const Bytes output = outputThere ? ReadFileBytes(out) : Bytes();
    expect(CheckFirmwareImage(result, 1).nVerdict == FirmwareVerdict::Valid, "fw.dat is not Valid");

    // Who wrote what, from what each said.
    const int toSource = (saidA == Said::Source) + (saidB == Said::Source);
    const int toNew = (saidA == Said::NewDat) + (saidB == Said::NewDat);
    expect(!kind.readOnly || (result == old && toSource == 0), "a read-only firmware was written");
    if (toSource == 0) expect(result == old, "fw.dat changed though no run says it wrote it");
    if (toSource > 0) expect(result != old, "a run says it wrote fw.dat, which is still old");
    if (toSource == 1) {
      // The only writer replaced the old firmware with its own patch of it.
      expect(result == (saidA == Said::Source ? a : b),
             "fw.dat is not the patch of the one run that wrote it");
    }
    if (toNew == 0) expect(!outputThere, "fwnew.dat appeared though no run says it wrote it");
    if (toNew == 1) {
      // Its writer read the old firmware, or the other's result in its place.
      const bool byA = saidA == Said::NewDat;
      expect(byA ? (output == a || (saidB == Said::Source && output == bThenA))
                 : (output == b || (saidA == Said::Source && output == aThenB)),
             "fwnew.dat is not the patch of the run that wrote it");
    }
    if (toNew > 0) expect(outputThere, "a run says it wrote fwnew.dat, which is missing");
    // Both say they replaced the source: then it holds both patches, never
    // just one of them (the later run would have copied a firmware that
    // was no longer there).
    if (toSource == 2 && kind.slotA != kind.slotB) {
      expect(result == aThenB, "both runs say they wrote the source, but one patch is lost");
    }
    // The backup is the firmware the last run that said "ОК" replaced: the
    // old one when only one did, else the first one's result.
    const bool backupThere = state.version.at("fw.dat.bak") >= 0;
    const Bytes backup = backupThere ? ReadFileBytes(dir / "fw.dat.bak") : Bytes();
    if (!kind.backup || toSource == 0) expect(!backupThere, "a backup appeared unasked or unsaid");
    if (kind.backup && toSource == 1) expect(backup == old, "the backup is not the old firmware");
    if (kind.backup && toSource == 2) {
      expect(backup == a || backup == b, "the backup is not the first run's result");
    }
    if (!ok) {
      ++failures;
      continue;
    }

    std::string outcome = std::string(kind.name) + ": ";
    const auto name = [&](const Bytes& bytes) -> std::string {
      if (bytes == old) return "old";
      if (kind.slotA == kind.slotB) return bytes == a ? "A's picture" : "B's picture";
      if (bytes == aThenB) return "both patches";  // the same as B then A
      return bytes == a ? "A alone" : "B alone";
    };
    const auto said = [](Said s, const Finished& run) -> std::string {
      if (s == Said::Source) return "wrote the source";
      if (s == Said::NewDat) return "wrote new.dat";
      if (run.err.find("sharing violation") != std::string::npos) return "failed: file busy";
      if (run.err.find("locking violation") != std::string::npos) return "failed: firmware changed";
      return "failed: no output file";
    };
    outcome += "A " + said(saidA, runA) + ", B " + said(saidB, runB) + "; fw.dat " + name(result);
    if (outputThere) outcome += ", fwnew.dat " + name(output);
    if (backupThere) outcome += ", fw.dat.bak " + name(backup);
    ++tally[outcome];
    ++done;
  }
  std::printf("[ stress ] race pairs: %d checked of %d (seed %u), normal run %s\n", done, pairs,
              seed, Millis(normal).c_str());
  for (const auto& [outcome, count] : tally)
    std::printf("[ stress ]   %5d  %s\n", count, outcome.c_str());
}

// A live insert beside other writing runs in one folder: `convert` over and
// over, each removing the work files of killed runs it finds. None of them
// ever takes the insert's work file (or its backup's link), so every insert
// says OK and leaves the firmware it said, and nothing else is left.
TEST(RacingInserts, InsertBesideOtherWritingRunsInOneFolder) {
  const int inserts = CountFromEnvironment("EMBLEMIX_STRESS_BESIDE_INSERTS", 60);
  TempDir dir;
  const std::string fw = dir / "fw.dat", pic = dir / "logo.bmp";
  const Bytes old = MakeSampleFirmware(41);
  const Bytes picture = MakeDemoLogo();
  WriteFileBytes(fw, old);
  WriteFileBytes(pic, picture);
  std::atomic<bool> stop{false};
  std::atomic<int> converts{0}, convertFailures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      const std::string out = dir / ("conv" + std::to_string(w) + ".bmp");
      while (!stop) {
        const Finished run = RunCli(Launch({"convert", pic, out}));
        ++converts;
        if (run.code != 0) ++convertFailures;
      }
    });
  }
  Bytes expected = old;
  int ok = 0;
  std::vector<std::string> faults;
  for (int i = 0; i < inserts && faults.size() < 5; ++i) {
    const int n = 1 + i % 12;
    std::vector<std::string> args = {"insert", fw, pic, std::to_string(n)};
    if (i % 2 == 1) args.push_back("--backup");
    const Finished run = RunCli(Launch(args));
    const Bytes before = expected;
    expected = ExpectedPatch(expected, picture, n);
    if (run.code != 0 || run.out != kWrittenSource || ReadFileBytes(fw) != expected ||
        (i % 2 == 1 && ReadFileBytes(fw + ".bak") != before)) {
      faults.push_back("insert " + std::to_string(i + 1) + ": " + Describe(run));
      expected = ReadFileBytes(fw);
    } else {
      ++ok;
    }
  }
  stop = true;
  for (auto& writer : writers) writer.join();
  for (const auto& fault : faults) ADD_FAILURE() << fault;
  EXPECT_EQ(convertFailures.load(), 0);
  EXPECT_EQ(testing::CountWorkFiles(dir.path()), 0);
  std::printf(
      "[ stress ] inserts beside converts in one folder (%s): %d inserts, %d OK; %d converts, "
      "%d failed\n",
      std::filesystem::temp_directory_path().c_str(), inserts, ok, converts.load(),
      convertFailures.load());
}

}  // namespace
}  // namespace emblemix::stress
