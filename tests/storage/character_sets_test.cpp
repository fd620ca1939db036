// Switching sets of characters in and out of the game's saves folder.
#include "storage/character_sets.h"

#include <gtest/gtest.h>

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

class SwitchCharacters : public ::testing::TestWithParam<bool> {};

TEST_P(SwitchCharacters, EverySetComesBackWithEveryByte) {
  const World world(GetParam());
  if (GetParam() && !world.other) GTEST_SKIP() << "no second file system here";
  if (GetParam()) {
    std::filesystem::create_directories(Native(world.Tree()));
    std::filesystem::create_directories(Native(world.Saves()));
    if (storage::SameFileSystem(world.Tree(), world.Saves())) {
      GTEST_SKIP() << "the memory file system is the disk's here";
    }
  }
  // The shared characters are in the game; Alpha's and Beta's wait.
  Lay(world.Saves(), kShared);
  Lay(world.Waiting("alpha"), kAlpha);
  Lay(world.Waiting("beta"), kBeta);
  std::filesystem::create_directories(Native(world.Tree()));
  std::string in_game = "shared";
  const std::map<std::string, Files> sets = {
      {"shared", kShared}, {"alpha", kAlpha}, {"beta", kBeta}};
  for (const std::string next : {"alpha", "shared", "beta", "alpha", "beta", "shared"}) {
    SCOPED_TRACE(in_game + " to " + next);
    const SwitchOutcome outcome = storage::SwitchCharacters(
        {world.Saves(), world.Waiting(in_game), world.Waiting(next), world.Tree(), "note"});
    ASSERT_TRUE(outcome.ok()) << outcome.path;
    // The record stays until its note is done; then it goes.
    EXPECT_EQ(storage::CompleteSwitches(world.Tree()), std::vector<std::string>{"note"});
    EXPECT_FALSE(storage::SwitchPending(world.Tree()));
    in_game = next;
    EXPECT_EQ(Read(world.Saves()), sets.at(in_game));
    for (const auto& [set, files] : sets) {
      if (set != in_game) {
        EXPECT_EQ(Read(world.Waiting(set)), files) << set;
      }
    }
  }
  // The folder of the set in the game is gone once the set has left it.
  EXPECT_FALSE(std::filesystem::exists(Native(world.Waiting("shared"))));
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
