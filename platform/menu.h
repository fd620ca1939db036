#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/controls.h"

// Pop-up menus. Every menu the program shows goes through the current MenuService: the toolkit
// backend shows a real one, which the keyboard reaches as usual (arrows, Enter, Escape) and
// screen readers read by its name and its items' texts; a test installs one that chooses from a
// script and records what was offered (tests/support/scripted_menus.h), so a handler never
// blocks on a menu.
namespace platform {

struct MenuItem {
  std::string text;  // shown as written (an "&" is no shortcut)
  bool enabled = true;
  bool separator = false;  // a line between items; its text is not shown
  // A check item: shows whether what it stands for is on, and choosing it turns that around.
  bool check = false;
  bool checked = false;

  static MenuItem Separator() { return MenuItem{{}, false, true}; }
  static MenuItem Check(std::string text, bool checked) {
    return MenuItem{std::move(text), true, false, true, checked};
  }
  bool operator==(const MenuItem&) const = default;
};

class MenuService {
 public:
  virtual ~MenuService() = default;
  // Shows `items` as a pop-up menu named `name` at `at` in the pixels of `owner`, and waits for
  // the user's choice: the index of the item chosen, or -1 when the menu was closed without one.
  virtual int Popup(const Control& owner, Point at, const std::string& name,
                    const std::vector<MenuItem>& items) = 0;
};

// The service in use: the toolkit's own unless one was installed.
MenuService& Menus();
// Installs `service` (not owned) for every later menu; nullptr goes back to the toolkit's.
// Returns the one installed before (nullptr for the toolkit's).
MenuService* SetMenuService(MenuService* service);

}  // namespace platform
