#include "src/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.h"

namespace {

using command_line::Parse;
using command_line::Request;

TEST(CommandLine, AnswersTheFirstOfHelpAndVersionAndIgnoresTheRest) {
  struct Case {
    std::vector<std::string> arguments;
    Request expected;
  };
  const std::vector<Case> cases = {
      {{}, Request::kRun},
      {{"--help"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{"--help", "--version"}, Request::kHelp},
      {{"--version", "--help"}, Request::kVersion},
      {{"Patch_D2.mpq", "--version"}, Request::kVersion},
      {{"-h"}, Request::kRun},
      {{"-v"}, Request::kRun},
      {{"--HELP"}, Request::kRun},
      {{"--help=all"}, Request::kRun},
      {{"help"}, Request::kRun},
      {{""}, Request::kRun},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "] ";
    EXPECT_EQ(Parse(c.arguments), c.expected) << shown;
  }
}

TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  EXPECT_EQ(command_line::VersionText(),
            std::string("tandrivel (Tandrivel) ") + build::kVersion + "\n");
}

// The help says where this build keeps its backups, and the manual page is made from it.
TEST(CommandLine, HelpTellsTheOptionsAndWhereTheBackupsAre) {
  struct Case {
    storage::Placement placement;
    const char* backups;
    const char* not_there;
  };
  const std::vector<Case> cases = {
      {storage::Placement::kPortable, "backup beside the program", "XDG_DATA_HOME"},
      {storage::Placement::kInstalled, "~/.local/share/Kelvasto/Orrikan/backup", "beside the"},
  };
  for (const Case& c : cases) {
    const std::string help = command_line::HelpText(c.placement);
    SCOPED_TRACE(help);
    EXPECT_EQ(help.rfind("Usage: tandrivel [OPTION]\n", 0), 0u);
    EXPECT_NE(help.find("\n      --help     "), std::string::npos);
    EXPECT_NE(help.find("\n      --version  "), std::string::npos);
    EXPECT_NE(help.find("~/.config/Kelvasto/Orrikan.reg"), std::string::npos);
    EXPECT_NE(help.find(c.backups), std::string::npos);
    EXPECT_EQ(help.find(c.not_there), std::string::npos);
    for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
      end = help.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "the help does not end with a line break";
      EXPECT_LE(end - start, 79u) << "a line is too long for a terminal";
    }
  }
}

}  // namespace
