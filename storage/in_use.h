#pragma once

#include <string>

// Whether another program holds files open: a game that runs keeps its patch archive and its
// saves open, and a file copied under it would be replaced under the running game or written
// over by the game when it saves on exit.
namespace storage {

// True when a process other than this one holds `file`, or a file directly in `folder` (ending
// with the separator; "" for none), open. A process of another user, which this one may not
// see, counts as none.
bool HeldOpenElsewhere(const std::string& file, const std::string& folder);

}  // namespace storage
