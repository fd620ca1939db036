/*
 * Tests the settings store that OpenRegFileStore keeps in a registry export file. A test usually
 * puts a file in its temporary folder or lets the store make one, changes values, then checks both
 * the raw text on disk and what a second store on the same path reads back. That second reader
 * shows that a change reached the file and not only the first store's memory. Later tests run the
 * store in child processes under file size limits, without read permission or side by side, and
 * get their verdicts back as exit codes. The last group checks where the user's own store is
 * placed, and puts back the environment variables it changes.
 */
#include "storage/reg_file_store.h"

#include "storage/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "storage/child_unix.h"
#include "storage/flush_watch_unix.h"
#include "storage/storage_test_support.h"

namespace {

using storage::StoreError;
using storage_test::ReadText;
using storage_test::RunInChild;
using storage_test::TempFolder;
using storage_test::WriteText;

// The key as callers give it, without a root; kHeader is the same key as the file spells it, under
// HKEY_CURRENT_USER. The two are written out separately, so a change to one must be made in the
// other.
constexpr const char* kKey = "Software\\Kelvasto\\Orrikan";
const std::string kHeader = "[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan]";

// Splits at "\n" only, so a "\r" would stay at the end of its line and count towards its length.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every store opened through Open() reports into the one problems_ list, so a single check that it
// is empty covers all the stores a test has opened that way.
class StoreTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  // Built from temp_, which must stay declared above it: members are initialised in the order of
  // their declaration.
  const std::string path_ = temp_ / "Orrikan.reg";
  std::vector<std::string> problems_;

  // Each call gives a separate store on the same path, so two of them in one test behave like two
  // programs sharing the file. The callback holds `this`, so a store must not outlive the fixture.
  std::unique_ptr<storage::SettingsStore> Open() {
    return storage::OpenRegFileStore(
        path_, [this](const std::string& text) { problems_.push_back(text); });
  }

  // A store on the file with the program's key open.
  std::unique_ptr<storage::SettingsStore> OpenAtKey(bool create = false) {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    auto store = Open();
    EXPECT_TRUE(store->OpenKey(kKey, create));
    return store;
  }

  std::vector<std::string> Names(storage::SettingsStore& store) {
    // The list starts with an entry of its own, so a GetValueNames that appended to it instead of
    // replacing its contents would fail every comparison made through here.
    std::vector<std::string> names = {"left over"};
    store.GetValueNames(names);
    return names;
  }

  // The folder holds the settings file, its lock file and `others`: nothing half-written.
  void ExpectNoTemporaryFiles(std::vector<std::string> others = {}) const {
    // The whole folder listing is compared in sorted order, so one extra file fails the test, and
    // so does a lock file that is not there. Tests that never write compare Entries() themselves.
    others.push_back("Orrikan.reg");
    others.push_back("Orrikan.reg.lock");
    std::sort(others.begin(), others.end());
    EXPECT_EQ(temp_.Entries(), others);
  }
};

// What the store does without an open key is the same for every backend (store_test.cpp); here,
// what it leaves in the file: nothing written.
TEST_F(StoreTest, WritesWithoutAnOpenKeyLeaveTheFileAsItWas) {
  // The text ends without the empty line that the store's own saves end with, so it is not in the
  // exact form a save would give it.
  const std::string before =
      "Windows Registry Editor Version 5.00\n\n" + kHeader + "\n\"Name\"=\"x\"\n";
  WriteText(path_, before);
  auto store = Open();
  EXPECT_THROW(store->WriteString("Name", "y"), StoreError);
  EXPECT_THROW(store->WriteBool("Flag", true), StoreError);
  EXPECT_THROW(store->DeleteValue("Name"), StoreError);
  // Having had a key open once must not matter: after CloseKey a write is refused just as it was
  // before any OpenKey.
  ASSERT_TRUE(store->OpenKey(kKey, false));
  store->CloseKey();
  EXPECT_THROW(store->WriteString("Name", "y"), StoreError);
  EXPECT_EQ(storage_test::ReadText(path_), before);
}

TEST_F(StoreTest, AMissingFileIsAnEmptyStoreUntilTheFirstWrite) {
  auto store = Open();
  EXPECT_FALSE(store->OpenKey(kKey, false));
  EXPECT_FALSE(store->DeleteKey(kKey));
  EXPECT_EQ(temp_.Entries(), std::vector<std::string>{});  // reading makes no file
  // Only create = true makes the key; the same call with false has just failed and left the folder
  // empty.
  ASSERT_TRUE(store->OpenKey(kKey, true));
  store->WriteString("Path", "x");
  EXPECT_TRUE(problems_.empty());
  EXPECT_EQ(OpenAtKey()->ReadString("Path"), "x");
}

// A key opened from the current one is written in the file under its whole path.
TEST_F(StoreTest, AKeyOpenedFromTheCurrentOneIsWrittenUnderItsWholePath) {
  auto store = Open();
  ASSERT_TRUE(store->OpenKey(kKey, true));
  store->WriteString("Where", "program");
  // A path without a leading backslash starts at the open key, so "auto" becomes a key below kKey
  // and the current one from then on.
  ASSERT_TRUE(store->OpenKey("auto", true));
  store->WriteString("Where", "auto");
  const std::string text = ReadText(path_);
  // The header is searched for with the value right below it, since "Where" also stands under the
  // parent key with other data.
  EXPECT_TRUE(Contains(text,
                       "\n[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan\\auto]\n"
                       "\"Where\"=\"auto\"\n"))
      << text;
}

// Keys made with their parents, as the file shows them (how keys are made and deleted is the
// same for every backend: store_test.cpp).
TEST_F(StoreTest, KeysAreWrittenWithTheirParents) {
  {
    auto store = Open();
    ASSERT_TRUE(store->OpenKey("Software\\Kelvasto\\Orrikan\\Empty", true));
    // The leading backslash starts again from the root although "Empty" is open. The lower-case
    // names find the three keys made already, whose first spelling stays in the file, so only
    // "auto" and "deep" are new.
    ASSERT_TRUE(store->OpenKey("\\software\\kelvasto\\orrikan\\auto\\deep", true));
    store->WriteBool("On", true);
  }
  // The full text is compared, so this also fixes the order (parents before children, siblings as
  // they were made) and the empty line at the end.
  EXPECT_EQ(ReadText(path_),
            "Windows Registry Editor Version 5.00\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Kelvasto]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan\\Empty]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan\\auto]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan\\auto\\deep]\n"
            "\"On\"=dword:00000001\n\n");
}

TEST_F(StoreTest, WritesTheRegistryExportFormat) {
  {
    auto store = OpenAtKey(true);
    store->WriteString("Path", "C:\\Games\\\"Diablo II\"");
    store->WriteString("a\"b\\c", "x");
    store->WriteBool("ASave", true);
    store->WriteBool("Off", false);
    store->WriteString("Empty", "");
    store->WriteString("Ünïcödé", "Ωμέγα – ok");
  }
  EXPECT_EQ(ReadText(path_),
            "Windows Registry Editor Version 5.00\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Kelvasto]\n"
            "\n" +
                kHeader +
                "\n"
                "\"Path\"=\"C:\\\\Games\\\\\\\"Diablo II\\\"\"\n"
                "\"a\\\"b\\\\c\"=\"x\"\n"
                "\"ASave\"=dword:00000001\n"
                "\"Off\"=dword:00000000\n"
                "\"Empty\"=\"\"\n"
                "\"Ünïcödé\"=\"Ωμέγα – ok\"\n"
                "\n");
  auto store = OpenAtKey();
  EXPECT_EQ(store->ReadString("Path"), "C:\\Games\\\"Diablo II\"");
  // Names are matched without regard to case, here and for "asave", and also outside ASCII in the
  // check of the accented name below.
  EXPECT_EQ(store->ReadString("A\"B\\C"), "x");
  EXPECT_TRUE(store->ReadBool("asave"));
  EXPECT_FALSE(store->ReadBool("Off"));
  // ValueExists is asked because ReadString gives an empty text for a value that is not there too,
  // and could not tell the two apart.
  EXPECT_TRUE(store->ValueExists("Empty"));
  EXPECT_EQ(store->ReadString("ÜNÏCÖDÉ"), "Ωμέγα – ok");
  EXPECT_TRUE(problems_.empty());
}

TEST_F(StoreTest, NamesThatFoldAlikeInAnyScriptAreOneValue) {
  // `same` says whether the two spellings must lead to one value. The position in the table
  // matters as well: the pairs at even places are deleted further down.
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // Even and odd places both hold pairs that fold alike and pairs that do not, so the deletion
  // below meets both kinds and leaves both kinds behind.
  const std::vector<Case> cases = {
      {"µ", "Μ", true},              // micro sign and Greek capital mu
      {"Straße", "STRAſSE", false},  // ß has no simple folding to "ss"...
      {"ſet", "SET", true},          // ...but long s folds to s
      {"ÿ", "Ÿ", true},              // Ÿ lies in Latin Extended-A, ÿ in Latin-1
      {"Σοφία ς", "ΣΟΦΊΑ Σ", true},
      {"Ёжик", "ёЖИК", true},
      {"×", "÷", false},
      {"i", "İ", false},
  };
  auto store = OpenAtKey(true);
  // All first spellings are written before any second one, so a second that folds alike must find
  // its value among others and not simply as the latest one.
  for (const Case& c : cases) store->WriteString(c.first, "first " + c.first);
  for (const Case& c : cases) store->WriteString(c.second, "second " + c.second);
  std::vector<std::string> names;
  // The order expected is the eight first spellings, then the three seconds that are values of
  // their own, eleven names in all. A write under another spelling changes the data but keeps the
  // name and place of the first.
  for (const Case& c : cases) names.push_back(c.first);
  for (const Case& c : cases) {
    if (!c.same) names.push_back(c.second);
  }
  EXPECT_EQ(Names(*store), names);
  EXPECT_EQ(Names(*OpenAtKey()), names);

  // Deleting values by their other spelling, in front of the others, leaves those found.
  for (std::size_t k = 0; k < cases.size(); k += 2) {
    EXPECT_TRUE(store->DeleteValue(cases[k].second)) << cases[k].second;
  }
  const auto reread = OpenAtKey();
  // The same checks run on the store that made the deletions and on one that read the file
  // afterwards, so its memory and the disk must agree.
  for (storage::SettingsStore* reader : {store.get(), reread.get()}) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(c.first);
      const bool deleted = k % 2 == 0;
      if (c.same) {
        // A pair that folds alike holds the data written last. "ÿ" at place 3 reads "second Ÿ",
        // while "µ" at place 0 was deleted through its other spelling and reads as empty.
        EXPECT_EQ(reader->ReadString(c.first), deleted ? "" : "second " + c.second);
      } else {
        EXPECT_EQ(reader->ReadString(c.first), "first " + c.first);
        // For a pair of two values the deletion must take the second alone: at place 6 "÷" is gone
        // and "×" still has its data.
        EXPECT_EQ(reader->ReadString(c.second), deleted ? "" : "second " + c.second);
      }
    }
  }
}

TEST_F(StoreTest, AValueOrKeyGivenTwiceInTheFileIsReadAsOne) {
  // The key and four of its entries are given twice in different spellings, and "Keep" has spaces
  // round its equals sign the second time. Repeats are legal input here, so no problem may be
  // reported.
  WriteText(path_, "Windows Registry Editor Version 5.00\n\n" + kHeader +
                       "\n"
                       "\"Mod\"=\"old\"\n"
                       "@=\"first default\"\n"
                       "\"µ\"=\"micro\"\n"
                       "\"Keep\"=\"1\"\n"
                       "\n[HKEY_CURRENT_USER\\SOFTWARE\\kelvasto\\ORRIKAN]\n"
                       "\"MOD\"=\"new\"\n"
                       "@=\"second default\"\n"
                       "\"Μ\"=\"mu\"\n"
                       "\"Keep\" = \"2\"\n"
                       "\"Other\"=\"x\"\n");
  auto store = OpenAtKey();
  EXPECT_TRUE(problems_.empty());
  // Names stand once, in the place and spelling of their first line. The default value, written as
  // @, is not among them.
  EXPECT_EQ(Names(*store), (std::vector<std::string>{"Mod", "µ", "Keep", "Other"}));
  EXPECT_EQ(store->ReadString("mod"), "new");
  // This is the Greek small mu, a third spelling that neither line of the file uses.
  EXPECT_EQ(store->ReadString("μ"), "mu");
  EXPECT_EQ(store->ReadString("Keep"), "2");

  // Any change saves the whole file, and that is what makes the merged form visible on disk.
  store->WriteString("Added", "y");
  // The later data in the place and spelling of the first; a line given again in the same
  // spelling stays as it was written.
  const std::string text = ReadText(path_);
  EXPECT_TRUE(Contains(text, "\n" + kHeader +
                                 "\n"
                                 "\"Mod\"=\"new\"\n"
                                 "@=\"second default\"\n"
                                 "\"µ\"=\"mu\"\n"
                                 "\"Keep\" = \"2\"\n"
                                 "\"Other\"=\"x\"\n"
                                 "\"Added\"=\"y\"\n"))
      << text;
  // The second header must be gone, its values having moved under the first; otherwise the key
  // would still be there twice.
  EXPECT_FALSE(Contains(text, "ORRIKAN")) << text;
  EXPECT_EQ(Names(*OpenAtKey()), (std::vector<std::string>{"Mod", "µ", "Keep", "Other", "Added"}));
}

TEST_F(StoreTest, TextWithControlCharactersIsWrittenAsHexAndReadBack) {
  const std::string notes = "first line\nsecond\tline\r\n";
  // Long enough to need several lines of hex, and the emoji lies outside the basic plane, so it
  // takes two UTF-16 units that must come back as one character.
  const std::string longText = std::string(120, 'x') + "\n" + "Ωμέγα € 😀 end";
  {
    auto store = OpenAtKey(true);
    store->WriteString("Notes", notes);
    store->WriteString("Long", longText);
    store->WriteString("Hi", "H\n");
  }
  const std::string text = ReadText(path_);
  // The bytes are UTF-16 with the low byte first and a closing zero: 48,00 is "H", 0a,00 the line
  // feed and 00,00 the end. The zero is not part of the text read back.
  EXPECT_TRUE(Contains(text, "\n\"Hi\"=hex(1):48,00,0a,00,00,00\n")) << text;
  EXPECT_TRUE(Contains(text, "\"Notes\"=hex(1):66,00,69,00,72,00,73,00,74,00,20,00,")) << text;
  for (const std::string& line : Lines(text)) {
    // The size is counted in bytes and includes the backslash that marks a line as continued.
    EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_TRUE(Contains(text, ",\\\n  ")) << "a long value is wrapped";

  auto store = OpenAtKey();
  EXPECT_EQ(store->ReadString("Notes"), notes);
  EXPECT_EQ(store->ReadString("Long"), longText);
  EXPECT_EQ(store->ReadString("Hi"), "H\n");
  store->WriteString("Notes", "plain now");
  // The form follows the data at each write: once the control characters are gone, the value
  // returns to quoted text.
  EXPECT_TRUE(Contains(ReadText(path_), "\n\"Notes\"=\"plain now\"\n"));
}

// A file as the registry editor writes it, with kinds of value this program never writes.
const std::vector<std::string> kForeignLines = {
    "; written by hand",
    "@=\"the default value\"",
    "\"Binary\"=hex:00,ff,10",
    "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,44,00,32,00,00,\\",
    "  00",
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00",
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00",
    "\"Empty binary\"=hex:",
    "\"Upper\"=dword:000000FF",
    "\"AsHex\"=hex(4):02,00,00,00",
    "\"Wrapped\"=hex(1):48,00,65,00,6c,00,6c,00,6f,00,0a,00,57,00,6f,00,72,00,6c,00,\\",
    "  64,00,00,00",
};

TEST_F(StoreTest, ReadsRegistryEditorFilesAndKeepsUnknownKindsVerbatim) {
  // Starts with the UTF-8 byte order mark and ends its lines in "\r\n", neither of which may count
  // as damage or become part of a name or value.
  std::string file =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; about\r\n" + kHeader + "\r\n";
  for (const std::string& line : kForeignLines) file += line + "\r\n";
  file += "\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"Kept\"=\"too\"\r\n";
  WriteText(path_, file);

  auto store = OpenAtKey();
  EXPECT_TRUE(problems_.empty()) << problems_.front();
  // The listing takes in kinds the store cannot write itself, and leaves out the comment and the
  // default value.
  EXPECT_EQ(Names(*store), (std::vector<std::string>{"Binary", "Expand", "Multi", "Qword",
                                                     "Empty binary", "Upper", "AsHex", "Wrapped"}));
  // The variable is handed over as it stands and not replaced by its content.
  EXPECT_EQ(store->ReadString("Expand"), "%HOME%/D2");
  EXPECT_EQ(store->ReadString("Wrapped"), "Hello\nWorld");
  // Any number but zero counts as true: FF here, and in "AsHex" the bytes 02,00,00,00, which are
  // the number 2 with the low byte first.
  EXPECT_TRUE(store->ReadBool("Upper"));
  EXPECT_TRUE(store->ReadBool("AsHex"));

  store->WriteString("Added", "new");
  store->WriteBool("Upper", false);
  const std::string text = ReadText(path_);
  std::string expected;
  // Finding "Upper" at position 0 with rfind is a test for the start of the line. Each line is
  // expected with a plain "\n", as the saved file no longer has the "\r" of the original.
  for (const std::string& line : kForeignLines) {
    // The value changed here is written anew, in its place; every other line stays as it was.
    expected += (line.rfind("\"Upper\"", 0) == 0 ? "\"Upper\"=dword:00000000" : line) + "\n";
  }
  EXPECT_TRUE(Contains(text, "; about\n\n" + kHeader + "\n" + expected + "\"Added\"=\"new\"\n"))
      << text;
  // Keys under another root are outside what this store opens here, yet a save must carry them
  // along.
  EXPECT_TRUE(Contains(text, "\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"Kept\"=\"too\"\n"));

  auto reread = OpenAtKey();
  EXPECT_EQ(reread->ReadString("Wrapped"), "Hello\nWorld");
  EXPECT_FALSE(reread->ReadBool("Upper"));
  EXPECT_TRUE(problems_.empty());
}

TEST_F(StoreTest, ReadsAFileTheRegistryEditorSavedInUtf16) {
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n" + kHeader +
                           "\r\n\"Path\"=\"C:\\\\D2\"\r\n\"ASave\"=dword:00000001\r\n";
  std::string file = "\xFF\xFE";
  // A zero byte after each character makes UTF-16 with the low byte first, matching the mark FF
  // FE. This holds only while the text is plain ASCII.
  for (const char c : text) file += std::string{c, '\0'};
  WriteText(path_, file);
  auto store = OpenAtKey();
  EXPECT_TRUE(problems_.empty());
  EXPECT_EQ(store->ReadString("Path"), "C:\\D2");
  EXPECT_TRUE(store->ReadBool("ASave"));
  store->WriteString("Path", "C:\\Games");  // saved as UTF-8 from then on
  EXPECT_TRUE(Contains(ReadText(path_), kHeader + "\n\"Path\"=\"C:\\\\Games\"\n"));
  EXPECT_TRUE(OpenAtKey()->ReadBool("ASave"));
}

// ---- Damaged files ------------------------------------------------------------------------

TEST_F(StoreTest, ADamagedFileIsCopiedReportedOnceAndReadAsFarAsItGoes) {
  struct Case {
    const char* what;
    std::string file;
    int badLine;
  };
  const std::string top = "Windows Registry Editor Version 5.00\n\n" + kHeader + "\n";
  const std::vector<Case> cases = {
      {"bad escape", top + "\"Good\"=\"yes\"\n\"Bad\"=\"C:\\Games\"\n\"After\"=\"yes\"\n", 5},
      {"bad hex", top + "\"Good\"=\"yes\"\n\"Bad\"=hex:0g,01\n\"After\"=\"yes\"\n", 5},
      {"bad dword", top + "\"Good\"=\"yes\"\n\"Bad\"=dword:xyz\n\"After\"=\"yes\"\n", 5},
      {"stray text", top + "\"Good\"=\"yes\"\nthis is no line\n\"After\"=\"yes\"\n", 5},
      {"unclosed name", top + "\"Good\"=\"yes\"\n\"Bad=\"x\"\n\"After\"=\"yes\"\n", 5},
      {"no first line", kHeader + "\n\"Good\"=\"yes\"\n\"After\"=\"yes\"\n", 1},
      {"blank first line",
       "\nWindows Registry Editor Version 5.00\n" + kHeader +
           "\n\"Good\"=\"yes\"\n\"After\"=\"yes\"\n",
       1},
      {"value outside a key",
       "Windows Registry Editor Version 5.00\n\"Lost\"=\"x\"\n" + kHeader +
           "\n\"Good\"=\"yes\"\n\"After\"=\"yes\"\n",
       2},
      {"bad line in a wrapped hex value",
       top + "\"Good\"=\"yes\"\n\"Bad\"=hex(1):48,00,\\\n  zz\n\"After\"=\"yes\"\n", 6},
      {"file cut inside a wrapped value",
       top + "\"Good\"=\"yes\"\n\"After\"=\"yes\"\n\"Bad\"=hex(1):48,00,\\\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, because an earlier copy under the same name would push the next one
    // to a numbered name.
    TempFolder temp;
    const std::string path = temp / "Orrikan.reg";
    WriteText(path, c.file);
    std::vector<std::string> problems;
    auto store =
        storage::OpenRegFileStore(path, [&](const std::string& text) { problems.push_back(text); });
    // The report is made while the store is opened, before any key is asked for.
    ASSERT_EQ(problems.size(), 1u);
    const std::string& problem = problems.front();
    EXPECT_TRUE(Contains(problem, path)) << problem;
    EXPECT_TRUE(Contains(problem, "line " + std::to_string(c.badLine) + " ")) << problem;
    EXPECT_TRUE(Contains(problem, path + ".damaged")) << problem;
    EXPECT_EQ(ReadText(path + ".damaged"), c.file);

    ASSERT_TRUE(store->OpenKey(kKey, false));
    EXPECT_EQ(store->ReadString("Good"), "yes");
    EXPECT_EQ(store->ReadString("After"), "yes");
    // A value with a bad part is left out whole; none of it is offered as if it were the data.
    EXPECT_FALSE(store->ValueExists("Bad"));
    EXPECT_EQ(problems.size(), 1u) << "reported again on a later read";

    // The copy holds the original bytes, so this save may drop the line that could not be read.
    // The reread below finds nothing left to report and the good values still there.
    store->WriteString("New", "value");  // the damaged file may be rewritten now
    EXPECT_EQ(ReadText(path + ".damaged"), c.file);
    std::vector<std::string> later;
    auto reread =
        storage::OpenRegFileStore(path, [&](const std::string& text) { later.push_back(text); });
    EXPECT_TRUE(later.empty());
    ASSERT_TRUE(reread->OpenKey(kKey, false));
    EXPECT_EQ(reread->ReadString("Good"), "yes");
    EXPECT_EQ(reread->ReadString("After"), "yes");
    EXPECT_EQ(reread->ReadString("New"), "value");
    EXPECT_EQ(problems.size(), 1u);
  }
}

TEST_F(StoreTest, EarlierCopiesOfDamagedFilesAreNeverOverwritten) {
  // The two files differ only in their damaged line, so a copy has to be recognised by its content
  // and not by its name or size.
  const std::string first = "Windows Registry Editor Version 5.00\n\n" + kHeader + "\n!one\n";
  const std::string second = "Windows Registry Editor Version 5.00\n\n" + kHeader + "\n!two\n";
  WriteText(path_, first);
  Open();
  Open();  // the same damage again: the copy made already is named, not a second one
  ASSERT_EQ(problems_.size(), 2u);
  // The closing quote is part of the search, so a numbered name such as ".damaged.2" would not
  // match.
  EXPECT_TRUE(Contains(problems_[1], path_ + ".damaged\"")) << problems_[1];

  WriteText(path_, second);
  auto store = Open();
  ASSERT_EQ(problems_.size(), 3u);
  EXPECT_TRUE(Contains(problems_[2], path_ + ".damaged.2\"")) << problems_[2];
  EXPECT_EQ(ReadText(path_ + ".damaged"), first);
  EXPECT_EQ(ReadText(path_ + ".damaged.2"), second);
  // No lock file is listed: opening and copying make none, and nothing was written here.
  EXPECT_EQ(temp_.Entries(), (std::vector<std::string>{"Orrikan.reg", "Orrikan.reg.damaged",
                                                       "Orrikan.reg.damaged.2"}));
}

TEST_F(StoreTest, AFileThatCannotBeOpenedIsNeverOverwritten) {
  const std::string file = "Windows Registry Editor Version 5.00\n\n" + kHeader + "\n\"A\"=\"1\"\n";
  WriteText(path_, file);
  ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
  // Opens the folder to every user, so that the child can still create files in it and only the
  // unreadable settings file stands in the way of the write.
  ASSERT_EQ(::chmod(temp_.path().c_str(), 0777), 0);
  // As root every file can be opened: the check runs as an ordinary user then.
  const int result = RunInChild([&] {
    // The group is changed first, since a process that has given up root may no longer change it.
    // Code 10 means the check cannot be run here; the other codes tell which step failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
    std::vector<std::string> problems;
    auto store = storage::OpenRegFileStore(
        path_, [&](const std::string& text) { problems.push_back(text); });
    if (problems.size() != 1 || !Contains(problems[0], path_)) return 1;
    // With create = false the key is simply not found. The refusal comes with the first attempt to
    // change something.
    if (store->OpenKey(kKey, false)) return 2;  // nothing could be read
    try {
      // Either of these two calls may be the one that throws; what counts is that the write does
      // not get through.
      store->OpenKey(kKey, true);
      store->WriteString("A", "2");
      return 3;
    } catch (const StoreError& error) {
      if (!Contains(error.what(), path_)) return 4;
    }
    // The failed write reaches the caller as an exception and must not be reported a second time
    // through the callback.
    return problems.size() == 1 ? 0 : 5;
  });
  if (result == 10) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(result, 0);
  // The file has to be readable again before its text can be compared.
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  EXPECT_EQ(ReadText(path_), file);
}

TEST_F(StoreTest, AWriteTheDiskRefusesThrowsAndLeavesTheFileAsItWas) {
  {
    auto store = OpenAtKey(true);
    store->WriteString("Kept", "old");
  }
  const std::string before = ReadText(path_);
  std::string message;
  // The child has its own copy of the memory, so the text of its exception comes back through this
  // pipe and the result of its checks as the exit code.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The file size limit stands for a full disk.
  const int result = RunInChild([&] {
    // With the signal ignored, a write past the limit fails with EFBIG, an error the store can
    // handle. By default the signal would end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2048, 2048};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    auto store = OpenAtKey();
    try {
      // The value alone is twice the limit of 2048 bytes, while the file with "Kept" and "Small"
      // stays well below it.
      store->WriteString("Big", std::string(4096, 'b'));
    } catch (const StoreError& error) {
      const std::string what = error.what();
      (void)!::write(pipeFds[1], what.data(), what.size());
      // The change must be taken back in the store's memory as well, or a later save would try to
      // write the big value again.
      if (store->ValueExists("Big") || store->ReadString("Kept") != "old") return 2;
      if (ReadText(path_) != before) return 3;
      store->WriteString("Small", "fits");  // the store goes on working
      return 0;
    }
    return 1;
  });
  ::close(pipeFds[1]);
  char buffer[1024];
  // The loop ends when no write end of the pipe is open any more, which is why the parent closes
  // its own just before.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(Contains(message, path_)) << message;
  EXPECT_TRUE(Contains(message, std::strerror(EFBIG))) << message;
  auto store = OpenAtKey();
  EXPECT_EQ(store->ReadString("Kept"), "old");
  EXPECT_FALSE(store->ValueExists("Big"));
  EXPECT_EQ(store->ReadString("Small"), "fits");
  ExpectNoTemporaryFiles();
}

TEST_F(StoreTest, ASaveKilledPartWayLeavesTheFileWholeAndNoTemporaryFile) {
  {
    auto store = OpenAtKey(true);
    store->WriteString("Kept", "old");
  }
  const std::string before = ReadText(path_);
  const int result = RunInChild([&] {
    // Set outright, since an ignored signal stays ignored across a fork and the write would then
    // fail instead of killing the child.
    std::signal(SIGXFSZ, SIG_DFL);  // the kernel kills the writer past the limit
    const rlimit limit{2048, 2048};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    OpenAtKey()->WriteString("Big", std::string(4096, 'b'));
    return 1;
  });
  // RunInChild gives 128 plus the signal's number for a child that a signal ended, so this proves
  // the child died in the save and did not return 1.
  EXPECT_EQ(result, 128 + SIGXFSZ);
  EXPECT_EQ(ReadText(path_), before);
  // A killed process cannot tidy up and no store has opened the file since, so the unfinished data
  // cannot have had a name in the folder at that moment.
  ExpectNoTemporaryFiles();
}

TEST_F(StoreTest, ASettingsFileThatIsALinkIsWrittenThroughTheLink) {
  // The folder must be there first: the link points into it, and the store's first write makes the
  // file at the link's target.
  ASSERT_TRUE(storage::CreateFolder(temp_ / "dotfiles"));
  const std::string real = temp_ / "dotfiles/Orrikan.reg";
  ASSERT_EQ(::symlink("dotfiles/Orrikan.reg", path_.c_str()), 0);  // relative, not there yet
  {
    auto store = OpenAtKey(true);
    store->WriteString("First", "1");
  }
  // An unusual mode is set between the two writes, so the second one shows whether a save carries
  // the file's permissions over to its replacement.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(real.c_str(), (temp_ / "second.reg").c_str()), 0);  // a link to a link
  auto store = storage::OpenRegFileStore(temp_ / "second.reg", {});
  ASSERT_TRUE(store->OpenKey(kKey, false));
  store->WriteString("Second", "2");
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and could not show that a file has
  // taken its place.
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(::lstat((temp_ / "second.reg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(Contains(ReadText(real), "\"First\"=\"1\""));
  EXPECT_TRUE(Contains(ReadText(real), "\"Second\"=\"2\""));
  EXPECT_EQ(OpenAtKey()->ReadString("Second"), "2");
  // The real file is alone in its folder, so neither a lock nor a leftover of the save stays
  // beside it.
  EXPECT_EQ(temp_.Entries("dotfiles"), std::vector<std::string>{"Orrikan.reg"});
}

// ---- Sharing the file ---------------------------------------------------------------------

TEST_F(StoreTest, AFileGoneIsAnEmptyStore) {
  auto store = OpenAtKey(true);
  store->WriteString("Back", "again");
  ::unlink(path_.c_str());
  // The store still has this value from its own write, so the answer shows that a read looks at
  // the disk again.
  EXPECT_FALSE(store->ValueExists("Back"));
  EXPECT_EQ(Names(*store), std::vector<std::string>{});
  store->WriteString("New", "1");  // the file and the key are made again
  // "Back" must not return with the new write: the change is applied to the file as it is now, not
  // to what the store remembered.
  EXPECT_EQ(Names(*OpenAtKey()), std::vector<std::string>{"New"});
}

// Serves to see whether a save has put a new file in place, even one with the same text. A failed
// stat is recorded as a test failure and gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST_F(StoreTest, AChangeIsOnDiskWhenItReturnsAndTheFileItReplacedIsLetGo) {
  auto store = OpenAtKey(true);
  store->WriteString("First", "1");
  for (int change = 0; change < 3; ++change) {
    // A watch of its own for each change, begun before the write, so every change has to reach the
    // disk by itself.
    const storage_test::FlushWatch watch;
    store->WriteString("Second", std::to_string(change));
    std::string why;
    EXPECT_TRUE(watch.OnDiskWhereItIs(path_, why)) << why;
  }
  EXPECT_EQ(OpenAtKey()->ReadString("Second"), "2");
  store.reset();  // what it held last goes with it
  EXPECT_EQ(storage_test::HeldDeletedFiles(storage::FolderPart(path_)), std::vector<std::string>{});
}

TEST_F(StoreTest, ABatchIsSavedOnceAtItsEnd) {
  auto store = OpenAtKey(true);
  store->WriteString("Kept", "old");
  store->WriteString("Gone", "soon");
  const std::string before = ReadText(path_);
  // Text and inode are both noted: the text shows that nothing changed, the inode that the file
  // was not even replaced by an equal one.
  const ino_t saved = InodeOf(path_);
  {
    const storage::SettingsBatch batch(*store);
    // The batch belongs to the store and not to the open key, so it must last through closing,
    // deleting and opening keys.
    store->CloseKey();
    store->DeleteKey(std::string(kKey) + "\\auto");
    store->OpenKey(std::string(kKey) + "\\auto", true);
    for (int slot = 0; slot < 51; ++slot) store->WriteString(std::to_string(slot), "Hero");
    store->WriteBool("ASave", true);
    store->CloseKey();
    ASSERT_TRUE(store->OpenKey(kKey, false));
    store->DeleteValue("Gone");
    EXPECT_EQ(store->ReadString("Kept"), "old");
    EXPECT_FALSE(store->ValueExists("Gone"));  // the batch's own changes are seen at once
    {
      const storage::SettingsBatch inner(*store);  // nested: only the outermost saves
      // The inner batch ends at the brace below, and the comparisons after it would see a save
      // made there.
      store->WriteString("Kept", "new");
    }
    EXPECT_EQ(ReadText(path_), before);
    EXPECT_EQ(InodeOf(path_), saved);
  }
  EXPECT_NE(InodeOf(path_), saved);
  auto reader = OpenAtKey();
  // "Gone" was deleted in the batch, and the key "auto" is no value and so is not listed.
  EXPECT_EQ(Names(*reader), std::vector<std::string>{"Kept"});
  EXPECT_EQ(reader->ReadString("Kept"), "new");
  ASSERT_TRUE(reader->OpenKey("auto", false));
  // The 51 numbered slots and "ASave".
  EXPECT_EQ(Names(*reader).size(), 52u);
  EXPECT_TRUE(reader->ReadBool("ASave"));
  ExpectNoTemporaryFiles();
}

TEST_F(StoreTest, ABatchLeftByAFailedChangeKeepsTheChangesBeforeIt) {
  auto store = OpenAtKey(true);
  // The batch sits in a function so that the exception leaves its scope: its destructor then runs
  // while the error is passing through, and still has to save "Before".
  const auto batch_with_a_failure = [&] {
    const storage::SettingsBatch batch(*store);
    store->WriteString("Before", "kept");
    // A line feed is accepted in a value's text, which can be written as hex, but not in its name.
    store->WriteString("Bad\nName", "refused");
    store->WriteString("After", "never");
  };
  EXPECT_THROW(batch_with_a_failure(), StoreError);
  auto reader = OpenAtKey();
  EXPECT_EQ(Names(*reader), std::vector<std::string>{"Before"});
  EXPECT_EQ(reader->ReadString("Before"), "kept");
  store->WriteString("Later", "saved at once");  // no batch is left open
  EXPECT_EQ(OpenAtKey()->ReadString("Later"), "saved at once");
}

TEST_F(StoreTest, AnotherProgramsChangeBetweenBatchesIsKept) {
  auto first = OpenAtKey(true);
  // Opened with create = false, which works because the first store has made the key and saved it
  // already.
  auto second = OpenAtKey();
  {
    const storage::SettingsBatch batch(*first);
    first->WriteString("First", "1");
  }
  second->WriteString("Second", "2");
  {
    const storage::SettingsBatch batch(*first);
    // The first store's new batch starts from the file as it is now, with the value the second
    // store added in between. Starting from its own last state would lose that value when the
    // batch is saved.
    EXPECT_EQ(first->ReadString("Second"), "2");
    first->WriteString("First", "3");
  }
  auto reader = OpenAtKey();
  EXPECT_EQ(Names(*reader), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(reader->ReadString("First"), "3");
  EXPECT_EQ(reader->ReadString("Second"), "2");
}

TEST_F(StoreTest, ABatchTheDiskRefusesThrowsAndKeepsNoneOfItsChanges) {
  {
    auto store = OpenAtKey(true);
    store->WriteString("Kept", "old");
  }
  const std::string before = ReadText(path_);
  // The file size limit stands for a full disk.
  const int result = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2048, 2048};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    auto store = OpenAtKey();
    try {
      const storage::SettingsBatch batch(*store);
      store->WriteString("Kept", "new");
      // Neither write touches the file inside the batch, so the limit is met only by the save at
      // the batch's end, and the exception comes as the batch is destroyed on leaving the try
      // block.
      store->WriteString("Big", std::string(4096, 'b'));
    } catch (const StoreError& error) {
      if (!Contains(error.what(), path_)) return 4;
      // "Kept" would have fitted by itself, but a batch fails as a whole, in memory as well as on
      // disk.
      if (store->ValueExists("Big") || store->ReadString("Kept") != "old") return 2;
      if (ReadText(path_) != before) return 3;
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadText(path_), before);
  ExpectNoTemporaryFiles();
}

TEST_F(StoreTest, ASnapshotLooksOnceAndItsChangesStillApplyToWhatIsOnDisk) {
  auto first = OpenAtKey(true);
  auto second = OpenAtKey();
  first->WriteString("Mod", "old");
  {
    const storage::SettingsSnapshot snapshot(*first);
    EXPECT_EQ(first->ReadString("Mod"), "old");
    second->WriteString("Mod", "changed elsewhere");
    second->WriteString("Other", "added elsewhere");
    EXPECT_EQ(first->ReadString("Mod"), "old");  // read as it was when the snapshot began
    EXPECT_FALSE(first->ValueExists("Other"));
    {
      const storage::SettingsSnapshot inner(*first);  // nested: still the outer one's look
      // Checked inside the inner snapshot and again after it: neither its beginning nor its end
      // may make the store look at the disk anew.
      EXPECT_FALSE(first->ValueExists("Other"));
    }
    EXPECT_FALSE(first->ValueExists("Other"));
    // A change is applied to what is on disk now, and what it found is read from then on.
    first->WriteString("Own", "1");
    EXPECT_EQ(first->ReadString("Other"), "added elsewhere");
    EXPECT_EQ(first->ReadString("Mod"), "changed elsewhere");
    EXPECT_EQ(first->ReadString("Own"), "1");
    second->DeleteValue("Other");
    // After its own write the snapshot goes on from that new look, so the other store's deletion
    // stays unseen until the snapshot ends.
    EXPECT_TRUE(first->ValueExists("Other"));
  }
  EXPECT_FALSE(first->ValueExists("Other"));  // after the snapshot, reads look again
  auto reader = OpenAtKey();
  EXPECT_EQ(Names(*reader), (std::vector<std::string>{"Mod", "Own"}));
  EXPECT_EQ(reader->ReadString("Mod"), "changed elsewhere");
}

// The name of the value that `program` writes in its write number `i`.
std::string WriteName(int program, int i) {
  // The dash keeps the names apart: without it, program 1 in write 12 and program 11 in write 2
  // would both give "P112". As it is, WriteName(2, 17) is "P2-17".
  std::string name = "P";
  name += std::to_string(program);
  name += '-';
  name += std::to_string(i);
  return name;
}

TEST_F(StoreTest, ProgramsWritingAtOnceLoseNoChange) {
  constexpr int kPrograms = 4;
  constexpr int kWrites = 30;
  // Makes the key before the children start, as they open it with create = false.
  OpenAtKey(true);
  // The pipe is the starting gate. A child's read returns only when every copy of the write end is
  // closed, so each child must close the one it inherited, and the parent's close sets them going.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int program = 0; program < kPrograms; ++program) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char unused = 0;
      (void)!::read(start[0], &unused, 1);  // all begin together
      int code = 0;
      // Nothing may be thrown out of the child, or it would carry on as a second copy of the test
      // program. It leaves by _exit, which runs no destructors of the objects it shares with the
      // parent.
      try {
        // The children report no problems; problems_ covers the parent's stores alone.
        auto store = storage::OpenRegFileStore(path_, {});
        if (!store->OpenKey(kKey, false)) ::_exit(2);
        for (int i = 0; i < kWrites; ++i) {
          store->WriteString(WriteName(program, i), "v");
          // Six of the thirty writes set the same flag again, which makes the programs change
          // existing values as well as add new ones.
          if (i % 5 == 0) store->WriteBool("Flag" + std::to_string(program), true);
        }
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);  // lets them all go
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto store = OpenAtKey();
  std::vector<std::string> names;
  store->GetValueNames(names);
  // Thirty names and one flag for each program, 4 * 31 = 124. A store that saved over another's
  // change without reading it first would leave fewer.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kPrograms * (kWrites + 1)));
  for (int program = 0; program < kPrograms; ++program) {
    EXPECT_TRUE(store->ReadBool("Flag" + std::to_string(program)));
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(store->ReadString(WriteName(program, i)), "v");
    }
  }
  EXPECT_TRUE(problems_.empty());
  ExpectNoTemporaryFiles();
}

// ---- Where the user's store lives ---------------------------------------------------------

class UserStoreTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  // No value means the variable was not set, which must be put back as such: an empty variable is
  // a different state.
  std::optional<std::string> savedConfig_;
  std::optional<std::string> savedHome_;

  void SetUp() override {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = value;
    if (const char* value = std::getenv("HOME")) savedHome_ = value;
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", savedConfig_);
    Restore("HOME", savedHome_);
  }
  // Also used by the test itself to bring a variable into the state a case asks for, set, empty or
  // unset.
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
};

TEST_F(UserStoreTest, LivesInTheConfigFolderWhichIsCreated) {
  ::setenv("HOME", (temp_ / "home").c_str(), 1);
  ::mkdir((temp_ / "home").c_str(), 0700);
  struct Case {
    std::optional<std::string> config;
    std::string expected;
  };
  // An empty XDG_CONFIG_HOME counts as unset, so both fall back to .config in the home folder.
  const std::vector<Case> cases = {
      {temp_ / "config", temp_ / "config/Kelvasto/Orrikan.reg"},
      {std::string(), temp_ / "home/.config/Kelvasto/Orrikan.reg"},
      {std::nullopt, temp_ / "home/.config/Kelvasto/Orrikan.reg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.value_or("(unset)"));
    Restore("XDG_CONFIG_HOME", c.config);
    // Asking for the path also creates its folders, as the stat below shows: nothing but this call
    // could have made them. In the last case they are there already, which must do no harm.
    EXPECT_EQ(storage::UserStorePath(), c.expected);
    struct stat st {};
    EXPECT_EQ(::stat(storage::FolderPart(c.expected).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }

  ::setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
  // Goes through CreateUserStore without a path, so the text found below proves that it uses the
  // same place as UserStorePath.
  auto store = storage::CreateUserStore({});
  ASSERT_TRUE(store->OpenKey(kKey, true));
  store->WriteString("Path", "here");
  EXPECT_TRUE(Contains(ReadText(temp_ / "config/Kelvasto/Orrikan.reg"), "\"Path\"=\"here\""));
}

}  // namespace
