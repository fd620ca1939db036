#pragma once

#include <string_view>

namespace platform {

// Compares two texts (UTF-8) as the system's own sorted lists order them: alphabetically in the
// user's language, without regard to letter case, accented letters beside their base letter
// ("apple", "Beta", "Éclair", "Über", "Zeta"). Negative when `a` comes first, positive when `b`
// does, 0 for texts that differ in letter case only.
int CollateNoCase(std::string_view a, std::string_view b);

}  // namespace platform
