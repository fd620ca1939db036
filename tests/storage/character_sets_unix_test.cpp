// A switch of sets of characters killed at every change it makes: the next look completes it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "storage/character_sets.h"
#include "storage/character_sets_world.h"
#include "storage/child_unix.h"
#include "storage/files_backend.h"
#include "storage/flush_watch_unix.h"

namespace {

using storage_test::FlushWatch;
using storage_test::RunInChild;
using namespace storage_test::sets;

// The parameter is false for a backup tree beside the game and true for one on a second file
// system, where files are copied instead of renamed.
class SwitchKilled : public ::testing::TestWithParam<bool> {};

TEST_P(SwitchKilled, EndsWithEveryCharacterInOneSetWhole) {
  int killed = 0;
  bool ran_through = false;
  // Each round lays out a fresh world and kills one change later than the last; the first child to
  // finish unkilled ends the loop.
  for (int change = 1; change <= 40 && !ran_through; ++change) {
    SCOPED_TRACE(::testing::Message() << "killed at rename or removal " << change);
    const World world(GetParam());
    if (GetParam() && !world.other) GTEST_SKIP() << "no second file system here";
    Lay(world.Saves(), kShared);
    Lay(world.Waiting("alpha"), kAlpha);
    if (GetParam() && storage::SameFileSystem(world.Tree(), world.Saves())) {
      GTEST_SKIP() << "the memory file system is the disk's here";
    }
    const storage::SetSwitch change_sets{world.Saves(), world.Waiting("shared"),
                                         world.Waiting("alpha"), world.Tree(), "In game=alpha"};
    // The kill ends a whole process, so the switch runs in a child and the parent checks what is
    // left on disk.
    const int result = RunInChild([&] {
      FlushWatch watch;
      watch.KillAtChange(change);
      return storage::SwitchCharacters(change_sets).ok() ? 0 : 1;
    });
    ran_through = result == 0;
    if (!ran_through) {
      // SIGKILL is 9, so a killed child gives 137; a switch that merely failed gives 1 and stops
      // the test here.
      ASSERT_EQ(result, 128 + SIGKILL);
      ++killed;
    }
    // The next start completes what the kill cut short, or finds that it had not begun.
    const bool begun = storage::SwitchPending(world.Tree());
    // Completing clears the pending record, so `begun` has to be read before this call.
    const std::vector<std::string> notes = storage::CompleteSwitches(world.Tree());
    EXPECT_FALSE(storage::SwitchPending(world.Tree()));
    const Files saves = SetFiles(world.Saves());
    const Files shared = SetFiles(world.Waiting("shared"));
    const Files alpha = SetFiles(world.Waiting("alpha"));
    // Shared characters still whole in the saves mean nothing moved; a half-made mix falls to the
    // other branch and fails against kAlpha.
    if (saves == kShared) {
      EXPECT_TRUE(notes.empty());
      EXPECT_TRUE(shared.empty());
      EXPECT_EQ(alpha, kAlpha);
    } else {
      EXPECT_TRUE(begun || ran_through);
      EXPECT_EQ(notes, std::vector<std::string>{"In game=alpha"});
      EXPECT_EQ(saves, kAlpha) << "a set of characters half in the game";
      EXPECT_EQ(shared, kShared);
      EXPECT_TRUE(alpha.empty());
    }
  }
  EXPECT_TRUE(ran_through) << "the switch was killed at every change tried";
  // If the kills never took effect, the first round would run through with `killed` at 0 and prove
  // nothing.
  EXPECT_GT(killed, 2);
}

INSTANTIATE_TEST_SUITE_P(BackupTree, SwitchKilled, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "OnAnotherFileSystem" : "BesideTheGame");
                         });

}  // namespace
