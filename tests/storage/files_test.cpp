// The file operations as every platform has them. Each platform's own cases are in
// files_unix_test.cpp and files_win_test.cpp.
#include "storage/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "storage/files_backend.h"
#include "storage/history.h"
#include "storage/storage_test_support.h"

namespace {

using storage_test::Bytes;
using storage_test::Native;
using storage_test::ReadText;
using storage_test::TempFolder;
using storage_test::WriteText;

// Runs the storage functions on real files in temporary folders and compares what they return with
// what is left on disk. Tables of cases feed loops that print the input or case name when an
// expectation fails. The checks go from paths and single entries through name lookup, history sets
// and step records to copying, which later parts rely on. Fixtures are built anew for each test,
// so files laid by one test are not met by the next. kWindows is a plain runtime value, so both
// platforms' expectations compile everywhere and one is picked while running.
const bool kWindows = storage::kPathSeparator == '\\';

// Changes the write bits of owner, group and others and leaves the rest alone. Taking them away
// and adding them back is no exact undo: 0644 becomes 0444 and then 0666. A path that cannot be
// changed throws, because no error_code is passed.
void SetReadOnly(const std::string& path, bool read_only) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      Native(path), perms::owner_write | perms::group_write | perms::others_write,
      read_only ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}

// Looks at the owner's write bit alone. The path must exist: the status of a missing file carries
// perms::unknown, which has this bit set too, so callers assert the copy first.
bool IsWritable(const std::string& path) {
  return (std::filesystem::status(Native(path)).permissions() &
          std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

// Folder listings come in no fixed order, so results are sorted before they are compared. The
// order is by bytes, and the expected lists must be written that way: "Hero.d2s" stands before
// "Hero2.d2s" because "." is less than "2", and names starting with non-ASCII letters come last.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderPart, KeepsEverythingUpToTheLastSeparator) {
  // Windows also separates with "/" and after a drive's ":"; elsewhere they are characters.
  struct Case {
    std::string path;
    std::string unix_folder;
    std::string windows_folder;
  };
  // The last separator wins, whichever kind it is. "C:\\Games/d2\\Game.exe" is cut after "Games/"
  // where only "/" counts, but after "d2\\" on Windows. "D:Game.exe" keeps "D:" there, as a drive
  // without a slash still leads to a folder. With no separator the answer is empty, not ".".
  const std::vector<Case> cases = {
      {"/games/d2/Game.exe", "/games/d2/", "/games/d2/"},
      {"/games/d2/", "/games/d2/", "/games/d2/"},
      {"/Game.exe", "/", "/"},
      {"save/Hero.d2s", "save/", "save/"},
      {"UNKNOWN", "", ""},
      {"Game.exe", "", ""},
      {"", "", ""},
      {"C:\\Games\\Game.exe", "", "C:\\Games\\"},
      {"C:\\Games\\d2/Game.exe", "C:\\Games\\d2/", "C:\\Games\\d2/"},
      {"C:\\Games/d2\\Game.exe", "C:\\Games/", "C:\\Games/d2\\"},
      {"D:Game.exe", "", "D:"},
      {"C:", "", "C:"},
      {"\\\\server\\share\\Game.exe", "", "\\\\server\\share\\"},
      {"/a:b/c", "/a:b/", "/a:b/"},
      {"a\\b", "", "a\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storage::FolderPart(c.path), kWindows ? c.windows_folder : c.unix_folder) << c.path;
  }
}

// Ties three functions together: the path must equal the program's folder, ending in a separator,
// followed by a bare file name.
TEST(ProgramExePath, NamesTheRunningProgramInsideProgramFolder) {
  const std::string exe = storage::ProgramExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(Native(exe).is_absolute()) << exe;
  EXPECT_TRUE(storage::FileExists(exe)) << exe;
  const std::string folder = storage::ProgramFolder();
  // Must be fatal, since back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), storage::kPathSeparator);
  EXPECT_EQ(exe.substr(0, folder.size()), folder);
  EXPECT_EQ(storage::FolderPart(exe), folder);
  // The search starts right behind the folder. For "/a/b/t" and "/a/b/" it looks at "t" alone, so
  // a separator found here would mean that the folder stopped one level too early.
  EXPECT_EQ(exe.find_first_of(kWindows ? "\\/:" : "/", folder.size()), std::string::npos);
}

TEST(FileExists, IsTrueForFilesOnly) {
  TempFolder temp;
  WriteText(temp / "Game.exe", "x");
  WriteText(temp / "Spiel ä 漢字.exe", "x");
  // Fatal because "save" is expected to be no file: were the folder missing, that answer would be
  // right for the wrong reason.
  ASSERT_TRUE(storage::CreateFolder(temp / "save"));
  const std::vector<std::pair<std::string, bool>> cases = {
      {temp / "Game.exe", true},   {temp / "Spiel ä 漢字.exe", true},
      {temp / "save", false},      {temp / "save/", false},
      {temp / "missing", false},   {temp / "Game.exe/x", false},
      {temp / "save/Game", false}, {"", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(storage::FileExists(path), exists) << path;
}

// The lines build on each other and cannot be reordered: each answer depends on what the calls
// before it left in the folder. Removing "save" fails while Hero.d2s is in it and succeeds once
// that file is deleted.
TEST(FolderOperations, CreateRemoveAndDeleteTellWhatHappened) {
  TempFolder temp;
  EXPECT_TRUE(storage::CreateFolder(temp / "save"));
  EXPECT_FALSE(storage::CreateFolder(temp / "save"));            // exists already
  EXPECT_FALSE(storage::CreateFolder(temp / "no/such/folder"));  // one level only
  WriteText(temp / "save/Hero.d2s", "hero");
  EXPECT_FALSE(storage::RemoveFolder(temp / "save"));  // not empty
  EXPECT_FALSE(storage::DeleteFile(temp / "save"));    // a folder is no file
  EXPECT_TRUE(storage::DeleteFile(temp / "save/Hero.d2s"));
  EXPECT_FALSE(storage::DeleteFile(temp / "save/Hero.d2s"));  // gone already
  EXPECT_FALSE(storage::DeleteFile(""));
  EXPECT_TRUE(storage::RemoveFolder(temp / "save/"));  // trailing separator
  EXPECT_FALSE(storage::RemoveFolder(temp / "save"));
  EXPECT_TRUE(storage::CreateFolder(temp / "Sicherung ä 漢字/"));
  EXPECT_TRUE(storage::RemoveFolder(temp / "Sicherung ä 漢字"));
  // The refused calls must have left nothing behind either, such as a part of "no/such/folder".
  EXPECT_EQ(temp.Entries(), std::vector<std::string>{});
}

// Lays nine files and one folder, ten entries in all, whose names differ in just the ways that a
// lookup could confuse: a shared beginning, no extension, a leading dot, brackets and letters of
// several bytes. Tests add their own files on top; a change to this list changes the expected
// lists and the count of ten below.
class EnumerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test's body from running on a half laid folder.
    ASSERT_TRUE(storage::CreateFolder(temp_ / "save"));
    for (const char* name : {"Hero.d2s", "Hero.key", "Hero2.d2s", "Other.d2s", ".hidden",
                             "Br[ck]et.d2s", "äö.d2s", "漢字.d2s", "Hero"}) {
      WriteText(temp_ / ("save/" + std::string(name)), "");
    }
    // A folder with a character's name and an extension, to show that lookups return folders as
    // well as files.
    ASSERT_TRUE(storage::CreateFolder(temp_ / "save/Hero.bak"));
  }

  TempFolder temp_;
};

TEST_F(EnumerateTest, MatchesStarAndQuestionMarkOverEveryKindOfEntry) {
  const std::string save = temp_ / "save/";
  const std::vector<std::string> hero = {"Hero", "Hero.bak", "Hero.d2s", "Hero.key"};
  const std::vector<std::string> saves = {"Br[ck]et.d2s", "Hero.d2s", "Hero2.d2s",
                                          "Other.d2s",    "äö.d2s",   "漢字.d2s"};
  // Each pattern is matched against the whole name. "Hero?.d2s" finds Hero2.d2s but not Hero.d2s,
  // as "?" needs exactly one character; "Hero?" finds nothing, since "Hero" is too short and
  // "Hero2.d2s" too long. A "*" may stand for nothing, so "**.key" works like "*.key". The empty
  // pattern finds nothing, not everything.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Hero.*", hero},  // ".*" also: no extension
      {"*.d2s", saves},
      {"Hero?.d2s", {"Hero2.d2s"}},
      {"Hero?", {}},
      {"Hero*", {"Hero", "Hero.bak", "Hero.d2s", "Hero.key", "Hero2.d2s"}},
      {"?ö.d2s", {"äö.d2s"}},  // "?" is one character, not one byte
      {"漢?.*", {"漢字.d2s"}},
      {".*", {".hidden"}},
      {"*",
       {".hidden", "Br[ck]et.d2s", "Hero", "Hero.bak", "Hero.d2s", "Hero.key", "Hero2.d2s",
        "Other.d2s", "äö.d2s", "漢字.d2s"}},
      {"Br[ck]et.*", {"Br[ck]et.d2s"}},  // "[" is an ordinary character
      {"Brc*", {}},
      {"hero.*", hero},  // ASCII letters in any case
      {"*.D2S", saves},
      {"?Ö.d2s", {}},  // other letters keep their case
      {"ÄÖ.d2s", {}},
      {"*e*.?2s", {"Br[ck]et.d2s", "Hero.d2s", "Hero2.d2s", "Other.d2s"}},
      {"**.key", {"Hero.key"}},
      {"Hero.d2s", {"Hero.d2s"}},
      {"Hero2.*", {"Hero2.d2s"}},
      {"Other*.*", {"Other.d2s"}},
      {"", {}},
  };
  for (const auto& [pattern, names] : cases) {
    // The names come back without their folder, and "*" brings no "." or "..".
    EXPECT_EQ(Sorted(storage::Enumerate(save + pattern)), names) << pattern;
  }
  // A folder that is missing, or is really a file, gives an empty list and no exception.
  EXPECT_EQ(storage::Enumerate(temp_ / "missing/*"), std::vector<std::string>{});
  EXPECT_EQ(storage::Enumerate(temp_ / "save/Hero.d2s/*"), std::vector<std::string>{});
}

TEST_F(EnumerateTest, APatternWithoutFolderLooksInTheCurrentFolder) {
  // The current folder belongs to the whole process. Both lookups are done before it is put back,
  // as they depend on it, and the checks come after, so a failed one cannot leave later tests in
  // the wrong folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Native(temp_ / "save"));
  const std::vector<std::string> names = Sorted(storage::Enumerate("Hero.*"));
  const std::vector<std::string> listed = storage::ListFolder("");
  std::filesystem::current_path(before);
  EXPECT_EQ(names, (std::vector<std::string>{"Hero", "Hero.bak", "Hero.d2s", "Hero.key"}));
  // Nine files and the folder Hero.bak: the listing takes hidden names and folders too.
  EXPECT_EQ(listed.size(), 10u);
}

// The characters' files looked up all at once, in one pass over the folder's entries, are what
// each name's own look finds.
void ExpectTheSameForAllAtOnce(
    const std::string& folder,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& cases) {
  // The names go in the order of the cases, because the answer at index i belongs to the name at
  // index i.
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.first);
  const std::vector<std::vector<std::string>> found =
      storage::FilesOfCharacters(storage::ListFolder(folder), names);
  // Guards the indexing below. Being fatal, it leaves this helper, though not the test that called
  // it.
  ASSERT_EQ(found.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Sorted(found[i]), cases[i].second) << cases[i].first;
  }
}

TEST_F(EnumerateTest, CharacterFilesAreTheNameAndTheNameWithAnExtension) {
  // Abc and Axe start like the name "A" and must not be taken for its files. ".d2s" is what an
  // empty name plus an extension would give, so the empty name needs a rule of its own.
  for (const char* name : {"Abc.d2s", "Axe.d2s", ".d2s", "Hero.d2s.bak", "Mr.X.d2s"}) {
    WriteText(temp_ / ("save/" + std::string(name)), "");
  }
  const std::string save = temp_ / "save/";
  const std::vector<std::string> hero = {"Hero", "Hero.bak", "Hero.d2s", "Hero.d2s.bak",
                                         "Hero.key"};
  // A file belongs to a name if it is that name or goes on with a dot right after it. "Her"
  // therefore finds nothing although Hero.d2s begins with it, while Mr.X.d2s fits both "Mr" and
  // "Mr.X". As with patterns, ASCII letters match in any case and "ÄÖ" does not match "äö".
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Hero", hero},
      {"Her", {}},
      {"A", {}},
      {"Br[ck]et", {"Br[ck]et.d2s"}},
      {"", {}},  // a file named just ".d2s" belongs to no character
      {"hero", hero},
      {"HERO2", {"Hero2.d2s"}},
      {"漢字", {"漢字.d2s"}},
      {"ÄÖ", {}},
      {"Mr", {"Mr.X.d2s"}},  // a file of both
      {"Mr.X", {"Mr.X.d2s"}},
  };
  for (const auto& [name, files] : cases) {
    EXPECT_EQ(Sorted(storage::CharacterFiles(save, name)), files) << name;
  }
  // The same table goes through the lookup of all names at once, so the two ways cannot drift
  // apart unnoticed.
  ExpectTheSameForAllAtOnce(save, cases);
}

TEST_F(EnumerateTest, CharacterFilesTakeWildcardsInTheNameLiterally) {
  if (kWindows) GTEST_SKIP() << "Windows allows no \"*\" or \"?\" in a file's name";
  // Read as patterns, "A*" would also match Abc.d2s and Axe.d2s, and "H?ro" would match the Hero
  // files. These neighbours make a lookup that passes the name on as a pattern fail.
  for (const char* name : {"A*.d2s", "A*.key", "Abc.d2s", "Axe.d2s", "H?ro.d2s"}) {
    WriteText(temp_ / ("save/" + std::string(name)), "");
  }
  const std::string save = temp_ / "save/";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"A*", {"A*.d2s", "A*.key"}},  // not Abc nor Axe
      {"H?ro", {"H?ro.d2s"}},        // not Hero
  };
  for (const auto& [name, files] : cases) {
    EXPECT_EQ(Sorted(storage::CharacterFiles(save, name)), files) << name;
  }
  ExpectTheSameForAllAtOnce(save, cases);
}

// ---- CopyFile -----------------------------------------------------------------------------

class CopyFileTest : public storage_test::CopyFixture {};

// What a killed run leaves of a set of the history (a folder under a temporary name, perhaps
// holding a temporary file of a copy) goes with the next set of that character; one that a
// running copy is still filling stays, and so does everything else there.
TEST(HistoryLeftovers, AKilledRunsSetGoesAndOneBeingFilledStays) {
  const TempFolder temp;
  const std::string history = temp / "history/";
  const std::string sets = history + "Hero" + storage::kPathSeparator;
  ASSERT_TRUE(storage::CreateFolder(history) && storage::CreateFolder(sets));
  // The two temporary sets differ only in their last six characters, so nothing in the name tells
  // which one is in use. Only the hold taken below does.
  const std::string left = sets + ".2026-12-20_11-00-00.000Z.tandrivel-def456";
  const std::string held = sets + ".2026-12-20_11-00-00.000Z.tandrivel-abc123";
  // Hidden like the temporary sets but without their ".tandrivel-" part, so it is not the
  // program's to remove.
  const std::string mine = sets + ".notes";
  for (const std::string& folder : {left, held, mine}) ASSERT_TRUE(storage::CreateFolder(folder));
  WriteText(left + storage::kPathSeparator + "Hero.d2s", "part");
  // With files inside, the leftover folder cannot go by a plain RemoveFolder, which refuses a
  // folder that is not empty; its content has to go first.
  WriteText(left + storage::kPathSeparator + ".Hero.key.tandrivel-k3y000", "part of a copy");
  WriteText(temp / "Hero.d2s", "old");
  WriteText(temp / "new.d2s", "new");
  {
    // Lives until the end of the block and so covers the whole of KeepInHistory. Without it this
    // folder would look just like the abandoned one.
    const storage::FolderHold hold(held);
    ASSERT_TRUE(storage::KeepInHistory(history, "Hero", temp.path(),
                                       {{"Hero.d2s", temp / "new.d2s"}},
                                       storage::HistoryKeep::kCopy));
  }
  EXPECT_FALSE(std::filesystem::exists(Native(left)));
  EXPECT_TRUE(std::filesystem::exists(Native(held)));
  EXPECT_TRUE(std::filesystem::exists(Native(mine)));
  std::vector<std::string> whole;
  // Counts the names that SetTime accepts as a set's time. The held folder and ".notes" are still
  // there and must not be among them, or the count of one would fail.
  for (const std::string& name : temp.Entries("history/Hero")) {
    if (storage::SetTime(name)) whole.push_back(name);
  }
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(temp.Entries("history/Hero/" + whole[0]), std::vector<std::string>{"Hero.d2s"});
}

// What a step that a kill cut short leaves in a folder, and what the next look makes of it: the
// ready files of each group that has some left take their places, after its removals; a group
// with none left was done whole, and a record cut short while it was written never began.
TEST(CompleteSteps, CompletesEachGroupCutShortAndLeavesOthersAsTheyAre) {
  using Files = std::map<std::string, std::string>;
  // One folder as a kill might leave it, the step record in it, and what must be there after
  // CompleteSteps. The record itself is kept out of both file lists and checked through
  // record_stays.
  struct Case {
    const char* name;
    Files before;
    std::string record;  // the lines between "tandrivel step" and "end"
    bool whole;          // the record has its last line
    Files after;
    bool record_stays;
  };
  // Ready files are named by a dot, the target's name, ".tandrivel-" and six characters. The
  // record pairs each one with the name it is to take.
  const std::string hero_d2s = ".Hero.d2s.tandrivel-aaaaa1";
  const std::string hero_key = ".Hero.key.tandrivel-aaaaa2";
  const std::string mage_d2s = ".Mage.d2s.tandrivel-aaaaa3";
  const std::string hero_renames =
      "group\nrename " + hero_d2s + " Hero.d2s\nrename " + hero_key + " Hero.key\n";
  // What decides is which ready files still exist. In BetweenTheRenames the one for Hero.d2s is
  // gone, so that rename counts as done and just Hero.key is replaced. In OnlyTheGroupCutShort
  // Mage's group has no ready file left, so its removal must not run again and Mage.ma1 survives.
  // A record without "end" is deleted and its ready files are left alone; one with names outside
  // the folder is refused whole and stays.
  const std::vector<Case> cases = {
      {"BeforeTheFirstRename",
       {{"Hero.d2s", "old"}, {"Hero.key", "old"}, {hero_d2s, "new"}, {hero_key, "new"}},
       hero_renames,
       true,
       {{"Hero.d2s", "new"}, {"Hero.key", "new"}},
       false},
      {"BetweenTheRenames",
       {{"Hero.d2s", "new"}, {"Hero.key", "old"}, {hero_key, "new"}},
       hero_renames,
       true,
       {{"Hero.d2s", "new"}, {"Hero.key", "new"}},
       false},
      {"AfterTheLastRename",
       {{"Hero.d2s", "new"}, {"Hero.key", "new"}},
       hero_renames,
       true,
       {{"Hero.d2s", "new"}, {"Hero.key", "new"}},
       false},
      {"RemovalsComeFirst",
       {{"Hero.d2s", "old"}, {"Hero.ma1", "old"}, {hero_d2s, "new"}},
       "group\nremove Hero.ma1\nrename " + hero_d2s + " Hero.d2s\n",
       true,
       {{"Hero.d2s", "new"}},
       false},
      // Mage's group was done (his ready file is gone): the Mage.ma1 there now is a new file.
      {"OnlyTheGroupCutShort",
       {{"Hero.d2s", "old"}, {hero_d2s, "new"}, {"Mage.d2s", "new"}, {"Mage.ma1", "later"}},
       "group\nremove Mage.ma1\nrename " + mage_d2s + " Mage.d2s\ngroup\nrename " + hero_d2s +
           " Hero.d2s\n",
       true,
       {{"Hero.d2s", "new"}, {"Mage.d2s", "new"}, {"Mage.ma1", "later"}},
       false},
      {"ARecordCutShortWhileWritten",
       {{"Hero.d2s", "old"}, {hero_d2s, "new"}},
       "group\nrename " + hero_d2s + " Hero.d2s\n",
       false,
       {{"Hero.d2s", "old"}, {hero_d2s, "new"}},
       false},
      // Not a record this program writes: a name that leads out of the folder.
      {"ARecordOfAnotherKind",
       {{"Hero.d2s", "old"}, {hero_d2s, "new"}},
       "group\nrename " + hero_d2s + " ..%2FHero.d2s\nremove ../Hero.key\n",
       true,
       {{"Hero.d2s", "old"}, {hero_d2s, "new"}},
       true},
  };
  const std::string record_name = ".tandrivel-step-abc123";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a record or ready file that rightly stays in one is not seen
    // by the next.
    const TempFolder temp;
    for (const auto& [name, content] : c.before) WriteText(temp / name, content);
    // The note stands ahead of the groups, and the closing "end" is what makes the record count as
    // fully written.
    WriteText(temp / record_name,
              "tandrivel step\nnote Last patch=Alpha\n" + c.record + (c.whole ? "end\n" : ""));
    const std::vector<std::string> notes = storage::CompleteSteps(temp.path());
    Files after;
    for (const std::string& name : temp.Entries()) {
      if (name != record_name) after[name] = ReadText(temp / name);
    }
    EXPECT_EQ(after, c.after);
    const std::vector<std::string> entries = temp.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), record_name), c.record_stays ? 1 : 0);
    // A note is handed back once its record has been carried out and removed, also when no rename
    // was left to do, as in AfterTheLastRename. A cut short or refused record gives none.
    EXPECT_EQ(notes, c.whole && !c.record_stays ? std::vector<std::string>{"Last patch=Alpha"}
                                                : std::vector<std::string>{});
  }
}

// A step's record names what it changes, so the program's own names stay intact in it; and a
// record that a running step holds is left to it.
TEST(CompleteSteps, ABatchLeavesNoRecordButANotesRecordStaysUntilAsked) {
  const TempFolder temp;
  // Characters that the record writes in another form (Windows has no tab in a name).
  const std::string odd = kWindows ? "Hero %20 name" : "Hero %20 name\tx";
  for (const std::string& name : {std::string("Hero.d2s"), odd}) {
    WriteText(temp / ("from-" + name), "new " + name);
    WriteText(temp / name, "old " + name);
  }
  // Both jobs are in group 0, so their targets are replaced together or not at all.
  const std::vector<storage::CopyResult> copied = storage::CopyFiles(
      {{temp / "from-Hero.d2s", temp / "Hero.d2s", 0}, {temp / ("from-" + odd), temp / odd, 0}});
  EXPECT_EQ(storage_test::Copied(copied), (std::vector<bool>{true, true}));
  // The name already contains "%20", which must come through as these three characters and not
  // turn into a space on the way through the record.
  EXPECT_EQ(ReadText(temp / odd), "new " + odd);
  // Lists the folder again at each call, so the same lambda serves before and after each step.
  const auto records = [&temp] {
    const std::vector<std::string> names = temp.Entries();
    return std::count_if(names.begin(), names.end(), [](const std::string& name) {
      return name.rfind(".tandrivel-step-", 0) == 0;
    });
  };
  EXPECT_EQ(records(), 0);

  WriteText(temp / "mod.mpq", "mod");
  // The last argument is the note. It makes the record outlive the finished batch, so that a later
  // CompleteSteps can hand the note to its caller; the batch above had none and left no record.
  ASSERT_TRUE(
      storage::CopyFiles({{temp / "mod.mpq", temp / "Patch_D2.mpq"}}, {}, nullptr, "Last patch=A b")
          .front()
          .ok());
  EXPECT_EQ(ReadText(temp / "Patch_D2.mpq"), "mod");
  EXPECT_EQ(records(), 1);
  {
    storage::CopyResult failure;
    // This record has no "end", and unheld it would be deleted like the cut short one in the test
    // before. What protects it is that `running` keeps it held until the block ends.
    const storage::OwnFile running =
        storage::OwnFile::Create(temp / ".tandrivel-step-run000", "tandrivel step\n", failure);
    ASSERT_TRUE(running.valid()) << storage::DescribeFailure(failure);
    // Two records lie here now. The finished one gives its note and goes, the held one is passed
    // over, which leaves the one counted next.
    EXPECT_EQ(storage::CompleteSteps(temp.path()), std::vector<std::string>{"Last patch=A b"});
    EXPECT_EQ(records(), 1) << "the record of a running step was taken";
  }
}

TEST(TargetNames, AnExactNameFirstThenOneInAnotherCaseThatNoOtherFileTakes) {
  using Names = std::vector<std::string>;
  struct Case {
    // `present` are the names in the folder and `entries` the ones to be laid there; `targets`
    // holds the name to use for each entry, in the order of the entries.
    Names present, entries, targets;
  };
  // Exact names have to be settled for all entries before other letter cases are tried. With
  // Hero.d2s present and the entries HERO.d2s and Hero.d2s, a single pass would give the file to
  // HERO.d2s, and two entries would end up on one name. With hero.d2s present neither is exact, so
  // the first entry takes it and the second keeps its own name.
  const std::vector<Case> cases = {
      {{"HERO.D2S", "hero.key"},
       {"Hero.d2s", "Hero.key", "Hero.ma0"},
       {"HERO.D2S", "hero.key", "Hero.ma0"}},
      // Both spellings are there: each goes to its own.
      {{"Hero.d2s", "HERO.d2s"}, {"HERO.d2s", "Hero.d2s"}, {"HERO.d2s", "Hero.d2s"}},
      // Only one is there: the other name's file keeps its own name rather than replace it.
      {{"Hero.d2s"}, {"HERO.d2s", "Hero.d2s"}, {"HERO.d2s", "Hero.d2s"}},
      {{"hero.d2s"}, {"HERO.d2s", "Hero.d2s"}, {"hero.d2s", "Hero.d2s"}},
      {{}, {"Hero.d2s"}, {"Hero.d2s"}},
      {{"Hero2.d2s"}, {"Hero.d2s"}, {"Hero.d2s"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storage::TargetNames(c.present, c.entries), c.targets)
        << ::testing::PrintToString(c.present) << " " << ::testing::PrintToString(c.entries);
  }
}

TEST_F(CopyFileTest, ReplacesTheTargetOrMakesANewOne) {
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  // Compared inside EXPECT_TRUE so that a failure does not print both files' content.
  EXPECT_TRUE(ReadText(target_) == sourceData_);
  EXPECT_TRUE(ReadText(source_) == sourceData_);
  // Also shows that no temporary file of the copy is left.
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});

  WriteText(temp_ / "empty", "");
  // An empty source is a valid copy that empties the target, not a failure.
  ASSERT_TRUE(storage::CopyFile(temp_ / "empty", target_));
  EXPECT_EQ(ReadText(target_), "");
  ASSERT_TRUE(storage::CopyFile(source_, temp_ / "Neu ä 漢字.mpq"));
  EXPECT_TRUE(ReadText(temp_ / "Neu ä 漢字.mpq") == sourceData_);
  ExpectOnly({"Mod.mpq", "Neu ä 漢字.mpq", "Patch_D2.mpq", "empty"});
}

TEST_F(CopyFileTest, TellsHowFarItHasComeUpToTheWholeSize) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  ASSERT_TRUE(storage::CopyFile(source_, target_, [&](std::uint64_t copied, std::uint64_t total) {
    heard.emplace_back(copied, total);
  }));
  const std::uint64_t size = sourceData_.size();
  // At least one call comes at zero and one at the full size. Between them the count may repeat
  // but not fall, and the total stays the same throughout.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard.front().first, 0u);
  EXPECT_EQ(heard.back().first, size);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].second, size);
    if (i > 0) {
      EXPECT_GE(heard[i].first, heard[i - 1].first);
    }
  }
  EXPECT_TRUE(ReadText(target_) == sourceData_);
}

TEST_F(CopyFileTest, ACopyStoppedPartWayLeavesTheTargetAsItWasAndNoTemporaryFile) {
  // An exception out of the progress stops the copy after part of the data is written.
  struct Stop {};
  // Lets the opening call with zero bytes pass and throws at the first one that reports data, when
  // there is already something to clean up.
  const auto stop_after_some = [](std::uint64_t copied, std::uint64_t) {
    if (copied > 0) throw Stop{};
  };
  EXPECT_THROW(storage::CopyFile(source_, target_, stop_after_some), Stop);
  EXPECT_EQ(ReadText(target_), targetData_);
  // With no earlier target, the unfinished copy must not appear under the new name at all.
  EXPECT_THROW(storage::CopyFile(source_, temp_ / "New.mpq", stop_after_some), Stop);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
}

TEST_F(CopyFileTest, AReadOnlySourceLeavesTheTargetWritableForTheNextCopy) {
  // A mod shipped read-only must not make the game's patch read-only: every later activation,
  // the original's too, would then be refused.
  SetReadOnly(source_, true);
  WriteText(temp_ / "Original.mpq", targetData_);
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  EXPECT_TRUE(IsWritable(target_));
  ASSERT_TRUE(storage::CopyFile(source_, temp_ / "Fresh.mpq"));
  EXPECT_TRUE(IsWritable(temp_ / "Fresh.mpq"));
  // The copy that would be refused had the first one passed the read-only state on to the target.
  EXPECT_TRUE(storage::CopyFile(temp_ / "Original.mpq", target_));
  EXPECT_EQ(ReadText(target_), targetData_);
  // Undone because Windows normally refuses to delete a read-only file, which would get in the way
  // of clearing the folder.
  SetReadOnly(source_, false);
}

TEST_F(CopyFileTest, CopyingAFileOntoItselfKeepsIt) {
  EXPECT_TRUE(storage::CopyFile(source_, source_));
  // One file under two names: comparing the paths would not notice it, and emptying the target
  // before reading would lose the data of both.
  std::filesystem::create_hard_link(Native(source_), Native(temp_ / "hardlink"));
  EXPECT_TRUE(storage::CopyFile(temp_ / "hardlink", source_));
  // Another spelling of the same path.
  const std::string other_spelling =
      temp_.path() + "." + storage::kPathSeparator + (kWindows ? "MOD.MPQ" : "Mod.mpq");
  EXPECT_TRUE(storage::CopyFile(source_, other_spelling));
  EXPECT_TRUE(ReadText(source_) == sourceData_);
  ExpectOnly({"Mod.mpq", "Patch_D2.mpq", "hardlink"});
}

// Each failure says which file it is about: the source that could not be read, or the target.
TEST_F(CopyFileTest, FailsWithoutTouchingTheTarget) {
  using storage::FailedFile;
  // `prepare` sets up the obstacle just before the copy, and `file` is the side that must be
  // blamed for it.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string source;
    std::string target;
    FailedFile file;
  };
  const std::string folder = temp_ / "folder";
  const std::vector<Case> cases = {
      {"missing source", [] {}, temp_ / "missing.mpq", target_, FailedFile::kSource},
      {"source is a folder", [&] { storage::CreateFolder(folder); }, folder, target_,
       FailedFile::kSource},
      {"empty source", [] {}, "", target_, FailedFile::kSource},
      {"target is read-only", [&] { SetReadOnly(target_, true); }, source_, target_,
       FailedFile::kTarget},
      {"target folder missing", [] {}, source_, temp_ / "no/such/Patch_D2.mpq",
       FailedFile::kTarget},
      {"target is a folder", [&] { storage::CreateFolder(folder); }, source_, folder,
       FailedFile::kTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Copied twice on purpose: the first form tells only success or failure, the second also which
    // file failed. The first refusal must not change the outcome of the second.
    EXPECT_FALSE(storage::CopyFile(c.source, c.target));
    const storage::CopyResult told = storage::CopyFileTold(c.source, c.target);
    EXPECT_FALSE(told.ok());
    EXPECT_EQ(told.file, c.file);
    EXPECT_EQ(ReadText(target_), targetData_);
    // A copy aimed at a folder must not put the file inside it, as command line tools do.
    if (c.target == folder) {
      EXPECT_EQ(temp_.Entries("folder"), std::vector<std::string>{});
    }
    // The cases share one folder, so both possible obstacles are cleared each time. Where there
    // was none, the first call changes nothing that matters here and the second just returns
    // false.
    SetReadOnly(target_, false);
    storage::RemoveFolder(folder);
    ExpectOnly({"Mod.mpq", "Patch_D2.mpq"});
  }
}

TEST_F(CopyFileTest, FilesEqualComparesTheBytesOfTwoFiles) {
  std::string changed = sourceData_;
  // Flips the lowest bit of the last byte, which surely changes it. The size and all earlier bytes
  // stay equal, so a comparison that stops early would call the files the same.
  changed[changed.size() - 1] ^= 1;
  WriteText(temp_ / "same.mpq", sourceData_);
  WriteText(temp_ / "changed.mpq", changed);
  WriteText(temp_ / "empty1", "");
  WriteText(temp_ / "empty2", "");
  std::filesystem::create_hard_link(Native(source_), Native(temp_ / "link.mpq"));
  storage::CreateFolder(temp_ / "folder");
  // False also stands for "could not be compared": a missing file equals nothing, and a folder is
  // not even equal to itself.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {source_, temp_ / "same.mpq", true},
      {source_, source_, true},
      {source_, temp_ / "link.mpq", true},
      {temp_ / "empty1", temp_ / "empty2", true},
      {source_, temp_ / "changed.mpq", false},  // the same size, the last byte differs
      {source_, target_, false},
      {temp_ / "empty1", target_, false},
      {source_, temp_ / "missing", false},
      {temp_ / "folder", temp_ / "folder", false},
  };
  for (const auto& [a, b, equal] : cases) {
    EXPECT_EQ(storage::FilesEqual(a, b), equal) << a << " and " << b;
  }
}

TEST_F(CopyFileTest, KeepNumberedCopyKeepsTheDataUnderTheFirstFreeNumber) {
  // Number 2 is occupied beforehand, so the two calls must give 1 and then 3. The number goes
  // before the extension, or at the end of a name that has none.
  WriteText(temp_ / "Patch_D2.2.mpq", "taken");
  EXPECT_EQ(storage::KeepNumberedCopy(target_), temp_ / "Patch_D2.1.mpq");
  EXPECT_EQ(storage::KeepNumberedCopy(target_), temp_ / "Patch_D2.3.mpq");
  WriteText(temp_ / "README", "no extension");
  EXPECT_EQ(storage::KeepNumberedCopy(temp_ / "README"), temp_ / "README.1");
  // With nothing to keep, the answer is an empty path instead of an exception.
  EXPECT_EQ(storage::KeepNumberedCopy(temp_ / "missing.mpq"), "");
  // Replacing the file afterwards leaves the kept one as it was.
  ASSERT_TRUE(storage::CopyFile(source_, target_));
  // The kept files must hold the old data and not follow the target to its new content.
  EXPECT_EQ(ReadText(temp_ / "Patch_D2.1.mpq"), targetData_);
  EXPECT_EQ(ReadText(temp_ / "Patch_D2.3.mpq"), targetData_);
  EXPECT_EQ(ReadText(temp_ / "Patch_D2.2.mpq"), "taken");
}

}  // namespace
