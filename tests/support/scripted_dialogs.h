#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

// Answers dialogs from a script, for tests. Each dialog takes the next answer of its own kind;
// a dialog with no answer left is recorded in `unanswered` and answered No / cancel, so a test
// sees it instead of hanging.
class ScriptedDialogs : public DialogService {
 public:
  struct Shown {
    enum class Kind { Message, YesNo, OpenFile, Error } kind;
    std::string text;             // message text, question text, dialog title, error text
    std::string caption;          // Yes/No caption; for OpenFile the initial dir
    YesNoDefault default_answer;  // of a Yes/No question; kNo for the others
  };

  ScriptedDialogs();            // installs itself
  ~ScriptedDialogs() override;  // puts the previous service back
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  void AnswerYesNo(bool yes) { yes_no_.push_back(yes); }
  // nullopt answers with Cancel.
  void AnswerOpenFile(std::optional<std::string> file) { files_.push_back(std::move(file)); }

  using DialogService::AskYesNo;
  void Message(const std::string& text) override;
  bool AskYesNo(const std::string& text, const std::string& caption,
                YesNoDefault default_answer) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  void Error(const std::string& text) override;

  std::vector<Shown> shown;
  std::vector<std::string> unanswered;
  std::vector<FileDialogRequest> file_requests;

  // The texts of the plain messages shown, in order.
  std::vector<std::string> Messages() const;
  std::vector<std::string> Errors() const;

 private:
  DialogService* previous_;
  std::deque<bool> yes_no_;
  std::deque<std::optional<std::string>> files_;
  int open_file_calls_ = 0;
};

}  // namespace platform
