// A list's context menu on the native Win32 backend: the system's requests for it (a right-click
// on a row, and the one the menu key and Shift+F10 make) and the real pop-up menu, chosen from
// by its keys.
#include "platform/win32_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/menu.h"

namespace {

using platform::Control;
using platform::MenuItem;

// The Application is made once for the test program (gui_environment.cpp).
platform::Application& App() { return platform::Application::Instance(); }

HWND WindowOf(const Control& control) { return control.impl()->hwnd; }

std::string PointText(platform::Point at) {
  return std::to_string(at.x) + "," + std::to_string(at.y);
}

class ContextMenuTest : public ::testing::Test {
 protected:
  ContextMenuTest() : list_(form_) {
    form_.SetClientSize(200, 200);
    list_.SetBounds(10, 10, 150, 150);
    list_.AddAll({"Hero", "Mage", "Rogue"});
    list_.SetOnClick([this](Control*) { events_.push_back("click " + Selected()); });
    list_.SetOnContextMenu([this](Control*) {
      events_.push_back("menu " + Selected() + " at " + PointText(list_.ContextMenuPoint()));
    });
    form_.ShowCentred();
  }
  ~ContextMenuTest() override {
    form_.SetVisible(false);
    App().ProcessEvents();
  }

  std::string Selected() const {
    return list_.ItemIndex() < 0 ? "none" : list_.Item(list_.ItemIndex());
  }
  // The system's request from the mouse, at (x, y) of the list's client area.
  void RightClickAt(int x, int y) {
    POINT at{x, y};
    ClientToScreen(WindowOf(list_), &at);
    SendMessageW(WindowOf(list_), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(WindowOf(list_)),
                 MAKELPARAM(at.x, at.y));
  }
  void KeyboardRequest() {
    SendMessageW(WindowOf(list_), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(WindowOf(list_)),
                 MAKELPARAM(-1, -1));
  }
  platform::Point BelowRow(int row) {
    RECT area{};
    SendMessageW(WindowOf(list_), LB_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&area));
    return {area.left, area.bottom};
  }

  platform::Form form_;
  platform::ListBox list_;
  std::vector<std::string> events_;
};

TEST_F(ContextMenuTest, ARightClickSelectsTheRowUnderTheMouseFirst) {
  RightClickAt(40, 13 + 6);
  EXPECT_EQ(events_, (std::vector<std::string>{"click Mage", "menu Mage at 40,19"}));
  EXPECT_EQ(SendMessageW(WindowOf(list_), LB_GETCURSEL, 0, 0), 1);
  // Below the last row nothing is asked and the selection stays.
  RightClickAt(40, 120);
  EXPECT_EQ(events_.size(), 2u);
  EXPECT_EQ(list_.ItemIndex(), 1);
}

TEST_F(ContextMenuTest, TheKeyboardsRequestIsForTheSelectedRow) {
  KeyboardRequest();
  EXPECT_TRUE(events_.empty()) << "no row is selected";
  list_.SetItemIndex(2);
  KeyboardRequest();
  const std::string below = "menu Rogue at " + PointText(BelowRow(2));
  EXPECT_EQ(events_, std::vector<std::string>{below});
}

// A right-click as the user makes it: the button's press and release on a row, of which the
// system makes the request for the context menu. Only a list that has a menu takes the row
// under the mouse; on one without, the click changes nothing and runs no handler.
TEST(RightClickTest, OnlyAListWithAMenuTakesTheRowOfARightClick) {
  const struct {
    const char* name;
    bool check_list;
    bool menu;
    std::vector<std::string> events;
    int selected;
  } cases[] = {
      {"list with a menu", false, true, {"click Mage", "menu Mage"}, 1},
      {"list without a menu", false, false, {}, 0},
      {"check list with a menu", true, true, {"click Mage", "menu Mage"}, 1},
      {"check list without a menu", true, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Form form;
    form.SetClientSize(200, 200);
    std::optional<platform::ListBox> plain;
    std::optional<platform::CheckListBox> checks;
    platform::ListBox& list =
        c.check_list ? static_cast<platform::ListBox&>(checks.emplace(form)) : plain.emplace(form);
    list.SetBounds(10, 10, 150, 150);
    list.AddAll({"Hero", "Mage", "Rogue"});
    std::vector<std::string> events;
    const auto selected = [&list] {
      return list.ItemIndex() < 0 ? "none" : list.Item(list.ItemIndex());
    };
    list.SetOnClick([&](Control*) { events.push_back("click " + selected()); });
    if (c.menu) list.SetOnContextMenu([&](Control*) { events.push_back("menu " + selected()); });
    form.ShowCentred();
    list.SetItemIndex(0);
    HWND hwnd = WindowOf(list);

    SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 13 + 6));
    SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(40, 13 + 6));

    EXPECT_EQ(events, c.events);
    EXPECT_EQ(list.ItemIndex(), c.selected);
    EXPECT_EQ(SendMessageW(hwnd, LB_GETCURSEL, 0, 0), c.selected) << "shown";
    form.SetVisible(false);
    App().ProcessEvents();
  }
}

// The real menu: what it holds is read, and a choice made with its keys, once it is up (its
// loop tells its owner it waits for input).
struct MenuSeen {
  std::vector<std::wstring> texts;
  std::vector<bool> grayed, separators, checked;
  std::vector<WPARAM> keys;  // pressed in the menu
};
MenuSeen* seen = nullptr;
WNDPROC form_procedure = nullptr;

LRESULT CALLBACK WatchMenu(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENTERIDLE && wparam == MSGF_MENU && seen != nullptr) {
    MenuSeen& s = *seen;
    seen = nullptr;
    const auto menu_window = reinterpret_cast<HWND>(lparam);
    constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, kGetMenu, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      s.texts.emplace_back(text);
      // A line counts as grayed as well.
      s.grayed.push_back((state & MF_GRAYED) != 0 && (state & MF_SEPARATOR) == 0);
      s.separators.push_back((state & MF_SEPARATOR) != 0);
      s.checked.push_back((state & MF_CHECKED) != 0);
    }
    for (const WPARAM key : s.keys) {
      PostMessageW(menu_window, WM_KEYDOWN, key, 0);
      PostMessageW(menu_window, WM_KEYUP, key, 0);
    }
  }
  return CallWindowProcW(form_procedure, hwnd, message, wparam, lparam);
}

class RealMenuTest : public ContextMenuTest {
 protected:
  RealMenuTest() {
    form_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(WindowOf(form_), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchMenu)));
  }
  ~RealMenuTest() override {
    SetWindowLongPtrW(WindowOf(form_), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(form_procedure));
    seen = nullptr;
  }
};

TEST_F(RealMenuTest, TheMenuShowsTheItemsAndAnswersTheChoiceMadeWithItsKeys) {
  const std::vector<MenuItem> items = {{"Tom & Jerry"},
                                       {"Not now", false},
                                       MenuItem::Check("Own characters", true),
                                       MenuItem::Check("Spare", false),
                                       MenuItem::Separator(),
                                       {"Open"}};
  // Down marks the first item, then the grayed one (which Enter would not choose), the two check
  // items, then passes over the line.
  MenuSeen s{{}, {}, {}, {}, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}};
  seen = &s;
  const int chosen = platform::Menus().Popup(list_, platform::Point{5, 5}, "Versions", items);
  EXPECT_EQ(chosen, 5);
  EXPECT_EQ(s.texts, (std::vector<std::wstring>{L"Tom && Jerry", L"Not now", L"Own characters",
                                                L"Spare", L"", L"Open"}));
  EXPECT_EQ(s.grayed, (std::vector<bool>{false, true, false, false, false, false}));
  EXPECT_EQ(s.separators, (std::vector<bool>{false, false, false, false, true, false}));
  EXPECT_EQ(s.checked, (std::vector<bool>{false, false, true, false, false, false}));
}

TEST_F(RealMenuTest, EscapeClosesTheMenuWithoutAChoice) {
  MenuSeen s{{}, {}, {}, {}, {VK_ESCAPE}};
  seen = &s;
  EXPECT_EQ(platform::Menus().Popup(list_, platform::Point{}, "Versions", {{"Open"}}), -1);
  EXPECT_EQ(s.texts, std::vector<std::wstring>{L"Open"});
}

}  // namespace
