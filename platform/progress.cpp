// When the copy feedback shows its window, and how often it brings it up to date.
#include "platform/progress.h"

#include <utility>

#include "platform/backend.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kShowAfter{500};
// Repainting more often than this costs the copy time and shows nothing more.
constexpr std::chrono::milliseconds kRepaintEvery{50};

FeedbackClock& InstalledClock() {
  static FeedbackClock clock;
  return clock;
}

std::chrono::milliseconds Now() {
  if (const FeedbackClock& clock = InstalledClock()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

void SetFeedbackClock(FeedbackClock clock) { InstalledClock() = std::move(clock); }

CopyFeedback::CopyFeedback(std::string file_name)
    : file_name_(std::move(file_name)), started_(Now()) {
  BeginCopyFeedback();
}

CopyFeedback::~CopyFeedback() {
  if (window_shown_) HideProgressWindow();
  EndCopyFeedback();
}

void CopyFeedback::Progress(std::uint64_t copied, std::uint64_t total) {
  const std::chrono::milliseconds now = Now();
  if (!window_shown_) {
    if (now - started_ < kShowAfter) return;
    ShowProgressWindow(file_name_);
    window_shown_ = true;
  } else if (now - last_shown_ < kRepaintEvery) {
    return;
  }
  last_shown_ = now;
  const double part = total == 0 ? 1.0 : static_cast<double>(copied) / static_cast<double>(total);
  UpdateProgressWindow(part);
}

}  // namespace platform
