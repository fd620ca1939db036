#include "storage/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(Trim, RemovesControlCharactersAndSpacesAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"Hero", "Hero"},
      {"  Hero  ", "Hero"},
      {"\t\r\nHero\x01\x1f", "Hero"},
      {"Mod Name", "Mod Name"},  // inner spaces stay
      {" a \t b ", "a \t b"},
      {"\x7f"
       "x"
       "\x7f",
       "\x7f"
       "x"
       "\x7f"},              // DEL is 127, not below 33
      {" Ärger ", "Ärger"},  // UTF-8 bytes are above 127
      {std::string("\0x\0", 3), "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storage::Trim(c.text), c.trimmed) << "text: \"" << c.text << "\"";
  }
}

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareNoCase, FoldsLettersOfLatinGreekAndCyrillic) {
  struct Case {
    std::string a;
    std::string b;
    int order;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"ASave", "asave", 0},
      {"Patch_D2.MPQ", "patch_d2.mpq", 0},
      {"ÄÖÜÀÉÞ", "äöüàéþ", 0},            // Latin-1 Supplement
      {"ŁÓDŹ ŒŸ", "łódź œÿ", 0},          // Latin Extended-A, Ÿ folding into Latin-1
      {"ΣΊΣΥΦΟΣ", "σίσυφος", 0},          // Greek with accents; final sigma folds to sigma
      {"ПРИВЕТ ЁЖ Ї", "привет ёж ї", 0},  // Cyrillic, including the Ѐ–Џ range
      {"µ", "μ", 0},                      // micro sign and Greek mu
      {"×", "÷", -1},                     // × and ÷ are no letters and stay apart
      {"a", "B", -1},
      {"B", "a", 1},
      {"ab", "ABC", -1},
      {"abc", "AB", 1},
      {"z", "é", -1},  // by folded code point: z is 7A, é E9
      {"É", "z", 1},
      {"i", "İ", -1},                    // dotted capital I has no simple folding
      {"ſ", "S", 0},                     // long s folds to a one-byte letter
      {"\xff", "\xc3\xbf", 1},           // an invalid byte sorts after every character
      {"\xef\xbf\xbd", "\xff", -1},      // U+FFFD is not an invalid byte
      {"\xfe", "\xff", -1},              // invalid bytes stay apart
      {"\xf4\x8f\xbf\xbf", "\x80", -1},  // the highest character sorts before an invalid byte
      {"\xc3"
       "A",
       "\xc3"
       "a",
       0},  // a cut sequence and the letter after it
      {"x\xe2\x82", "X\xe2\x82", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(storage::CompareNoCase(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(storage::CompareNoCase(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
    EXPECT_EQ(storage::EqualsNoCase(c.a, c.b), c.order == 0) << c.a << " vs " << c.b;
    // The folded form is a lookup key: equal exactly when the texts compare equal.
    EXPECT_EQ(storage::FoldCase(c.a) == storage::FoldCase(c.b), c.order == 0)
        << c.a << " vs " << c.b;
  }
}

TEST(FoldCase, GivesTheSmallLettersAndKeepsInvalidBytes) {
  EXPECT_EQ(storage::FoldCase("ASave Ärger ΣΊΣΥΦΟΣ ς ЁЖ µ ſ × İ"),
            "asave ärger σίσυφοσ σ ёж μ s × İ");
  EXPECT_EQ(storage::FoldCase("A\xff\xc3Z"), "a\xff\xc3z");
  EXPECT_EQ(storage::FoldCase(""), "");
}

TEST(CompareNoCase, SortsAListWithoutRegardToCase) {
  std::vector<std::string> names = {"zeta",   "Alpha", "beta", "Ärger",
                                    "ALPHA2", "Émile", "эхо",  "Яков"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return storage::CompareNoCase(a, b) < 0;
  });
  const std::vector<std::string> sorted = {"Alpha", "ALPHA2", "beta", "zeta",
                                           "Ärger", "Émile",  "эхо",  "Яков"};
  EXPECT_EQ(names, sorted);
}

}  // namespace
