// The toolkit's boxes on Windows: message boxes and the common file dialog, both dialog boxes of
// this thread, seen as they are activated.
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <set>
#include <utility>

#include "platform/win32_backend.h"
#include "window/session_end.h"
#include "window/toolkit_boxes.h"

namespace {

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return platform::Narrow(text);
}

// A message box's text is its static control 0xFFFF; a file dialog has none.
std::string Described(HWND box) {
  if (HWND text = GetDlgItem(box, 0xFFFF)) {
    return std::string(GetDlgItem(box, IDNO) != nullptr ? "question: " : "message: ") +
           TextOf(text);
  }
  return "file dialog: " + TextOf(box);
}

// The button commands are posted, so the box handles them from its own loop after the timer
// callback that answers it has returned.
void Answer(HWND box, const std::string& fallback_file) {
  if (GetDlgItem(box, 0xFFFF) != nullptr) {
    PostMessageW(box, WM_COMMAND, GetDlgItem(box, IDNO) != nullptr ? IDNO : IDOK, 0);
  } else if (fallback_file.empty()) {
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  } else {
    const std::wstring file = platform::Wide(fallback_file);
    // Sent, not posted: the dialog reads the pointer before `file` goes out of scope, and the name
    // is in place when IDOK arrives.
    SendMessageW(box, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

constexpr UINT_PTR kSeeTimer = 0x7b01;
constexpr UINT_PTR kCheckTimer = 0x7b02;

}  // namespace

struct BoxWatch::Toolkit {
  Toolkit(BoxWatch& watch, const platform::Form& form, std::string which, std::function<void()> act,
          std::string fallback_file)
      : watch_(watch),
        form_(form),
        which_(std::move(which)),
        act_(std::move(act)),
        fallback_(std::move(fallback_file)) {
    current = this;
    hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~Toolkit() {
    UnhookWindowsHookEx(hook_);
    current = nullptr;
  }

  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    const auto window = reinterpret_cast<HWND>(wparam);
    // Window handles are reused, so a destroyed window must leave the set, or a later box with the
    // same handle would be passed over.
    if (current != nullptr && code == HCBT_DESTROYWND) current->up_.erase(window);
    // A box is activated again whenever it gets the focus back; `up_` lets only the first
    // activation through.
    if (current != nullptr && code == HCBT_ACTIVATE && !current->up_.contains(window)) {
      wchar_t name[16] = {};
      GetClassNameW(window, name, 16);
      if (std::wstring(name) == L"#32770") {
        current->up_.insert(window);
        // Looked at once its own loop runs: at the activation it may not have its texts yet.
        SetTimer(window, kSeeTimer, USER_TIMER_MINIMUM, See);
      }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static void CALLBACK See(HWND box, UINT, UINT_PTR id, DWORD) {
    // A window timer repeats until it is killed; without this the box would be noted again at
    // every tick.
    KillTimer(box, id);
    if (current == nullptr) return;
    Toolkit& self = *current;
    const std::string described = Described(box);
    self.watch_.seen.push_back(described);
    if (self.watch_.acted) {
      self.watch_.outlived.push_back(described + " (shown after the close was asked for)");
      Answer(box, self.fallback_);
    } else if (described.find(self.which_) != std::string::npos) {
      // Set before act_ runs, so a box that comes up while it is still running counts as shown
      // after the close.
      self.watch_.acted = true;
      self.acted_on_ = box;
      self.act_();
      // Looked at again after every message the close posted has been handled.
      SetTimer(box, kCheckTimer, USER_TIMER_MINIMUM, Check);
    } else {
      Answer(box, {});
    }
  }

  // Ticks on until the form has closed. A box destroyed before then takes its timer with it and is
  // not noted; one still visible is noted once, as the timer is killed first.
  static void CALLBACK Check(HWND box, UINT, UINT_PTR id, DWORD) {
    if (current == nullptr || !current->form_.Closed()) return;
    KillTimer(box, id);
    if (!IsWindowVisible(box)) return;
    current->watch_.outlived.push_back(Described(box) + " (still up after the window closed)");
    Answer(box, current->fallback_);
  }

  // The hook and timer callbacks get no pointer to an object, so they reach the watch through
  // this; only one watch can be served at a time.
  static Toolkit* current;
  BoxWatch& watch_;
  const platform::Form& form_;
  std::string which_;
  std::function<void()> act_;
  std::string fallback_;
  HWND acted_on_ = nullptr;
  std::set<HWND> up_;
  HHOOK hook_ = nullptr;
};
BoxWatch::Toolkit* BoxWatch::Toolkit::current = nullptr;

BoxWatch::BoxWatch(const platform::Form& form, std::string which, std::function<void()> act,
                   std::string fallback_file)
    : toolkit_(std::make_unique<Toolkit>(*this, form, std::move(which), std::move(act),
                                         std::move(fallback_file))) {}

BoxWatch::~BoxWatch() = default;

namespace {
std::vector<std::function<void()>> soon;
// The list is taken out before it is run, so a task that queues another adds to a fresh list with
// its own timer. Two tasks queued before the loop turns set two timers: the first tick runs both,
// the second finds nothing.
void CALLBACK RunTheTasks(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  for (auto& task : std::exchange(soon, {})) task();
}
}  // namespace

void SoonInTheLoop(std::function<void()> task) {
  soon.push_back(std::move(task));
  SetTimer(nullptr, 0, USER_TIMER_MINIMUM, RunTheTasks);
}

// WM_CLOSE is posted, so the taskbar's request is handled only when a loop fetches it, after `ask`
// has returned.
std::vector<SystemClose> SystemCloses() {
  return {
      {"the end of the session", [](platform::Form& form) { EndTheSession(form); }},
      {"Close window on the taskbar button",
       [](platform::Form&) { PostMessageW(platform::ApplicationWindow(), WM_CLOSE, 0, 0); }},
  };
}
