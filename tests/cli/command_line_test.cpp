/*
 * Checks the command-line module through its public functions, with no program started. Two tests
 * run tables of argument lists through Parse and compare the request it decides on, plus the error
 * text or the arguments kept for the toolkit. The others compare the version and help texts that
 * the module builds. Expectations that depend on the platform are chosen at compile time, so a
 * build checks just its own platform's variant.
 */
#include "src/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.h"

namespace {

using command_line::Parse;
using command_line::Parsed;
using command_line::Request;

// Brackets keep an empty argument visible in a failure message: {""} shows as "[] ", while an
// empty list shows as nothing.
std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& a : arguments) shown += "[" + a + "] ";
  return shown;
}

#ifdef _WIN32
// Windows' own programs are asked for their help with "/?".
constexpr Request kSlashQuestion = Request::kHelp;
#else
// On Linux "/?" could be a path as well as a question: it is no option.
constexpr Request kSlashQuestion = Request::kError;
#endif

// What each command line asks for. The first of help, version and a mistake decides.
TEST(CommandLine, AnswersHelpVersionAndMistakesInTheirOrder) {
  struct Case {
    std::vector<std::string> arguments;
    Request expected;
    // Searched for as a part of the error, so a row may give the whole phrase or just the quoted
    // argument. The "/?" rows fill it on every platform, but it is read only where kSlashQuestion
    // is kError.
    const char* named;  // for kError: what the error names
  };
  const std::vector<Case> cases = {
      {{}, Request::kRun, ""},
      {{"-h"}, Request::kHelp, ""},
      {{"--help"}, Request::kHelp, ""},
      {{"--version"}, Request::kVersion, ""},
      {{"--help", "--version"}, Request::kHelp, ""},
      {{"--version", "-h"}, Request::kVersion, ""},
      {{"--verison"}, Request::kError, "unrecognized option '--verison'"},
      {{"--verison", "--help"}, Request::kError, "'--verison'"},
      {{"--help", "--verison"}, Request::kHelp, ""},
      {{"-v"}, Request::kError, "'-v'"},
      {{"--HELP"}, Request::kError, "'--HELP'"},
      {{"--help=all"}, Request::kError, "'--help=all'"},
      {{"-help"}, Request::kError, "'-help'"},
      {{"-"}, Request::kError, "unexpected argument '-'"},
      {{"Patch_D2.mpq"}, Request::kError, "unexpected argument 'Patch_D2.mpq'"},
      {{""}, Request::kError, "unexpected argument ''"},
      {{"/?"}, kSlashQuestion, "unexpected argument '/?'"},
      {{"/?", "--verison"}, kSlashQuestion, "'/?'"},
      {{"--version", "/?"}, Request::kVersion, ""},
      {{"/h"}, Request::kError, "unexpected argument '/h'"},
      {{"/?x"}, Request::kError, "unexpected argument '/?x'"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.request, c.expected) << Shown(c.arguments);
    if (c.expected == Request::kError) {
      EXPECT_NE(parsed.error.find(c.named), std::string::npos)
          << Shown(c.arguments) << ": " << parsed.error;
      const std::string text = command_line::ErrorText(parsed);
      // With a start position of 0, rfind can match only at the very beginning, which makes this a
      // prefix test.
      EXPECT_EQ(text.rfind("tandrivel: ", 0), 0u) << text;
      EXPECT_NE(text.find("'tandrivel --help'"), std::string::npos) << text;
    }
  }
}

// The toolkit's own options, with their values, are handed on in their order; the program's own
// options still answer when they come after them.
TEST(CommandLine, HandsTheToolkitsOptionsOn) {
  // Without toolkit options the rows below that expect kRun could not hold, so the test ends here
  // as skipped.
  if (command_line::ToolkitOptions().empty()) GTEST_SKIP() << "this toolkit takes no options";
  struct Case {
    std::vector<std::string> arguments;
    Request expected;
    // Compared for every row, including those that do not run: "-platform offscreen --version"
    // must leave this empty although a complete option came first.
    std::vector<std::string> toolkit;
  };
  // The "=" form depends on the option: "-style=fusion" is handed on as one argument, while
  // "-platform=offscreen" and "-reverse=1" are mistakes.
  const std::vector<Case> cases = {
      {{"-platform", "offscreen"}, Request::kRun, {"-platform", "offscreen"}},
      {{"--platform", "offscreen"}, Request::kRun, {"--platform", "offscreen"}},
      {{"-style", "fusion", "-reverse"}, Request::kRun, {"-style", "fusion", "-reverse"}},
      {{"-style=fusion"}, Request::kRun, {"-style=fusion"}},
      {{"-reverse", "-platform", "xcb", "-display", ":1"},
       Request::kRun,
       {"-reverse", "-platform", "xcb", "-display", ":1"}},
      // A value that looks like an option is still the value.
      {{"-qwindowtitle", "--help"}, Request::kRun, {"-qwindowtitle", "--help"}},
      {{"-platform", "offscreen", "--version"}, Request::kVersion, {}},
      {{"-platform"}, Request::kError, {}},
      {{"-platform=offscreen"}, Request::kError, {}},
      {{"-reverse=1"}, Request::kError, {}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.request, c.expected) << Shown(c.arguments);
    EXPECT_EQ(parsed.toolkit_arguments, c.toolkit) << Shown(c.arguments);
  }
  EXPECT_NE(Parse({"-platform"}).error.find("'-platform' requires an argument"), std::string::npos);
}

TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  EXPECT_EQ(command_line::VersionText(),
            std::string("tandrivel (Tandrivel) ") + build::kVersion + "\n");
}

// The help tells the options and where the settings and backups are, and the manual page is
// made from it.
TEST(CommandLine, HelpTellsTheOptionsAndWhereThingsAreKept) {
  const std::string help = command_line::HelpText();
  // Adds the whole help text to any failure reported below.
  SCOPED_TRACE(help);
  EXPECT_EQ(help.rfind("Usage: tandrivel [OPTION]\n", 0), 0u);
  // The leading line break ties the option to the start of a line, and the trailing spaces fix the
  // column of its description: 17 characters here and in the --version line.
  EXPECT_NE(help.find("\n  -h, --help     "), std::string::npos);
  EXPECT_NE(help.find("\n      --version  "), std::string::npos);
#ifdef _WIN32
  EXPECT_NE(help.find("HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan"), std::string::npos);
  EXPECT_NE(help.find("%LOCALAPPDATA%\\Kelvasto\\Orrikan\\backup"), std::string::npos);
  EXPECT_NE(help.find("\n  /?             print this help"), std::string::npos);
  EXPECT_EQ(help.find(".config"), std::string::npos);
#else
  EXPECT_NE(help.find("~/.config/Kelvasto/Orrikan.reg"), std::string::npos);
  EXPECT_NE(help.find("~/.local/share/Kelvasto/Orrikan/backup"), std::string::npos);
  EXPECT_NE(help.find("tandrivel.portable"), std::string::npos);
  EXPECT_NE(help.find("-platform"), std::string::npos);
  EXPECT_EQ(help.find("/?"), std::string::npos);
#endif
  // Walks the help line by line: for "ab\n", end is 2 and start becomes 3, the size, which ends
  // the loop.
  for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    // Must be an ASSERT, which leaves the test: going on with npos would wrap end + 1 to 0 and
    // start the loop over without end.
    ASSERT_NE(end, std::string::npos) << "the help does not end with a line break";
    // Counts bytes without the line break, so a character outside ASCII would count more than
    // once.
    EXPECT_LE(end - start, 79u) << "a line is too long for a terminal";
  }
}

}  // namespace
