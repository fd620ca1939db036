// The menu service in use.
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

MenuService* SetMenuService(MenuService* service) { return std::exchange(installed, service); }

}  // namespace platform
