// Switching sets of characters in and out of the game's saves folder.
#include "storage/character_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/character_sets_world.h"
#include "storage/files_backend.h"
#include "storage/storage_test_support.h"

namespace {

using storage::SwitchOutcome;
using storage_test::Native;
using storage_test::WriteText;
using namespace storage_test::sets;

// What a set holds whatever letter case its names end up in: the contents of its files, sorted.
std::vector<std::string> Contents(const Files& files) {
  std::vector<std::string> contents;
  for (const auto& [name, content] : files) contents.push_back(content);
  std::sort(contents.begin(), contents.end());
  return contents;
}

// The backup tree beside the game, where each file is renamed, or on another file system, where
// each is copied.
class SwitchCharacters : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) return;
    if (!world_.other) GTEST_SKIP() << "no second file system here";
    std::filesystem::create_directories(Native(world_.Tree()));
    std::filesystem::create_directories(Native(world_.Saves()));
    if (storage::SameFileSystem(world_.Tree(), world_.Saves())) {
      GTEST_SKIP() << "the memory file system is the disk's here";
    }
  }
  const World world_{GetParam()};
};

TEST_P(SwitchCharacters, EverySetComesBackWithEveryByte) {
  // The shared characters are in the game; Alpha's and Beta's wait.
  Lay(world_.Saves(), kShared);
  Lay(world_.Waiting("alpha"), kAlpha);
  Lay(world_.Waiting("beta"), kBeta);
  std::filesystem::create_directories(Native(world_.Tree()));
  std::string in_game = "shared";
  const std::map<std::string, Files> sets = {
      {"shared", kShared}, {"alpha", kAlpha}, {"beta", kBeta}};
  for (const std::string next : {"alpha", "shared", "beta", "alpha", "beta", "shared"}) {
    SCOPED_TRACE(in_game + " to " + next);
    const SwitchOutcome outcome = storage::SwitchCharacters(
        {world_.Saves(), world_.Waiting(in_game), world_.Waiting(next), world_.Tree(), "note"});
    ASSERT_TRUE(outcome.ok()) << outcome.path;
    // The record stays until its note is done; then it goes.
    EXPECT_EQ(storage::CompleteSwitches(world_.Tree()), std::vector<std::string>{"note"});
    EXPECT_FALSE(storage::SwitchPending(world_.Tree()));
    in_game = next;
    EXPECT_EQ(Read(world_.Saves()), sets.at(in_game));
    for (const auto& [set, files] : sets) {
      if (set != in_game) {
        EXPECT_EQ(Read(world_.Waiting(set)), files) << set;
      }
    }
  }
  // The folder of the set in the game is gone once the set has left it.
  EXPECT_FALSE(std::filesystem::exists(Native(world_.Waiting("shared"))));
}

// A name of the set that comes in may be one of the set that goes out in another letter case
// ("HERO.D2S" for "Hero.d2s"), which on Windows, or on a file system that ignores letter case,
// names the same file: the file that comes in is never taken for the one that went out.
TEST_P(SwitchCharacters, ANameInAnotherLetterCaseKeepsBothFiles) {
  const Files& cased = kAlphaInOtherCase;
  Lay(world_.Saves(), kShared);
  Lay(world_.Waiting("alpha"), cased);
  struct Step {
    const char* out;
    const char* in;
    const Files& in_game;
    const Files& waiting;
  };
  for (const Step& step :
       {Step{"shared", "alpha", cased, kShared}, Step{"alpha", "shared", kShared, cased}}) {
    SCOPED_TRACE(std::string(step.out) + " to " + step.in);
    const SwitchOutcome outcome = storage::SwitchCharacters(
        {world_.Saves(), world_.Waiting(step.out), world_.Waiting(step.in), world_.Tree(), ""});
    ASSERT_TRUE(outcome.ok()) << outcome.path;
    storage::CompleteSwitches(world_.Tree());
    EXPECT_EQ(Contents(Read(world_.Saves())), Contents(step.in_game));
    EXPECT_EQ(Contents(Read(world_.Waiting(step.out))), Contents(step.waiting));
  }
}

INSTANTIATE_TEST_SUITE_P(BackupTree, SwitchCharacters, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "OnAnotherFileSystem" : "BesideTheGame");
                         });

TEST(SwitchCharacters, MovesNothingWhenTheStepCannotBeMade) {
  struct Case {
    const char* name;
    Files waiting_out;     // already in the folder where the game's characters would go
    bool records_missing;  // the record of the step cannot be written
    bool occupied;
  };
  const std::vector<Case> cases = {
      // A file of the game's name waits there already (in another letter case too): it is
      // never replaced.
      {"OutHoldsAFileOfTheName", {{"HERO.D2S", "an older hero"}}, false, true},
      {"NoRecordCanBeWritten", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const World world(false);
    Lay(world.Saves(), kShared);
    Lay(world.Waiting("alpha"), kAlpha);
    Lay(world.Waiting("shared"), c.waiting_out);
    const std::string records = c.records_missing ? world.game / "gone/" : world.Tree();
    const SwitchOutcome outcome = storage::SwitchCharacters(
        {world.Saves(), world.Waiting("shared"), world.Waiting("alpha"), records, "note"});
    EXPECT_EQ(outcome.state, SwitchOutcome::State::kNothingMoved);
    EXPECT_EQ(outcome.occupied, c.occupied);
    EXPECT_FALSE(outcome.path.empty());
    EXPECT_EQ(Read(world.Saves()), kShared);
    EXPECT_EQ(Read(world.Waiting("alpha")), kAlpha);
    EXPECT_EQ(Read(world.Waiting("shared")), c.waiting_out);
    EXPECT_FALSE(storage::SwitchPending(world.Tree()));
  }
}

TEST(SwitchCharacters, LeavesTheProgramsOwnFilesAndFoldersWhereTheyAre) {
  const World world(false);
  Lay(world.Saves(), kShared);
  std::filesystem::create_directories(Native(world.Saves() + "Screenshots"));
  WriteText(world.Saves() + ".Hero.d2s.tandrivel-abc123", "a copy's leftover");
  Lay(world.Tree(), {});
  ASSERT_TRUE(storage::SwitchCharacters({world.Saves(), world.Waiting("shared"),
                                         world.Waiting("alpha"), world.Tree(), ""})
                  .ok());
  EXPECT_EQ(Read(world.Waiting("shared")), kShared);
  EXPECT_EQ(Read(world.Saves()), (Files{{".Hero.d2s.tandrivel-abc123", "a copy's leftover"}}));
  EXPECT_TRUE(std::filesystem::is_directory(Native(world.Saves() + "Screenshots")));
}

TEST(CompleteSwitches, DropsARecordCutShortWhileItWasWritten) {
  const World world(false);
  Lay(world.Saves(), kShared);
  Lay(world.Tree(), {});
  WriteText(world.Tree() + ".tandrivel-switch-abc123",
            "tandrivel switch\nnote In game=x\nmode rename\nout " + world.Saves() + "Hero.d2s - " +
                world.Waiting("shared") + "Hero.d2s\n");
  EXPECT_TRUE(storage::SwitchPending(world.Tree()));
  EXPECT_TRUE(storage::CompleteSwitches(world.Tree()).empty());
  EXPECT_FALSE(storage::SwitchPending(world.Tree()));
  EXPECT_EQ(Read(world.Saves()), kShared);
}

}  // namespace
