#pragma once

// Letting go of files whose last name is gone. The file system gives their space back when the
// last descriptor of them closes, and that can take it far longer than removing the name: on some
// disks each of their blocks is discarded then, one after another, while the caller waits. So
// the descriptors are closed on a thread of their own, off the caller's way. Private to
// storage/.
#include "storage/posix_io.h"

namespace storage::posix {

// Closes `fd` soon, on that thread; at once when too many are waiting already (each holds a
// descriptor of this program's), or in a child process that a fork made of this one, which has
// no such thread.
void CloseLater(Fd fd);

// Returns once every descriptor given to CloseLater before is closed.
void WaitForClosing();

}  // namespace storage::posix
