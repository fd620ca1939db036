// The menu service in use, and the scripted menus of the tests.
#include "platform/menu.h"

#include <utility>

#include "platform/application.h"
#include "platform/backend.h"

namespace platform {

namespace {
MenuService* installed = nullptr;

// Stands in for the toolkit's menus while a close of the system waits: each closes without a
// choice, and none is shown.
class CancelledMenus : public MenuService {
 public:
  int Popup(const Control& /*owner*/, Point /*at*/, const std::string& /*name*/,
            const std::vector<MenuItem>& /*items*/) override {
    return -1;
  }
};
}  // namespace

MenuService& Menus() {
  if (installed != nullptr) return *installed;
  static CancelledMenus cancelled;
  return ClosePending() ? cancelled : ToolkitMenus();
}

void SetMenuService(MenuService* service) { installed = service; }

ScriptedMenus::ScriptedMenus() : previous_(installed) { SetMenuService(this); }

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
      return static_cast<int>(i);
    }
  }
  unanswered.push_back("Menu: " + name + ": no item \"" + *answer + "\" to choose");
  return -1;
}

}  // namespace platform
