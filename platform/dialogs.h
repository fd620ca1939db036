#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Modal dialogs. Every dialog the program shows goes through the current DialogService: the
// toolkit backend shows real boxes; a test installs one that answers from a queue and records
// what was shown (tests/support/scripted_dialogs.h), so a handler never blocks on a modal box.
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
// Returns the one installed before (nullptr for the toolkit's).
DialogService* SetDialogService(DialogService* service);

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

}  // namespace platform
