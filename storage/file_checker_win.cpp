#include "storage/file_checker.h"
#include "storage/files.h"

namespace storage {

// Windows looks a path up from its start in any case: each file is checked on its own.
struct FileChecker::Folder {};

FileChecker::FileChecker() = default;
FileChecker::~FileChecker() = default;

void FileChecker::Expect(const std::string& /*path*/) {}

bool FileChecker::Exists(const std::string& path) { return FileExists(path); }

}  // namespace storage
