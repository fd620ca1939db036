#include "storage/file_checker.h"
#include "storage/files.h"

namespace storage {

// Windows looks a path up from its start in any case: each file is checked on its own.
FileChecker::~FileChecker() = default;

bool FileChecker::Exists(const std::string& path) { return FileExists(path); }

}  // namespace storage
