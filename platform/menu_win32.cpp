// Pop-up menus on the native Win32 API: TrackPopupMenu. The system's menu takes the keyboard
// (arrows, Enter, Escape) and is read to screen readers item by item.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <string>

#include "platform/backend.h"
#include "platform/menu.h"

namespace platform {

namespace {

// "&" marks a shortcut letter in a menu: the program's texts are shown as written.
std::wstring MenuText(const std::string& text) {
  std::wstring shown;
  for (const wchar_t c : Wide(text)) {
    if (c == L'&') shown += L'&';
    shown += c;
  }
  return shown;
}

class WindowsMenus : public MenuService {
 public:
  int Popup(const Control& owner, Point at, const std::string& /*name*/,
            const std::vector<MenuItem>& items) override {
    const Control::Impl& impl = *owner.impl();
    HWND window = impl.hwnd;
    POINT point{at.x, at.y};
    if (window == nullptr) {
      // A control without a window of its own lies in its parent's.
      window = ParentWindowOf(impl);
      point.x += impl.bounds.left;
      point.y += impl.bounds.top;
    }
    // The point is the layout's; the window's pixels are the screen's.
    const int dpi = DpiOf(impl);
    point.x = Scaled(point.x, dpi);
    point.y = Scaled(point.y, dpi);
    if (window == nullptr) return -1;
    ClientToScreen(window, &point);
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const MenuItem& item = items[i];
      if (item.separator) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      } else {
        // Command 0 means no choice: item i is command i + 1.
        const UINT state = (item.enabled ? MF_ENABLED : MF_GRAYED) |
                           (item.check && item.checked ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(menu, MF_STRING | state, i + 1, MenuText(item.text).c_str());
      }
    }
    const BOOL chosen = TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON,
        point.x, point.y, 0, GetAncestor(window, GA_ROOT), nullptr);
    DestroyMenu(menu);
    return chosen > 0 && static_cast<std::size_t>(chosen) <= items.size() ? chosen - 1 : -1;
  }
};

}  // namespace

MenuService& ToolkitMenus() {
  static WindowsMenus menus;
  return menus;
}

}  // namespace platform
