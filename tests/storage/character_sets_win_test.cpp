// A switch of sets of characters on Windows, ended at every rename or removal it asks Windows
// for: the next start completes it, or finds that it had not begun.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/character_sets.h"
#include "storage/character_sets_world.h"
#include "storage/files_backend.h"
#include "storage/run_step_kill_win.h"
#include "storage/temp_names.h"

namespace {

using namespace storage_test::sets;

class SwitchKilledOnWindows : public ::testing::TestWithParam<bool> {};

// Alpha's characters come in under a shared one's name as it is written, or under shared ones'
// names in another letter case.
TEST_P(SwitchKilledOnWindows, EndsWithEveryCharacterInOneSetWhole) {
  for (const Files* coming : {&kAlpha, &kAlphaInOtherCase}) {
    SCOPED_TRACE(coming == &kAlpha ? "a name as it is written" : "names in another letter case");
    int killed = 0;
    bool ran_through = false;
    for (int change = 1; change <= 60 && !ran_through; ++change) {
      SCOPED_TRACE(::testing::Message() << "killed at rename or removal " << change);
      const World world(GetParam());
      if (GetParam() && !world.other) GTEST_SKIP() << "no second file system here";
      Lay(world.Saves(), kShared);
      Lay(world.Waiting("alpha"), *coming);
      if (GetParam() && storage::SameFileSystem(world.Tree(), world.Saves())) {
        GTEST_SKIP() << "the memory file system is the disk's here";
      }
      const DWORD code = storage_test::RunStepKill(
          {"switch", world.Saves(), world.Waiting("shared"), world.Waiting("alpha"), world.Tree()},
          change);
      ran_through = code == 0;
      if (!ran_through) {
        ASSERT_EQ(code, 9u);
        ++killed;
      }
      // The next start completes what the kill cut short, or finds that it had not begun.
      const bool begun = storage::SwitchPending(world.Tree());
      const std::vector<std::string> notes = storage::CompleteSwitches(world.Tree());
      for (const std::string& name : storage::ListFolder(world.Tree())) {
        EXPECT_FALSE(storage::IsSwitchRecordName(name)) << "a record is left: " << name;
      }
      const Files saves = SetFiles(world.Saves());
      const Files shared = SetFiles(world.Waiting("shared"));
      const Files alpha = SetFiles(world.Waiting("alpha"));
      if (saves == kShared) {
        EXPECT_TRUE(notes.empty());
        EXPECT_TRUE(shared.empty()) << "the shared characters are in two places";
        EXPECT_EQ(alpha, *coming);
      } else {
        EXPECT_TRUE(begun || ran_through);
        EXPECT_EQ(notes, std::vector<std::string>{"In game=alpha"});
        EXPECT_EQ(saves, *coming) << "a set of characters half in the game";
        EXPECT_EQ(shared, kShared);
        EXPECT_TRUE(alpha.empty()) << "alpha's characters are in two places";
      }
    }
    EXPECT_TRUE(ran_through) << "the switch was ended at every change tried";
    // Each of the six files is renamed (and, across drives, copied first and removed after).
    EXPECT_GE(killed, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(BackupTree, SwitchKilledOnWindows, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "OnAnotherDrive" : "BesideTheGame");
                         });

}  // namespace
