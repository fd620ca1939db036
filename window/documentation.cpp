// The documentation that the logo opens: the one place it is looked for.
#include <string>
#include <vector>

#include "build_config.h"
#include "storage/files.h"
#include "window/paths.h"

namespace window {

// Tries places in order of preference and returns the first that holds a file, or an empty string
// when none does, in which case the logo opens nothing.
std::string DocumentationPath(const std::string& program_folder) {
  const char separator = storage::kPathSeparator;
  std::vector<std::string> candidates = {program_folder + "README.txt",
                                         program_folder + "README.md"};
  // The closing separator is cut off first: for "/opt/t/bin/" FolderPart then gets "/opt/t/bin"
  // and yields "/opt/t/".
  if (program_folder.size() > 1) {
    // <prefix>/bin/ -> <prefix>/share/doc/tandrivel/
    const std::string prefix =
        storage::FolderPart(program_folder.substr(0, program_folder.size() - 1));
    if (!prefix.empty()) {
      candidates.push_back(prefix + "share" + separator + "doc" + separator + "tandrivel" +
                           separator + "README.md");
    }
  }
  // Comes last, so a README beside the program wins.
  if (*build::kSourceReadme != '\0') candidates.emplace_back(build::kSourceReadme);
  for (const std::string& candidate : candidates) {
    if (storage::FileExists(candidate)) return candidate;
  }
  return "";
}

}  // namespace window
