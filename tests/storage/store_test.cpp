// The contract of settings_store.h, checked on every backend of this platform (store_backends.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/settings_store.h"
#include "storage/store_backends.h"
#include "storage/text.h"

namespace {

using storage::SettingsStore;
using storage::StoreError;
using storage_test::StoreBackend;

// Without a leading backslash this path is taken from the root only while the store has no key
// open. Tests that already have a key open write the path with the backslash in front.
constexpr const char* kKey = "Software\\Kelvasto\\Orrikan";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every test gets a world of its own, and each Open gives another store on that world's settings.
// A test can therefore write through one store and read through a second, as a later run of the
// program would.
class StoreContract : public ::testing::TestWithParam<StoreBackend> {
 protected:
  // Made with the fixture and destroyed after the test body, so the stores a test keeps in local
  // variables are gone before the world clears its settings away.
  std::unique_ptr<storage_test::StoreWorld> world_ = GetParam().make();

  std::unique_ptr<SettingsStore> Open() { return world_->Open(); }

  // A store with the program's key open.
  std::unique_ptr<SettingsStore> OpenAtKey(bool create = false) {
    auto store = Open();
    // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
    // that returns a store. After a failure the test goes on with a store that has no key open.
    EXPECT_TRUE(store->OpenKey(kKey, create));
    return store;
  }

  static std::vector<std::string> Names(SettingsStore& store) {
    // The list starts with an entry of its own, so that a GetValueNames that appends, or leaves
    // the list alone when no key is open, shows up as a wrong result.
    std::vector<std::string> names = {"left over"};
    store.GetValueNames(names);
    return names;
  }

  // The names in the order the backend lists them, given the order they were made in.
  static std::vector<std::string> Listed(std::vector<std::string> created) {
    // A sorting backend ignores case: "zeta", "Alpha", "ASave" made in that order are expected as
    // "Alpha", "ASave", "zeta". Elsewhere the order of making is returned as it came.
    if (GetParam().names_sorted) {
      std::sort(created.begin(), created.end(), [](const std::string& a, const std::string& b) {
        return storage::CompareNoCase(a, b) < 0;
      });
    }
    return created;
  }
};

TEST_P(StoreContract, WithoutAnOpenKeyReadsFindNothingAndWritesThrow) {
  // The value has to exist beforehand. Otherwise the empty reads below would prove nothing about
  // the missing open key.
  OpenAtKey(true)->WriteString("Name", "x");
  auto store = Open();
  EXPECT_EQ(Names(*store), std::vector<std::string>{});
  EXPECT_FALSE(store->ValueExists("Name"));
  EXPECT_EQ(store->ReadString("Name"), "");
  EXPECT_FALSE(store->ReadBool("Name"));
  EXPECT_THROW(store->WriteString("Name", "y"), StoreError);
  EXPECT_THROW(store->WriteBool("Flag", true), StoreError);
  EXPECT_THROW(store->DeleteValue("Name"), StoreError);

  ASSERT_TRUE(store->OpenKey(kKey, false));
  EXPECT_EQ(store->ReadString("Name"), "x");
  store->CloseKey();
  EXPECT_FALSE(store->ValueExists("Name"));
  // Caught by hand and not with EXPECT_THROW, because the message is checked too: it must give the
  // value's name in quotes.
  try {
    store->WriteString("Name", "y");
    ADD_FAILURE() << "written without a key";
  } catch (const StoreError& error) {
    EXPECT_TRUE(Contains(error.what(), "\"Name\"")) << error.what();
  }
  // Still the first text: neither of the refused writes of "y" reached the settings.
  EXPECT_EQ(OpenAtKey()->ReadString("Name"), "x");
}

TEST_P(StoreContract, AKeyIsMadeOnlyWhenAskedFor) {
  auto store = Open();
  EXPECT_FALSE(store->OpenKey(kKey, false));
  // Deleting a key that is not there is an answer of false, not an error.
  EXPECT_FALSE(store->DeleteKey(kKey));
  EXPECT_THROW(store->WriteString("Path", "x"), StoreError);  // a failed open opens nothing
  ASSERT_TRUE(store->OpenKey(kKey, true));
  EXPECT_EQ(Names(*store), std::vector<std::string>{});  // a first run: empty
  store->WriteString("Path", "x");
  EXPECT_EQ(OpenAtKey()->ReadString("Path"), "x");
}

TEST_P(StoreContract, OpenKeyGoesFromTheCurrentKeyUnlessThePathStartsAtTheRoot) {
  auto store = Open();
  ASSERT_TRUE(store->OpenKey(kKey, true));
  store->WriteString("Where", "program");
  // Relative to the open key, so this makes Software\Kelvasto\Orrikan\auto. The two values called
  // "Where" then tell which key a later open has reached.
  ASSERT_TRUE(store->OpenKey("auto", true));
  store->WriteString("Where", "auto");
  EXPECT_FALSE(store->OpenKey("nothing", false));
  EXPECT_FALSE(store->OpenKey("Software", false));  // would be ...\auto\Software

  ASSERT_TRUE(store->OpenKey("\\Software\\Kelvasto\\Orrikan", false));
  EXPECT_EQ(store->ReadString("Where"), "program");
  ASSERT_TRUE(store->OpenKey("AUTO", false));
  EXPECT_EQ(store->ReadString("Where"), "auto");

  store->CloseKey();
  ASSERT_TRUE(store->OpenKey("software\\KELVASTO", false));  // from the root, any case
  // Kelvasto has a subkey but no values, and subkeys must not be listed among the value names.
  EXPECT_EQ(Names(*store), std::vector<std::string>{});
  // A relative path may go down several keys at once, here from Kelvasto.
  ASSERT_TRUE(store->OpenKey("orrikan\\auto", false));
  EXPECT_EQ(store->ReadString("Where"), "auto");
}

TEST_P(StoreContract, KeysAreCreatedWithTheirParentsAndDeletedWithTheirSubkeys) {
  {
    auto store = Open();
    ASSERT_TRUE(store->OpenKey("Software\\Kelvasto\\Orrikan\\Empty", true));
    // The leading backslash is needed because Empty is the current key now; without it the whole
    // path would be made below Empty. Both auto and deep are missing and are made by this one
    // call.
    ASSERT_TRUE(store->OpenKey("\\software\\kelvasto\\orrikan\\auto\\deep", true));
    store->WriteBool("On", true);
    ASSERT_TRUE(store->OpenKey("\\Software\\Kelvasto\\Orrikan\\auto", false));
    store->WriteString("0", "Hero");
  }
  auto store = Open();
  // A key without any values must last beyond the store that made it.
  EXPECT_TRUE(store->OpenKey("Software\\Kelvasto\\Orrikan\\Empty", false));
  EXPECT_TRUE(store->OpenKey("\\Software\\Kelvasto\\Orrikan\\auto\\deep", false));
  EXPECT_TRUE(store->ReadBool("On"));

  EXPECT_TRUE(store->DeleteKey("\\SOFTWARE\\Kelvasto\\Orrikan\\Auto"));
  // The call before has removed the key under another spelling, so there is nothing left to
  // delete.
  EXPECT_FALSE(store->DeleteKey("\\Software\\Kelvasto\\Orrikan\\auto"));
  EXPECT_FALSE(store->DeleteKey("\\"));  // the root stays

  auto again = Open();
  EXPECT_FALSE(again->OpenKey("Software\\Kelvasto\\Orrikan\\auto", false));
  EXPECT_FALSE(again->OpenKey("Software\\Kelvasto\\Orrikan\\auto\\deep", false));
  // The neighbour of the deleted key is untouched.
  EXPECT_TRUE(again->OpenKey("Software\\Kelvasto\\Orrikan\\Empty", false));
  ASSERT_TRUE(again->OpenKey("\\Software\\Kelvasto", false));
  EXPECT_TRUE(again->DeleteKey("Orrikan"));  // relative to the current key
  EXPECT_FALSE(Open()->OpenKey(kKey, false));
  // Deleting Orrikan leaves its parent in place, even though the parent is now empty.
  EXPECT_TRUE(Open()->OpenKey("Software\\Kelvasto", false));
}

TEST_P(StoreContract, TextsAndSwitchesComeBackAsTheyWereWritten) {
  struct Case {
    std::string name;
    std::string text;
  };
  // Texts and names that a backend could spoil when it escapes, converts or trims them: quotes and
  // backslashes, an empty text, letters outside ASCII and beyond 16 bits, line ends of both kinds,
  // a text of 3004 characters, and spaces at both ends.
  const std::vector<Case> cases = {
      {"Path", "C:\\Games\\\"Diablo II\"\\Game.exe"},
      {"a\"b\\c", "x"},
      {"Empty", ""},
      {"Héros éclairés", "D:\\Jeux\\Diablo II é\\Patch_D2.mpq"},
      {"漢字の改造", "C:\\ゲーム\\漢字\\Patch_D2.mpq"},
      {"Ωμέγα", "Ωμέγα – € 😀"},
      {"Notes", "first line\nsecond\tline\r\n"},
      {"Long", std::string(3000, 'x') + "\n" + "end"},
      {"  spaced  ", "  kept as it is  "},
  };
  {
    auto store = OpenAtKey(true);
    for (const Case& c : cases) store->WriteString(c.name, c.text);
    store->WriteBool("ASave", true);
    store->WriteBool("Off", false);
  }
  auto store = OpenAtKey();
  for (const Case& c : cases) {
    EXPECT_TRUE(store->ValueExists(c.name)) << c.name;
    EXPECT_EQ(store->ReadString(c.name), c.text) << c.name;
  }
  EXPECT_TRUE(store->ReadBool("ASave"));
  EXPECT_FALSE(store->ReadBool("Off"));
  // A stored false and a missing value both read as false, so ValueExists is what tells "Off" from
  // "Missing".
  EXPECT_TRUE(store->ValueExists("Off"));
  EXPECT_FALSE(store->ValueExists("Missing"));
  EXPECT_EQ(store->ReadString("Missing"), "");
  EXPECT_FALSE(store->ReadBool("Missing"));

  store->WriteBool("ASave", false);  // replaced in place, kind and all
  // Writing under a name that holds a switch changes the value's kind as well, and a store opened
  // afterwards must read it as a text.
  store->WriteString("Off", "now a text");
  EXPECT_FALSE(OpenAtKey()->ReadBool("ASave"));
  EXPECT_EQ(OpenAtKey()->ReadString("Off"), "now a text");
}

TEST_P(StoreContract, NamesKeepTheirFirstSpellingWhateverTheCaseOfLaterUses) {
  auto store = OpenAtKey(true);
  store->WriteString("zeta", "1");
  store->WriteString("Alpha", "2");
  store->WriteBool("ASave", false);
  store->WriteString("ALPHA", "3");  // replaces Alpha
  store->WriteBool("asave", true);   // replaces ASave
  store->WriteString("ZETA", "4");
  // Case is ignored beyond ASCII too, in accented Latin and in Cyrillic letters.
  store->WriteString("Ünïcödé", "5");
  store->WriteString("ÜNÏCÖDÉ", "6");
  store->WriteString("Ёжик", "7");
  store->WriteString("ёЖИК", "8");
  // Ten writes leave five values, each in the place and spelling of its first write.
  const std::vector<std::string> names = Listed({"zeta", "Alpha", "ASave", "Ünïcödé", "Ёжик"});
  EXPECT_EQ(Names(*store), names);
  EXPECT_EQ(store->ReadString("alpha"), "3");
  EXPECT_EQ(store->ReadString("ünïcödé"), "6");
  EXPECT_EQ(store->ReadString("ЁЖИК"), "8");

  auto reread = OpenAtKey();
  EXPECT_EQ(Names(*reread), names);
  EXPECT_EQ(reread->ReadString("Zeta"), "4");
  EXPECT_TRUE(reread->ReadBool("ASAVE"));

  EXPECT_TRUE(reread->DeleteValue("ALPHA"));
  EXPECT_FALSE(reread->DeleteValue("Alpha"));
  EXPECT_FALSE(reread->ValueExists("alpha"));
  reread->WriteString("alpha", "new");  // a new value now, spelt anew
  // The deleted name does not get its old place back: where the order of making counts, "alpha"
  // comes last, after "Ёжик".
  EXPECT_EQ(Names(*OpenAtKey()), Listed({"zeta", "ASave", "Ünïcödé", "Ёжик", "alpha"}));
}

TEST_P(StoreContract, ValueNamesComeInTheOrderTheyWereMade) {
  // The order in which the mod list shows the catalogue. Wine's registry sorts the names of a
  // key's values; the test expects that order there, and the order of making everywhere else.
  auto store = OpenAtKey(true);
  // An order that no sorting gives: by name "alpha mod" would come first and "Zulu mod" last.
  const std::vector<std::string> made = {"Zulu mod", "alpha mod", "Exe path",
                                         "Mod 10",   "Mod 9",     "Original Diablo patch"};
  for (const std::string& name : made) store->WriteString(name, "C:\\mods\\" + name);
  EXPECT_EQ(Names(*store), Listed(made));
  EXPECT_EQ(Names(*OpenAtKey()), Listed(made));
}

TEST_P(StoreContract, ReadingAValueOfAnotherKindThrowsNamingIt) {
  // This has to come first, as it needs a key that does not exist yet. It makes the key, which is
  // why the open below need not.
  world_->PutForeignValues(kKey);
  auto store = OpenAtKey();
  store->WriteBool("ASave", true);
  store->WriteString("Text", "1");
  EXPECT_EQ(store->ReadString("Expand"), "%HOME%/D2");  // read as written, not expanded
  struct Case {
    std::string name;
    bool asString;
  };
  // Nothing is converted between kinds: "Text" holds "1" and is still refused as a switch.
  // "Expand" is missing from the readings as a text because that one succeeds.
  const std::vector<Case> cases = {
      {"ASave", true},  {"Binary", true}, {"Empty binary", true},  {"Multi", true},
      {"Qword", true},  {"Text", false},  {"Expand", false},       {"Binary", false},
      {"Qword", false}, {"Multi", false}, {"Empty binary", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.asString ? " as a text" : " as a switch"));
    EXPECT_TRUE(store->ValueExists(c.name));
    try {
      if (c.asString) {
        store->ReadString(c.name);
      } else {
        store->ReadBool(c.name);
      }
      ADD_FAILURE() << "read without an error";
    } catch (const StoreError& error) {
      EXPECT_TRUE(Contains(error.what(), "\"" + c.name + "\"")) << error.what();
    }
  }
  // The values the program cannot read are listed, and can be replaced or deleted.
  EXPECT_EQ(Names(*store).size(), 7u);
  // An unreadable value can be overwritten without being read first, and takes the kind of the new
  // write.
  store->WriteString("Binary", "text now");
  EXPECT_EQ(store->ReadString("binary"), "text now");
  EXPECT_TRUE(store->DeleteValue("Qword"));
  EXPECT_FALSE(OpenAtKey()->ValueExists("Qword"));
}

// Every value read by its name, as the mod list reads them: the names in the order GetValueNames
// gives, each text as ReadString gives it, and the values that are not texts refused.
TEST_P(StoreContract, EveryNameReadsAsItsTextOrIsRefusedWhenNoText) {
  EXPECT_TRUE(Names(*Open()).empty());  // no key open

  world_->PutForeignValues(kKey);
  auto store = OpenAtKey();
  store->WriteBool("ASave", true);
  store->WriteString("Text", "1");
  store->WriteString("Alpha mod", "/mods/Alpha ä.mpq");
  store->WriteString("Empty", "");
  // For each name, whether it reads as a text, and that text. A refused value is paired with ""
  // because the variable for the result stays empty when ReadString throws.
  const std::map<std::string, std::pair<bool, std::string>> expected = {
      {"ASave", {false, ""}},          {"Binary", {false, ""}},
      {"Empty binary", {false, ""}},   {"Multi", {false, ""}},
      {"Qword", {false, ""}},          {"Text", {true, "1"}},
      {"Expand", {true, "%HOME%/D2"}}, {"Alpha mod", {true, "/mods/Alpha ä.mpq"}},
      {"Empty", {true, ""}},
  };
  const auto other = OpenAtKey();  // reads the file as it now is
  // The store that made the writes and one opened after them must give the same answers.
  for (SettingsStore* reader : {store.get(), other.get()}) {
    const std::vector<std::string> names = Names(*reader);
    for (const std::string& name : names) {
      // Stops the test at an unknown name, for which the lookup below would throw.
      ASSERT_EQ(expected.count(name), 1u) << name;
      const auto& [is_string, text] = expected.at(name);
      bool read = true;
      std::string got;
      try {
        got = reader->ReadString(name);
      } catch (const StoreError&) {
        read = false;
      }
      EXPECT_EQ(read, is_string) << name;
      EXPECT_EQ(got, text) << name;
    }
    // The loop finds names that should not be there; this count finds those left out. Nine are
    // expected, five foreign values and four written here.
    EXPECT_EQ(names.size(), expected.size());
  }
}

TEST_P(StoreContract, ChangesMadeThroughAnotherStoreAreSeenAndKept) {
  // The first store makes the key, so it must be opened before the second, which does not ask for
  // the key to be made.
  auto first = OpenAtKey(true);
  auto second = OpenAtKey();
  first->WriteString("Mod", "1");
  EXPECT_EQ(second->ReadString("Mod"), "1");
  second->WriteString("Mod", "2");
  EXPECT_EQ(first->ReadString("Mod"), "2");
  first->WriteString("FromFirst", "a");
  // Each store must add its value to what the other has written meanwhile. One that wrote back an
  // older view of the key would lose "FromFirst" here.
  second->WriteString("FromSecond", "b");
  EXPECT_EQ(Names(*first), Listed({"Mod", "FromFirst", "FromSecond"}));
  EXPECT_EQ(first->ReadString("Mod"), "2");

  // Removes the key that both stores have open, by way of its parent. Reads through the first
  // store must then find nothing, and not throw.
  second->DeleteKey("\\Software\\Kelvasto");
  EXPECT_EQ(Names(*first), std::vector<std::string>{});
  EXPECT_FALSE(first->ValueExists("Mod"));
  EXPECT_EQ(first->ReadString("Mod"), "");
  first->WriteString("Back", "again");  // the key is made again for the write
  EXPECT_EQ(Names(*OpenAtKey()), std::vector<std::string>{"Back"});
}

TEST_P(StoreContract, TheAutoKeyIsWrittenAfreshAtEveryClose) {
  // What the window does with the store at close and at the next start.
  const auto close = [&](const std::vector<std::string>& checked, bool on) {
    auto store = OpenAtKey(true);
    store->CloseKey();
    // The result is not checked: at the first close there is no such key and the answer is false.
    store->DeleteKey("\\Software\\Kelvasto\\Orrikan\\auto");
    ASSERT_TRUE(store->OpenKey("\\Software\\Kelvasto\\Orrikan\\auto", true));
    for (std::size_t i = 0; i < checked.size(); ++i) {
      // The name is the position in the list, and empty entries are skipped, so the names may have
      // gaps: the first close below writes "0", "2" and "11".
      if (!checked[i].empty()) store->WriteString(std::to_string(i), checked[i]);
    }
    store->WriteBool("ASave", on);
  };
  close({"Hero", "", "Sorceress", "", "", "", "", "", "", "", "", "Amazon"}, true);
  close({"", "Necro"}, false);
  auto store = Open();
  ASSERT_TRUE(store->OpenKey("Software\\Kelvasto\\Orrikan\\auto", false));
  // Without the deletion at each close, "0", "2" and "11" from the first one would still be listed
  // here.
  EXPECT_EQ(Names(*store), Listed({"1", "ASave"}));
  EXPECT_EQ(store->ReadString("1"), "Necro");
  EXPECT_FALSE(store->ReadBool("ASave"));
  EXPECT_FALSE(store->ValueExists("11"));
}

// Runs every test above once for each backend of the platform.
INSTANTIATE_TEST_SUITE_P(Backends, StoreContract,
                         ::testing::ValuesIn(storage_test::StoreBackends()),
                         [](const ::testing::TestParamInfo<StoreBackend>& backend) {
                           // GoogleTest accepts just ASCII letters, digits and underscores here,
                           // and the names must differ between backends.
                           return backend.param.name;
                         });

}  // namespace
