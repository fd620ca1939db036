/*
 * Stands in for the installed menu service while an instance lives, logging each popup and
 * answering it from a queue; nested instances must end in reverse order.
 */
#include "support/scripted_menus.h"

#include <cstddef>
#include <utility>

namespace platform {

ScriptedMenus::ScriptedMenus() : previous_(SetMenuService(this)) {}

ScriptedMenus::~ScriptedMenus() { SetMenuService(previous_); }

int ScriptedMenus::Popup(const Control& owner, Point at, const std::string& name,
                         const std::vector<MenuItem>& items) {
  shown.push_back({&owner, at, name, items});
  if (answers_.empty()) {
    unanswered.push_back("Menu: " + name);
    return -1;
  }
  const std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  if (!answer) return -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].separator && items[i].enabled && items[i].text == *answer) {
      // The index counts separators too: behind one item and a separator, the next item is 2.
      return static_cast<int>(i);
    }
  }
  unanswered.push_back("Menu: " + name + ": no item \"" + *answer + "\" to choose");
  return -1;
}

}  // namespace platform
