#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"

// The toolkit's own boxes and file dialogs, shown for real inside the event loop as the player
// meets them, and the close requests of the system that come while one is up.

// Watches every box and file dialog that comes up while it lives. The first whose text or title
// holds `which` gets `act` (the close request), from inside its own loop, once it is up; the
// ones before it are answered as the player would (a message read, a question No, a file dialog
// cancelled). From then on a box shown, or one still up once `form` has closed, is noted in
// `outlived` and answered: a file dialog with `fallback_file` chosen, so that a handler that asks
// until a file is chosen comes to an end.
class BoxWatch {
 public:
  BoxWatch(const platform::Form& form, std::string which, std::function<void()> act,
           std::string fallback_file);
  ~BoxWatch();
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  // "message: <text>", "question: <text>" or "file dialog: <title>", in the order they came up.
  std::vector<std::string> seen;
  std::vector<std::string> outlived;
  bool acted = false;

  struct Toolkit;

 private:
  std::unique_ptr<Toolkit> toolkit_;
};

// Runs `task` once the event loop runs.
void SoonInTheLoop(std::function<void()> task);

// The close requests of the system on this one: SIGTERM on Linux; on Windows the end of the
// session and "Close window" on the taskbar button.
struct SystemClose {
  const char* name;
  void (*ask)(platform::Form& form);
};
std::vector<SystemClose> SystemCloses();
