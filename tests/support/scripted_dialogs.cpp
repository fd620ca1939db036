/*
 * Stands in for the dialog service while a test runs, taking answers from two queues, one for
 * Yes/No questions and one for file dialogs. Each call is logged in `shown` before its answer is
 * looked up, so the log keeps the order across kinds. Answers must be queued before the code under
 * test asks.
 */
#include "support/scripted_dialogs.h"

#include <stdexcept>
#include <utility>

namespace platform {

namespace {
// A handler that asks again "until a file is chosen" ends after this many cancels in a row.
constexpr int kMaxUnansweredFileDialogs = 100;
}  // namespace

ScriptedDialogs::ScriptedDialogs() : previous_(SetDialogService(this)) {}

// Nested objects must go in reverse order of creation, or a service already destroyed is put back.
ScriptedDialogs::~ScriptedDialogs() { SetDialogService(previous_); }

void ScriptedDialogs::Message(const std::string& text) {
  shown.push_back({Shown::Kind::Message, text, {}, YesNoDefault::kNo});
}

bool ScriptedDialogs::AskYesNo(const std::string& text, const std::string& caption,
                               YesNoDefault default_answer) {
  shown.push_back({Shown::Kind::YesNo, text, caption, default_answer});
  if (yes_no_.empty()) {
    unanswered.push_back("Yes/No: " + text);
    // No is the answer here even when `default_answer` is Yes.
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
    // With nothing queued, calls 1 to 99 return cancel and the 100th throws, already logged in
    // `unanswered`.
    if (++open_file_calls_ >= kMaxUnansweredFileDialogs) {
      throw std::runtime_error("unanswered file dialog");
    }
    return std::nullopt;
  }
  // Any queued answer restarts the count, even a queued Cancel.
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
