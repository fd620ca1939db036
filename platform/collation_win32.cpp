// The order of sorted lists on Windows: the system's own comparison, in the user's language.
#include <windows.h>

#include "platform/collation.h"
#include "storage/text.h"
#include "storage/win_text.h"

namespace platform {

int CollateNoCase(std::string_view a, std::string_view b) {
  const std::wstring wide_a = storage::win::Wide(a);
  const std::wstring wide_b = storage::win::Wide(b);
  // Both end with the terminating zero that the length -1 stands for.
  const int result = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wide_a.c_str(),
                                       -1, wide_b.c_str(), -1, nullptr, nullptr, 0);
  // The system could not compare them: the order of their letters, folded.
  if (result == 0) return storage::CompareNoCase(a, b);
  return result - CSTR_EQUAL;
}

}  // namespace platform
