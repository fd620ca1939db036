#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Modal dialogs. Every dialog the program shows goes through the current DialogService: the
// toolkit backend shows real boxes; a test installs a ScriptedDialogs that answers from a queue
// and records what was shown, so a handler never blocks on a modal box.
namespace platform {

struct FileDialogRequest {
  std::string title;
  std::string filter;       // "Description|*.ext" pairs separated by "|"
  std::string initial_dir;  // as set by the caller; may be a file path
  std::string file_name;    // the name the dialog starts with (the last one chosen)
};

// The answer a Yes/No question gives when the player just presses Enter.
enum class YesNoDefault : std::uint8_t { kNo, kYes };

class DialogService {
 public:
  virtual ~DialogService() = default;
  // A plain message: the text, one OK button, the application title as caption.
  virtual void Message(const std::string& text) = 0;
  // A Yes/No question; true only for Yes. Enter answers `default_answer`.
  virtual bool AskYesNo(const std::string& text, const std::string& caption,
                        YesNoDefault default_answer) = 0;
  // With No as the default: most questions are about deleting files, and Enter must keep them.
  bool AskYesNo(const std::string& text, const std::string& caption) {
    return AskYesNo(text, caption, YesNoDefault::kNo);
  }
  // A file-open dialog; the chosen existing file, or nothing when cancelled.
  virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
  // The error box of the event loop: a failure that left a handler.
  virtual void Error(const std::string& text) = 0;
};

// The service in use: the toolkit's own unless one was installed.
DialogService& Dialogs();
// Installs `service` (not owned) for every later dialog; nullptr goes back to the toolkit's.
void SetDialogService(DialogService* service);

// A file-open dialog object. It keeps the last chosen file name between uses, also across a
// cancel; it hides the read-only box, requires that the path and file exist and is resizable.
// On Windows it has no places bar; on Linux it is the desktop's dialog, or Qt's with the home
// folder and the Wine prefixes in its sidebar.
class FileOpenDialog {
 public:
  FileOpenDialog(std::string title, std::string filter);
  void SetInitialDir(const std::string& dir) { initial_dir_ = dir; }
  const std::string& FileName() const { return file_name_; }
  const std::string& Title() const { return title_; }
  const std::string& Filter() const { return filter_; }
  // Shows the dialog; true when a file was chosen (FileName() then holds it).
  bool Execute();

 private:
  std::string title_, filter_, initial_dir_, file_name_;
};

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
