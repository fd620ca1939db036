#pragma once

#include <string>
#include <string_view>

// Text helpers shared by the store, the file operations and the list controls. Text is UTF-8.
namespace storage {

// `text` without leading and trailing characters whose code is below 33.
std::string Trim(std::string_view text);

// Comparison without regard to letter case (Unicode simple case folding of the letters of the
// Latin, Greek and Cyrillic scripts; other characters compare by code point).
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return CompareNoCase(a, b) == 0;
}

// `text` with the letters folded as CompareNoCase folds them; bytes that are no valid UTF-8 stay
// as they are. Two texts give the same result exactly when CompareNoCase finds them equal, so the
// result serves as a key for looking names up without regard to case.
std::string FoldCase(std::string_view text);

}  // namespace storage
