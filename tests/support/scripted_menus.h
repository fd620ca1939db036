#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/menu.h"

namespace platform {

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
