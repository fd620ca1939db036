/*
 * Tests how files about to be replaced are kept in dated sets: the names of folders and sets, the
 * comparison of files, and KeepInHistory alone and in batches. Most tests use a fixture that
 * writes old files to `from_` and their replacements to `by_`, calls KeepInHistory with a time of
 * its own, and then looks at the entries under history/Hero. Crashes and full disks are played in
 * child processes, with FlushWatch's kills or a file size limit, and the parent checks what they
 * left behind.
 */
#include "storage/history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "storage/child_unix.h"
#include "storage/files.h"
#include "storage/flush_watch_unix.h"
#include "storage/storage_test_support.h"

namespace {

using storage::HistoryClock;
using storage::HistoryKeep;
using storage::KeepInHistory;
using storage_test::FlushWatch;
using storage_test::ReadText;
using storage_test::RunInChild;
using storage_test::TempFolder;
using storage_test::WriteText;
using namespace std::chrono_literals;

TEST(HistoryFolderName, IsTheNameWhereEveryPlatformAllowsItElseEscaped) {
  // An escape is % and the byte in hex, so ':' (0x3A) gives %3A. A dot or space is escaped only at
  // the end of the name, hence ".." gives ".%2E". Device names have their first letter escaped
  // with its case kept, in any letter case and also before an extension; COM and COM10 are none,
  // as the name needs exactly one digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hero", "Hero"},
      {"Sir_Lance-lot", "Sir_Lance-lot"},
      {"Zoë", "Zoë"},  // letters beyond ASCII are allowed everywhere
      {"a:b", "a%3Ab"},
      {"<>\"/\\|?*", "%3C%3E%22%2F%5C%7C%3F%2A"},
      {"100%", "100%25"},  // so that "100%25" keeps a folder of its own
      {"100%25", "100%2525"},
      {std::string("tab\there"), "tab%09here"},
      {".", "%2E"},
      {"..", ".%2E"},
      {"Hero.", "Hero%2E"},
      {"Hero ", "Hero%20"},
      {" Hero", " Hero"},
      {".hidden", ".hidden"},
      {"Con", "%43on"},
      {"nul", "%6Eul"},
      {"COM7", "%43OM7"},
      {"lpt0", "%6Cpt0"},
      {"aux.old", "%61ux.old"},
      {"Conan", "Conan"},
      {"COM", "COM"},
      {"COM10", "COM10"},
      {"", ""},
  };
  for (const auto& [name, folder] : cases) {
    EXPECT_EQ(storage::HistoryFolderName(name), folder) << name;
  }
}

// sys_days counts from midnight UTC, so the result does not depend on the time zone of the
// machine.
HistoryClock::time_point At(std::chrono::sys_days day, std::chrono::milliseconds since_midnight) {
  return HistoryClock::time_point(day) + since_midnight;
}

TEST(SetName, WritesTheUtcTimeSortablyAndReadsItBack) {
  using std::chrono::December;
  using std::chrono::January;
  using std::chrono::year;
  // The second and third times are one millisecond apart across a new year, so every field of the
  // name changes. The last has one-digit parts, which must be padded with zeros to keep the names
  // sortable.
  const std::vector<std::pair<HistoryClock::time_point, std::string>> cases = {
      {At(year(2026) / December / 20, 9h + 58min + 10s + 123ms), "2026-12-20_09-58-10.123Z"},
      {At(year(2026) / December / 31, 23h + 59min + 59s + 999ms), "2026-12-31_23-59-59.999Z"},
      {At(year(2027) / January / 1, 0ms), "2027-01-01_00-00-00.000Z"},
      {At(year(1999) / January / 9, 1h + 2min + 3s + 4ms), "1999-01-09_01-02-03.004Z"},
  };
  for (const auto& [time, name] : cases) {
    EXPECT_EQ(storage::SetName(time), name);
    EXPECT_EQ(storage::SetTime(name), time) << name;
  }
  // Microseconds are dropped, not rounded: the name never lies ahead of the time.
  EXPECT_EQ(storage::SetName(cases[1].first + 999us), cases[1].second);
  // Names must sort as their times do. The last pair goes backwards, from 2027 to 1999, so the
  // comparison is tested for false as well as for true.
  for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
    EXPECT_EQ(cases[i].first < cases[i + 1].first, cases[i].second < cases[i + 1].second);
  }
}

TEST(SetName, OtherNamesAreNoSets) {
  // Most of these are one step from a valid name: no Z, a suffix, month 13, 30 February, hour 24,
  // minute 60. The ones with a plus sign are there because number parsers often accept a sign
  // where a digit belongs.
  for (const char* name :
       {"", "notes", "2026-12-20_09-58-10.123", "2026-12-20_09-58-10.123Z.old",
        "2026-13-20_09-58-10.123Z", "2026-02-30_09-58-10.123Z", "2026-12-20_24-00-00.000Z",
        "2026-12-20_09-60-10.123Z", "2026-12-20 09-58-10.123Z", "2026-12-20_09-58-1+.123Z",
        "+026-12-20_09-58-10.123Z", "2026-12-20_09:58:10.123Z"}) {
    EXPECT_EQ(storage::SetTime(name), std::nullopt) << name;
  }
}

TEST(FilesEqual, ComparesEveryByteOfTwoFiles) {
  const TempFolder temp;
  const std::string big(200 * 1024, 'x');
  std::string big_changed_at_end = big;
  // Same size, and different only in the last of 200 KiB, so neither the sizes nor a first block
  // read can tell the two apart.
  big_changed_at_end.back() = 'y';
  WriteText(temp / "a", "same bytes");
  WriteText(temp / "b", "same bytes");
  WriteText(temp / "c", "same bytez");
  WriteText(temp / "d", "same bytes and more");
  WriteText(temp / "big1", big);
  WriteText(temp / "big2", big);
  WriteText(temp / "big3", big_changed_at_end);
  WriteText(temp / "empty1", "");
  WriteText(temp / "empty2", "");
  ASSERT_TRUE(storage::CreateFolder(temp / "folder"));
  // A plain open of a pipe for reading waits for a writer, so a comparison that did that would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0644), 0);
  // A file equals itself, but a folder or a pipe does not: only regular files can be equal.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"a", "b", true},           {"a", "a", true},        {"a", "c", false},
      {"a", "d", false},          {"big1", "big2", true},  {"big1", "big3", false},
      {"empty1", "empty2", true}, {"a", "missing", false}, {"folder", "folder", false},
      {"pipe", "pipe", false},    {"pipe", "a", false},
  };
  // Both orders are asked, since "a" is a prefix of "d" and the shorter file must not count as
  // equal whichever comes first.
  for (const auto& [a, b, equal] : cases) {
    EXPECT_EQ(storage::FilesEqual(temp / a, temp / b), equal) << a << " " << b;
    EXPECT_EQ(storage::FilesEqual(temp / b, temp / a), equal) << b << " " << a;
  }
}

// A history folder and two folders of files: `from` holds what is about to be replaced by the
// same-named files of `by`.
class KeepInHistoryTest : public ::testing::Test {
 protected:
  // `history_` is not created here, so that tests can see whether KeepInHistory makes it.
  KeepInHistoryTest() {
    storage::CreateFolder(from_);
    storage::CreateFolder(by_);
  }

  // Each of `names` replaced by the file of the same name in `by_`.
  std::vector<storage::Replacing> By(const std::vector<std::string>& names,
                                     const std::string& by = {}) const {
    std::vector<storage::Replacing> files;
    // Name and folder are simply joined, so `by` must end in a slash. Nothing checks that the
    // replacement exists: a missing one is passed on as a path with no file.
    for (const std::string& name : names) files.push_back({name, (by.empty() ? by_ : by) + name});
    return files;
  }
  bool Keep(const std::vector<std::string>& names, HistoryClock::time_point now,
            HistoryKeep how = HistoryKeep::kCopy) {
    // `ok` is also true when there was nothing to keep, so tests that expect a set must look at
    // Sets() too.
    return KeepInHistory(history_, "Hero", from_, By(names), how, now).ok;
  }

  // The entries of the character's folder, sorted.
  std::vector<std::string> Sets() const { return temp_.Entries("history/Hero"); }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of their declaration.
  TempFolder temp_;
  const std::string history_ = temp_ / "history/";
  const std::string from_ = temp_ / "from/";
  const std::string by_ = temp_ / "by/";
  // A fixed time makes the names of the sets known in advance.
  const HistoryClock::time_point noon_ =
      At(std::chrono::year(2026) / std::chrono::December / 20, 12h);
};

TEST_F(KeepInHistoryTest, NewSetsSortAfterTheNewestAlsoWhenTheClockIsBehind) {
  WriteText(by_ + "Hero.d2s", "next");
  // The content changes each time because a set equal to the newest one is not made again. "two"
  // comes at the same time as "one" and gets .001; "three" comes an hour earlier by the clock and
  // still gets .002; "four" is later than all and gets its own time.
  for (const auto& [content, now] : std::vector<std::pair<std::string, HistoryClock::time_point>>{
           {"one", noon_}, {"two", noon_}, {"three", noon_ - 1h}, {"four", noon_ + 5s}}) {
    WriteText(from_ + "Hero.d2s", content);
    ASSERT_TRUE(Keep({"Hero.d2s"}, now)) << content;
  }
  EXPECT_EQ(Sets(),
            (std::vector<std::string>{"2026-12-20_12-00-00.000Z", "2026-12-20_12-00-00.001Z",
                                      "2026-12-20_12-00-00.002Z", "2026-12-20_12-00-05.000Z"}));
  EXPECT_EQ(ReadText(history_ + "Hero/2026-12-20_12-00-00.002Z/Hero.d2s"), "three");
}

TEST_F(KeepInHistoryTest, KeepsTheNewestTenSetsAndLeavesOtherEntriesAlone) {
  WriteText(by_ + "Hero.d2s", "next");
  ASSERT_TRUE(storage::CreateFolder(history_));
  ASSERT_TRUE(storage::CreateFolder(history_ + "Hero"));
  // Neither this folder nor the text file has a time as its name, so they must not be removed, nor
  // take up places among the ten.
  ASSERT_TRUE(storage::CreateFolder(history_ + "Hero/notes"));
  WriteText(history_ + "Hero/readme.txt", "mine");
  std::vector<std::string> expected = {"notes", "readme.txt"};
  for (int i = 0; i < 13; ++i) {
    WriteText(from_ + "Hero.d2s", "version " + std::to_string(i));
    const HistoryClock::time_point now = noon_ + std::chrono::minutes(i);
    ASSERT_TRUE(Keep({"Hero.d2s"}, now));
    // Of 13 sets, versions 0 to 2 are pushed out and 3 to 12 stay.
    if (i >= 3) expected.push_back(storage::SetName(now));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Sets(), expected);
  EXPECT_EQ(ReadText(history_ + "Hero/" + storage::SetName(noon_ + 3min) + "/Hero.d2s"),
            "version 3");
}

TEST_F(KeepInHistoryTest, ABatchMakesEveryCharactersSetAndRemovesOldSetsWhenFinished) {
  storage::CreateFolder(temp_ / "mage/");
  WriteText(by_ + "Hero.d2s", "next hero");
  WriteText(temp_ / "mage/Mage.d2s", "next mage");
  // Ten sets fill the limit, so the one made in the batch is the first that pushes another out.
  for (int i = 0; i < 10; ++i) {
    WriteText(from_ + "Hero.d2s", "hero " + std::to_string(i));
    ASSERT_TRUE(Keep({"Hero.d2s"}, noon_ + std::chrono::minutes(i)));
  }
  WriteText(from_ + "Hero.d2s", "hero 10");
  WriteText(from_ + "Mage.d2s", "mage 0");
  {
    storage::HistoryBatch batch;
    ASSERT_TRUE(KeepInHistory(history_, "Hero", from_, By({"Hero.d2s"}), HistoryKeep::kCopy, batch,
                              noon_ + 1h));
    ASSERT_TRUE(KeepInHistory(history_, "Mage", from_, By({"Mage.d2s"}, temp_ / "mage/"),
                              HistoryKeep::kCopy, batch, noon_ + 1h));
    // Made under a temporary name, which is no set; in place once the batch is flushed.
    EXPECT_EQ(Sets().size(), 11u);
    // Hero's folder already has eleven entries, ten sets and the temporary one, so the missing
    // final name is what shows that nothing is in place yet.
    EXPECT_FALSE(std::filesystem::exists(history_ + "Mage/" + storage::SetName(noon_ + 1h)));
    ASSERT_TRUE(batch.Flush());
    EXPECT_TRUE(batch.Kept("Hero") && batch.Kept("Mage"));
    EXPECT_EQ(ReadText(history_ + "Mage/" + storage::SetName(noon_ + 1h) + "/Mage.d2s"), "mage 0");
    // The oldest of Hero's eleven sets is only removed once the batch is finished.
    EXPECT_EQ(Sets().size(), 11u);
    batch.Finish();
    EXPECT_EQ(Sets().size(), 10u);
    // The set of minute 0 is the one that went.
    EXPECT_EQ(Sets().front(), storage::SetName(noon_ + 1min));
    // A descriptor still open on a removed file would keep its space in use, so finishing must
    // close what the batch held.
    EXPECT_EQ(storage_test::HeldDeletedFiles(history_), std::vector<std::string>{});
    EXPECT_EQ(ReadText(history_ + "Hero/" + storage::SetName(noon_ + 1h) + "/Hero.d2s"), "hero 10");
  }
  EXPECT_EQ(temp_.Entries("history/Mage"), std::vector<std::string>{storage::SetName(noon_ + 1h)});
}

TEST_F(KeepInHistoryTest, ABatchsNewSetsAreOnDiskWholeBeforeTheyTakeTheirNames) {
  for (const HistoryKeep how : {HistoryKeep::kMove, HistoryKeep::kCopy}) {
    SCOPED_TRACE(how == HistoryKeep::kMove ? "moved" : "copied");
    const HistoryClock::time_point now = noon_ + (how == HistoryKeep::kMove ? 0min : 1min);
    std::vector<std::string> sets;
    // Must be made before the sets are, or their flushes and renames go unseen. A new one for each
    // round starts with no events.
    const FlushWatch watch;
    storage::HistoryBatch batch;
    for (int i = 0; i < 3; ++i) {
      // The suffix gives each round characters of its own, so that their folders are made anew
      // both times.
      const std::string name = "Hero" + std::to_string(i) + (how == HistoryKeep::kMove ? "m" : "c");
      WriteText(from_ + name + ".d2s", "old");
      WriteText(by_ + name + ".d2s", "new");
      ASSERT_TRUE(KeepInHistory(history_, name, from_, By({name + ".d2s"}), how, batch, now));
      sets.push_back(history_ + name + "/" + storage::SetName(now));
    }
    ASSERT_TRUE(batch.Flush());
    for (const std::string& set : sets) {
      // The set's folder is flushed before the rename that names it, and the folder it stands in
      // after: OnDiskWhereItIs asks exactly that of a renamed entry.
      std::string why;
      EXPECT_TRUE(watch.OnDiskWhereItIs(set, why)) << set << ": " << why;
      // Two levels up from the set is the history folder. It gained an entry for each new
      // character folder, and without a flush of it that entry, with the set below it, could be
      // lost.
      EXPECT_TRUE(storage_test::FlushedWhileWatched(watch, set + "/../../")) << set;
    }
  }
}

TEST_F(KeepInHistoryTest, KilledSetsLeaveNoSetAndAreRemovedLaterSoWholeSetsStay) {
  WriteText(by_ + "Hero.d2s", "next");
  WriteText(by_ + "Hero.key", "next key");
  for (int i = 0; i < 10; ++i) {
    WriteText(from_ + "Hero.d2s", "whole " + std::to_string(i));
    WriteText(from_ + "Hero.key", "key " + std::to_string(i));
    ASSERT_TRUE(Keep({"Hero.d2s", "Hero.key"}, noon_ + std::chrono::minutes(i)));
  }
  const std::vector<std::string> whole = Sets();
  ASSERT_EQ(whole.size(), 10u);
  // Three runs killed while they copy the second file of a set (past the file size limit the
  // kernel kills the writer, as a crash would).
  WriteText(from_ + "Hero.key", std::string(256 * 1024, 'k'));
  for (int i = 0; i < 3; ++i) {
    const int result = RunInChild([&] {
      // Sets the default action, which ends the process, whatever the child inherited.
      std::signal(SIGXFSZ, SIG_DFL);
      // Hero.d2s is far below 64 KiB and gets through; Hero.key, with 256 KiB, runs into the
      // limit. It is set in the child because an ordinary process cannot raise its hard limit
      // again.
      const rlimit limit{64 * 1024, 64 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      Keep({"Hero.d2s", "Hero.key"}, noon_ + 1h + std::chrono::minutes(i));
      // Reached only when the limit did not kill the child. This and the 2 above both fail the
      // check of the result.
      return 1;
    });
    ASSERT_EQ(result, 128 + SIGXFSZ);
  }
  // Whatever they left is no set: the sets are the whole ones.
  std::vector<std::string> sets;
  // Sets() lists every entry of the folder, so the leftovers are sorted out by their names.
  for (const std::string& name : Sets()) {
    if (storage::SetTime(name)) sets.push_back(name);
  }
  EXPECT_EQ(sets, whole);
  // Guards the test itself: without leftovers, the cleaning up checked below would prove nothing.
  EXPECT_GT(Sets().size(), whole.size()) << "the killed runs left nothing to clean up";
  // The next set removes the leftovers, and only whole sets count among the ten kept.
  WriteText(from_ + "Hero.key", "key 10");
  ASSERT_TRUE(Keep({"Hero.d2s", "Hero.key"}, noon_ + 2h));
  // One set comes and the oldest goes. Had the three leftovers counted among the ten, more of the
  // whole sets would be missing.
  std::vector<std::string> expected(whole.begin() + 1, whole.end());
  expected.push_back(storage::SetName(noon_ + 2h));
  EXPECT_EQ(Sets(), expected);
  for (const std::string& set : Sets()) {
    EXPECT_EQ(temp_.Entries("history/Hero/" + set),
              (std::vector<std::string>{"Hero.d2s", "Hero.key"}))
        << set;
  }
}

TEST_F(KeepInHistoryTest, AKillWhileAnOldSetIsRemovedLeavesEverySetWhole) {
  WriteText(by_ + "Hero.d2s", "next");
  WriteText(by_ + "Hero.key", "next key");
  // Puts back the same ten sets for each round, then changes Hero.d2s so that it differs from the
  // newest set and the child has an eleventh to make.
  const auto lay_ten = [this] {
    std::filesystem::remove_all(storage_test::Native(history_));
    for (int i = 0; i < 10; ++i) {
      WriteText(from_ + "Hero.d2s", "whole " + std::to_string(i));
      WriteText(from_ + "Hero.key", "key " + std::to_string(i));
      ASSERT_TRUE(Keep({"Hero.d2s", "Hero.key"}, noon_ + std::chrono::minutes(i)));
    }
    WriteText(from_ + "Hero.d2s", "whole 10");
  };
  bool ran_through = false;
  // The first child dies before its first rename or removal, the next before its second, and so
  // on, until one has fewer changes to make than the number and ends by itself. The bound of 20
  // only keeps the loop from running on.
  for (int change = 1; change < 20 && !ran_through; ++change) {
    SCOPED_TRACE(::testing::Message() << "killed at rename or removal " << change);
    lay_ten();
    const int result = RunInChild([&] {
      // Made inside the child, so that the kill ends the child and not the test.
      FlushWatch watch;
      watch.KillAtChange(change);
      Keep({"Hero.d2s", "Hero.key"}, noon_ + 1h);
      return 0;
    });
    ran_through = result == 0;
    if (!ran_through) {
      // Any other result means that the child failed in some way of its own.
      ASSERT_EQ(result, 128 + SIGKILL);
    }
    // Every set under a time name holds both files: the menu never offers half a set.
    int sets = 0;
    for (const std::string& set : Sets()) {
      if (!storage::SetTime(set)) continue;
      ++sets;
      EXPECT_EQ(temp_.Entries("history/Hero/" + set),
                (std::vector<std::string>{"Hero.d2s", "Hero.key"}))
          << set;
    }
    // A kill may come before the new set has its name, with the ten old ones there, or between
    // that and the end of the removal, with eleven. Fewer than ten would mean that an old set went
    // too early.
    EXPECT_GE(sets, 10);
  }
  // Without a run to the end, some later change would not have been tried. That last run must also
  // have brought the sets down to ten.
  EXPECT_TRUE(ran_through);
  EXPECT_EQ(Sets().size(), 10u);
}

TEST_F(KeepInHistoryTest, OneCharacterHasOneFolderWhateverTheLetterCaseOfItsName) {
  ASSERT_TRUE(storage::CreateFolder(history_));
  ASSERT_TRUE(storage::CreateFolder(history_ + "Hero"));
  WriteText(from_ + "hero.d2s", "old");
  WriteText(by_ + "hero.d2s", "new");
  // Called with "hero" while the folder is "Hero": the set must go into the folder that exists,
  // not a second one beside it.
  ASSERT_TRUE(KeepInHistory(history_, "hero", from_, By({"hero.d2s"}), HistoryKeep::kCopy, noon_));
  EXPECT_EQ(temp_.Entries("history"), std::vector<std::string>{"Hero"});
  EXPECT_EQ(storage::CharacterHistoryFolder(history_, "HERO"), history_ + "Hero/");
  EXPECT_EQ(Sets(), std::vector<std::string>{storage::SetName(noon_)});
  // A character with no folder yet gets its own name's.
  EXPECT_EQ(storage::CharacterHistoryFolder(history_, "Mage"), history_ + "Mage/");
  // In one batch too, where the first of two names makes the folder that the second finds.
  WriteText(from_ + "Mage.d2s", "old mage");
  WriteText(by_ + "Mage.d2s", "new mage");
  {
    storage::HistoryBatch batch;
    ASSERT_TRUE(
        KeepInHistory(history_, "Mage", from_, By({"Mage.d2s"}), HistoryKeep::kCopy, batch, noon_));
    // Comes before the flush, so the folder must be found while the batch is still open.
    ASSERT_TRUE(KeepInHistory(history_, "MAGE", from_, By({"Mage.d2s"}), HistoryKeep::kCopy, batch,
                              noon_ + 1min));
    ASSERT_TRUE(batch.Flush());
  }
  EXPECT_EQ(temp_.Entries("history"), (std::vector<std::string>{"Hero", "Mage"}));
  // One set for each of the two calls, both in the folder that the first one made.
  EXPECT_EQ(temp_.Entries("history/Mage").size(), 2u);
}

TEST_F(KeepInHistoryTest, ALeftoverThatARunningCopyHoldsStays) {
  WriteText(from_ + "Hero.d2s", "old");
  WriteText(by_ + "Hero.d2s", "new");
  ASSERT_TRUE(storage::CreateFolder(history_) && storage::CreateFolder(history_ + "Hero/"));
  // This name and the next have the same form, so only the lock can decide which of them is
  // removed.
  const std::string held = history_ + "Hero/.2026-12-20_11-00-00.000Z.tandrivel-abc123";
  const std::string left = history_ + "Hero/.2026-12-20_11-00-00.000Z.tandrivel-def456";
  const std::string mine = history_ + "Hero/.notes.tandrivel";  // no name this program makes
  for (const std::string& folder : {held, left, mine}) {
    ASSERT_TRUE(storage::CreateFolder(folder));
    WriteText(folder + "/Hero.d2s", "part");
  }
  const int hold = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(hold, 0);
  // A flock belongs to the open file description, so it also stands against another open of the
  // folder in this same process. That is why no second process is needed, and why `hold` stays
  // open until Keep has returned.
  ASSERT_EQ(::flock(hold, LOCK_EX), 0);
  ASSERT_TRUE(Keep({"Hero.d2s"}, noon_));
  ::close(hold);
  EXPECT_TRUE(std::filesystem::exists(held));
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(mine));
}

TEST_F(KeepInHistoryTest, AFileReplacedUnderAnotherLetterCaseIsKept) {
  // What is replaced is the file of the folder being replaced, whatever its replacement's name.
  WriteText(from_ + "HERO.D2S", "older backup");
  WriteText(by_ + "Hero.d2s", "the game's");
  // Written out because By() gives a file and its replacement the same name. The set must hold the
  // file under its old name, HERO.D2S.
  ASSERT_TRUE(KeepInHistory(history_, "Hero", from_, {{"HERO.D2S", by_ + "Hero.d2s"}},
                            HistoryKeep::kMove, noon_));
  EXPECT_EQ(ReadText(history_ + "Hero/" + storage::SetName(noon_) + "/HERO.D2S"), "older backup");
}

TEST_F(KeepInHistoryTest, AMoveAddsASecondNameAndACopyAnotherFile) {
  WriteText(from_ + "Hero.d2s", "old");
  WriteText(by_ + "Hero.d2s", "new");
  struct stat original {};
  // Read once for both rounds: a second name for a file leaves its inode number as it was.
  ASSERT_EQ(::stat((from_ + "Hero.d2s").c_str(), &original), 0);
  for (const HistoryKeep how : {HistoryKeep::kMove, HistoryKeep::kCopy}) {
    const HistoryClock::time_point now = noon_ + (how == HistoryKeep::kMove ? 0s : 1s);
    // The set just made holds the same bytes; a new one is made by clearing the history.
    std::filesystem::remove_all(history_);
    ASSERT_TRUE(Keep({"Hero.d2s"}, now, how));
    const std::string kept = history_ + "Hero/" + storage::SetName(now) + "/Hero.d2s";
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // Compares two truths, so it asks for the same inode after a move and for another one after a
    // copy.
    EXPECT_EQ(st.st_ino == original.st_ino, how == HistoryKeep::kMove);
    EXPECT_EQ(ReadText(kept), "old");
    // Even a move leaves the old name in place.
    EXPECT_EQ(ReadText(from_ + "Hero.d2s"), "old");
  }
}

// What would be lost is kept again only when the newest set does not hold it already: the same
// files with the same bytes, no file more and none less.
TEST_F(KeepInHistoryTest, ASetIsMadeAgainOnlyWhenTheNewestDiffers) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> newest;  // the newest set's files
    bool new_set;
  };
  // "yek" is as long as "key", so that case is told apart only by reading the bytes, and only in
  // the second file.
  const std::vector<Case> cases = {
      {"the same files and bytes", {{"Hero.d2s", "old"}, {"Hero.key", "key"}}, false},
      {"other bytes", {{"Hero.d2s", "older"}, {"Hero.key", "key"}}, true},
      {"other bytes in a later file", {{"Hero.d2s", "old"}, {"Hero.key", "yek"}}, true},
      {"a file more", {{"Hero.d2s", "old"}, {"Hero.key", "key"}, {"Hero.ma0", "map"}}, true},
      {"a file less", {{"Hero.d2s", "old"}}, true},
  };
  WriteText(from_ + "Hero.d2s", "old");
  WriteText(from_ + "Hero.key", "key");
  WriteText(by_ + "Hero.d2s", "new");
  // The same on both sides, so this file alone would lose nothing. It still belongs to the set
  // once Hero.d2s changes, which is why a newest set without it counts as different.
  WriteText(by_ + "Hero.key", "key");
  for (const Case& c : cases) {
    std::filesystem::remove_all(history_);
    // Built by hand under a valid time name, one second before the call, so that it is taken for
    // the newest set.
    const std::string newest = history_ + "Hero/" + storage::SetName(noon_) + "/";
    ASSERT_TRUE(std::filesystem::create_directories(newest));
    for (const auto& [name, content] : c.newest) WriteText(newest + name, content);
    ASSERT_TRUE(Keep({"Hero.d2s", "Hero.key"}, noon_ + 1s)) << c.what;
    // Keep succeeds in either case, so the count decides: 1 is the set laid out above, 2 means
    // that another was made.
    EXPECT_EQ(Sets().size(), c.new_set ? 2U : 1U) << c.what;
  }
}

TEST_F(KeepInHistoryTest, LeavesOutEntriesThatAreNoFilesAndNamesThatAreMissing) {
  WriteText(from_ + "Hero.d2s", "old");
  WriteText(by_ + "Hero.d2s", "new");
  ASSERT_TRUE(storage::CreateFolder(from_ + "Hero.dir"));
  ASSERT_EQ(::mkfifo((from_ + "Hero.pipe").c_str(), 0644), 0);
  // The folder, the pipe and the name that does not exist must neither make the call fail nor keep
  // Hero.d2s from being kept.
  ASSERT_TRUE(Keep({"Hero.d2s", "Hero.dir", "Hero.pipe", "Hero.gone"}, noon_));
  EXPECT_EQ(temp_.Entries("history/Hero/" + storage::SetName(noon_)),
            std::vector<std::string>{"Hero.d2s"});
}

TEST_F(KeepInHistoryTest, NothingIsKeptWhenNothingWouldBeLost) {
  WriteText(from_ + "Hero.d2s", "same");
  WriteText(by_ + "Hero.d2s", "same");
  WriteText(from_ + "Hero.ma1", "not replaced");  // `by` has no Hero.ma1
  // Success here means that nothing had to be kept: one file is replaced by the same bytes, the
  // other by nothing.
  EXPECT_TRUE(Keep({"Hero.d2s", "Hero.ma1"}, noon_));
  EXPECT_TRUE(Keep({}, noon_));
  // A file that nothing replaces is no change.
  EXPECT_TRUE(
      KeepInHistory(history_, "Hero", from_, {{"Hero.d2s", ""}}, HistoryKeep::kCopy, noon_));
  // Not even an empty history folder may be made for nothing.
  EXPECT_FALSE(std::filesystem::exists(history_));
}

TEST_F(KeepInHistoryTest, ASetThatCannotBeWrittenWholeLeavesNothing) {
  WriteText(from_ + "Hero.d2s", "small");
  WriteText(from_ + "Hero.key", std::string(256 * 1024, 'k'));
  WriteText(by_ + "Hero.d2s", "new");
  // The file size limit makes the second copy fail part-way, as a full disk would.
  const int result = RunInChild([&] {
    // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
    // process, so KeepInHistory gets to see the error and tidy up.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    // Exits with 0 when Keep reports the failure, which is the result wanted here.
    return Keep({"Hero.d2s", "Hero.key"}, noon_) ? 1 : 0;
  });
  EXPECT_EQ(result, 0) << "1: the set was claimed kept, 2: no file size limit";
  // Sets() would show a temporary folder too, so this also means that the half-made one is gone.
  EXPECT_EQ(Sets(), std::vector<std::string>{});
  EXPECT_EQ(ReadText(from_ + "Hero.d2s"), "small");
}

}  // namespace
