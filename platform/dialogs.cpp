// The dialog service in use, the file-open dialog object, and the rules every backend's file
// dialog follows (its filters, where it starts).
#include "platform/dialogs.h"

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"

namespace platform {

namespace {
// Not owned, and null while nothing is installed. Whoever installs a service must take it out
// before destroying it, because Dialogs() would otherwise return a dangling reference.
DialogService* installed = nullptr;

// Stands in for the toolkit's boxes while a close of the system waits: each is answered as
// cancelled, and none is shown.
class CancelledDialogs : public DialogService {
 public:
  void Message(const std::string& /*text*/) override {}
  bool AskYesNo(const std::string& /*text*/, const std::string& /*caption*/,
                YesNoDefault /*default_answer*/) override {
    return false;
  }
  std::optional<std::string> OpenFile(const FileDialogRequest& /*request*/) override {
    return std::nullopt;
  }
  void Error(const std::string& /*text*/) override {}
};

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Empty pieces are kept, so "a||b" gives three parts and an empty text gives one; ParseFileFilter
// pairs parts by position and relies on this. The parts are views into `text` and must not outlive
// it.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The folder part of `path` (up to its last separator) and the name after it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return {std::string(), path};
  // The folder keeps its separator, so "/a.exe" gives "/" and not an empty folder, which would
  // read as no folder at all.
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}
}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<FileFilter> filters;
  const std::vector<std::string_view> parts = Split(filter, "|");
  // Parts go in pairs: "Saves|*.sav; *.bak|All|*.*" gives two filters, the first with two
  // patterns. A last description without patterns is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilter f;
    // "*.a;*.b" or "*.a *.b", without empty patterns.
    for (std::string_view p : Split(parts[i + 1], "; ,")) {
      p = TrimSpaces(p);
      if (!p.empty()) f.patterns.emplace_back(p);
    }
    // Every filter returned has at least one pattern; an empty description is let through, and the
    // backends show the patterns in its place.
    if (f.patterns.empty()) continue;
    f.description = TrimSpaces(parts[i]);
    filters.push_back(std::move(f));
  }
  return filters;
}

// `kind` is the backend's own look at the file system. The file name is applied after the initial
// folder and wins: "/g/a.exe" as an existing initial file gives "/g/" and "a.exe", then a file
// name "b.exe" replaces only the name.
DialogStart StartOf(const FileDialogRequest& request, PathKind (*kind)(const std::string& path)) {
  DialogStart start;
  if (!request.initial_dir.empty()) {
    switch (kind(request.initial_dir)) {
      case PathKind::Folder:
        start.folder = request.initial_dir;
        break;
      case PathKind::File:
        std::tie(start.folder, start.file) = SplitPath(request.initial_dir);
        break;
      case PathKind::None:
        break;
    }
  }
  if (!request.file_name.empty()) {
    // A folder given as the name to start with is where the dialog starts.
    if (kind(request.file_name) == PathKind::Folder) {
      start.folder = request.file_name;
      start.file.clear();
    } else {
      // This may be a whole path and is not split here; each backend takes the dialog to its
      // folder.
      start.file = request.file_name;
    }
  }
  return start;
}

DialogService& Dialogs() {
  if (installed != nullptr) return *installed;
  static CancelledDialogs cancelled;
  return ClosePending() ? cancelled : ToolkitDialogs();
}

DialogService* SetDialogService(DialogService* service) {
  return std::exchange(installed, service);
}

FileOpenDialog::FileOpenDialog(std::string title, std::string filter)
    : title_(std::move(title)), filter_(std::move(filter)) {}

bool FileOpenDialog::Execute() {
  const FileDialogRequest request{title_, filter_, initial_dir_, file_name_};
  std::optional<std::string> chosen = Dialogs().OpenFile(request);
  if (!chosen) return false;
  // Assigned only on success, so the next request starts from this choice.
  file_name_ = std::move(*chosen);
  return true;
}

}  // namespace platform
