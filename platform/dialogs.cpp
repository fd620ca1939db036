// The dialog service in use, the file-open dialog object, the rules every backend's file dialog
// follows (its filters, where it starts), and the scripted dialogs of the tests.
#include "platform/dialogs.h"

#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"

namespace platform {

namespace {
DialogService* installed = nullptr;

// A handler that asks again "until a file is chosen" ends after this many cancels in a row.
constexpr int kMaxUnansweredFileDialogs = 100;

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
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}
}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<FileFilter> filters;
  const std::vector<std::string_view> parts = Split(filter, "|");
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilter f;
    // "*.a;*.b" or "*.a *.b", without empty patterns.
    for (std::string_view p : Split(parts[i + 1], "; ,")) {
      p = TrimSpaces(p);
      if (!p.empty()) f.patterns.emplace_back(p);
    }
    if (f.patterns.empty()) continue;
    f.description = TrimSpaces(parts[i]);
    filters.push_back(std::move(f));
  }
  return filters;
}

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

void SetDialogService(DialogService* service) { installed = service; }

FileOpenDialog::FileOpenDialog(std::string title, std::string filter)
    : title_(std::move(title)), filter_(std::move(filter)) {}

bool FileOpenDialog::Execute() {
  const FileDialogRequest request{title_, filter_, initial_dir_, file_name_};
  std::optional<std::string> chosen = Dialogs().OpenFile(request);
  if (!chosen) return false;
  file_name_ = std::move(*chosen);
  return true;
}

ScriptedDialogs::ScriptedDialogs() : previous_(installed) { SetDialogService(this); }

ScriptedDialogs::~ScriptedDialogs() { SetDialogService(previous_); }

void ScriptedDialogs::Message(const std::string& text) {
  shown.push_back({Shown::Kind::Message, text, {}, YesNoDefault::kNo});
}

bool ScriptedDialogs::AskYesNo(const std::string& text, const std::string& caption,
                               YesNoDefault default_answer) {
  shown.push_back({Shown::Kind::YesNo, text, caption, default_answer});
  if (yes_no_.empty()) {
    unanswered.push_back("Yes/No: " + text);
    return false;
  }
  const bool yes = yes_no_.front();
  yes_no_.pop_front();
  return yes;
}

std::optional<std::string> ScriptedDialogs::OpenFile(const FileDialogRequest& request) {
  shown.push_back({Shown::Kind::OpenFile, request.title, request.initial_dir, YesNoDefault::kNo});
  file_requests.push_back(request);
  if (files_.empty()) {
    unanswered.push_back("Open file: " + request.title);
    if (++open_file_calls_ >= kMaxUnansweredFileDialogs) {
      throw std::runtime_error("unanswered file dialog");
    }
    return std::nullopt;
  }
  open_file_calls_ = 0;
  std::optional<std::string> answer = std::move(files_.front());
  files_.pop_front();
  return answer;
}

void ScriptedDialogs::Error(const std::string& text) {
  shown.push_back({Shown::Kind::Error, text, {}, YesNoDefault::kNo});
}

std::vector<std::string> ScriptedDialogs::Messages() const {
  std::vector<std::string> texts;
  for (const Shown& s : shown) {
    if (s.kind == Shown::Kind::Message) texts.push_back(s.text);
  }
  return texts;
}

std::vector<std::string> ScriptedDialogs::Errors() const {
  std::vector<std::string> texts;
  for (const Shown& s : shown) {
    if (s.kind == Shown::Kind::Error) texts.push_back(s.text);
  }
  return texts;
}

}  // namespace platform
