#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"

// Pop-up menus. Every menu the program shows goes through the current MenuService: the toolkit
// backend shows a real one, which the keyboard reaches as usual (arrows, Enter, Escape) and
// screen readers read by its name and its items' texts; a test installs a ScriptedMenus that
// chooses from a script and records what was offered, so a handler never blocks on a menu.
namespace platform {

struct MenuItem {
  std::string text;  // shown as written (an "&" is no shortcut)
  bool enabled = true;
  bool separator = false;  // a line between items; its text is not shown

  static MenuItem Separator() { return MenuItem{{}, false, true}; }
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
void SetMenuService(MenuService* service);

// Chooses from a script, for tests. Each menu takes the next answer: the text of the item to
// choose, or nothing to close it without a choice. A menu with no answer left, or whose answer
// names no enabled item of it, is recorded in `unanswered` and closed without a choice.
class ScriptedMenus : public MenuService {
 public:
  struct Shown {
    const Control* owner;
    Point at;
    std::string name;
    std::vector<MenuItem> items;
  };

  ScriptedMenus();            // installs itself
  ~ScriptedMenus() override;  // puts the previous service back
  ScriptedMenus(const ScriptedMenus&) = delete;
  ScriptedMenus& operator=(const ScriptedMenus&) = delete;

  void Choose(std::optional<std::string> item_text) { answers_.push_back(std::move(item_text)); }

  int Popup(const Control& owner, Point at, const std::string& name,
            const std::vector<MenuItem>& items) override;

  std::vector<Shown> shown;
  std::vector<std::string> unanswered;

 private:
  MenuService* previous_;
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace platform
