#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// What the player sees while a file is copied: the wait cursor from the start and, once the copy
// has taken about half a second, a small window with the file's name and a bar. The window
// repaints as the copy goes on, but the program takes no input meanwhile: a click or key press
// made during the copy is dropped, so handlers still run one at a time.
namespace platform {

class CopyFeedback {
 public:
  explicit CopyFeedback(std::string file_name);
  ~CopyFeedback();
  CopyFeedback(const CopyFeedback&) = delete;
  CopyFeedback& operator=(const CopyFeedback&) = delete;

  // How far the copy has come; shows or moves on the window when it is time.
  void Progress(std::uint64_t copied, std::uint64_t total);

 private:
  std::string file_name_;
  std::chrono::milliseconds started_;
  std::chrono::milliseconds last_shown_{0};
  bool window_shown_ = false;
};

// The clock the feedback measures its half second with: a steady clock unless a test installs
// one of its own (nullptr goes back to the steady clock).
using FeedbackClock = std::function<std::chrono::milliseconds()>;
void SetFeedbackClock(FeedbackClock clock);

// The text of the progress window that is up, "" when none is (for tests).
std::string ProgressWindowText();

}  // namespace platform
