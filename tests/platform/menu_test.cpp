// A list's context menu on real widgets: what asks for it (a right-click on a row, the menu key,
// Shift+F10) and the real QMenu that the menu service shows.
#include <QAction>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_test.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/qt_backend.h"

namespace {

using platform::Form;
using platform::ListBox;
using platform::MenuItem;

// Runs `act` on the pop-up menu from inside the menu's own event loop, once the menu is up: the
// call comes round again with the loop until it is.
void OnMenu(std::function<void(QMenu&)> act) {
  QMetaObject::invokeMethod(
      QApplication::instance(),
      [act] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          act(*menu);
        } else {
          OnMenu(act);
        }
      },
      Qt::QueuedConnection);
}

class ContextMenuTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form.emplace();
    form->SetClientSize(200, 200);
    list.emplace(*form);
    list->SetBounds(10, 10, 150, 150);
    list->AddAll({"Hero", "Mage", "Rogue"});
    list->SetOnClick([this](platform::Control*) { events.push_back("click " + Selected()); });
    list->SetOnContextMenu([this](platform::Control*) {
      const platform::Point at = list->ContextMenuPoint();
      events.push_back("menu " + Selected() + " at " + std::to_string(at.x) + "," +
                       std::to_string(at.y));
    });
    form->ShowCentred();
    App().ProcessEvents();
  }
  void TearDown() override {
    list.reset();
    form->Close();
    form.reset();
    GuiTest::TearDown();
  }

  QListView* View() const { return static_cast<QListView*>(list->impl()->widget.data()); }
  QRect RowRect(int row) const { return View()->visualRect(View()->model()->index(row, 0)); }
  std::string Selected() const {
    return list->ItemIndex() < 0 ? "none" : list->Item(list->ItemIndex());
  }
  // The point `at` of the rows' area in the list's pixels, as the events name it.
  std::string InList(QPoint at) const {
    const QPoint p = View()->viewport()->mapTo(View(), at);
    return std::to_string(p.x()) + "," + std::to_string(p.y());
  }
  void RightClick(QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, View()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(View()->viewport(), &event);
  }

  std::optional<Form> form;
  std::optional<ListBox> list;
  std::vector<std::string> events;
};

TEST_F(ContextMenuTest, ARightClickSelectsTheRowUnderTheMouseFirst) {
  const QPoint at = RowRect(1).center();
  RightClick(at);
  EXPECT_EQ(events, (std::vector<std::string>{"click Mage", "menu Mage at " + InList(at)}));
  EXPECT_EQ(View()->currentIndex().row(), 1);
}

TEST_F(ContextMenuTest, ARightClickBelowTheRowsAsksForNothing) {
  list->SetItemIndex(0);
  RightClick(QPoint(20, View()->viewport()->height() - 3));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(list->ItemIndex(), 0);
}

TEST_F(ContextMenuTest, TheMenuKeyAndShiftF10AskForTheSelectedRow) {
  QTest::keyClick(View(), Qt::Key_Menu);
  EXPECT_TRUE(events.empty()) << "no row is selected";
  list->SetItemIndex(2);
  QTest::keyClick(View(), Qt::Key_Menu);
  QTest::keyClick(View(), Qt::Key_F10, Qt::ShiftModifier);
  // F10 alone is no request; the system's own request from the keyboard neither, since the key
  // that makes it is taken already.
  QTest::keyClick(View(), Qt::Key_F10);
  QContextMenuEvent from_keyboard(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                  View()->viewport()->mapToGlobal(QPoint(1, 1)));
  QCoreApplication::sendEvent(View()->viewport(), &from_keyboard);
  const std::string below_row = InList(RowRect(2).bottomLeft());
  EXPECT_EQ(events,
            (std::vector<std::string>{"menu Rogue at " + below_row, "menu Rogue at " + below_row}));
  EXPECT_EQ(list->ItemIndex(), 2);
}

TEST_F(ContextMenuTest, TheRealMenuShowsTheItemsAndAnswersTheChoice) {
  const std::vector<MenuItem> items = {{"Tom & Jerry"},
                                       {"Not now", false},
                                       MenuItem::Check("Own characters", true),
                                       MenuItem::Check("Spare", false),
                                       MenuItem::Separator(),
                                       {"Open"}};
  struct Seen {
    QString title, window_title;
    QStringList texts;
    std::vector<bool> enabled, separators, checkable, checked;
  } seen;
  OnMenu([&seen](QMenu& menu) {
    seen.title = menu.accessibleName();
    seen.window_title = menu.windowTitle();
    for (QAction* action : menu.actions()) {
      seen.texts << action->text();
      seen.enabled.push_back(action->isEnabled());
      seen.separators.push_back(action->isSeparator());
      seen.checkable.push_back(action->isCheckable());
      seen.checked.push_back(action->isChecked());
    }
    // As the keyboard chooses: the item marked, then Enter.
    menu.setActiveAction(menu.actions().last());
    QTest::keyClick(&menu, Qt::Key_Return);
  });
  const int chosen = platform::Menus().Popup(*list, platform::Point{5, 5}, "Versions", items);
  EXPECT_EQ(chosen, 5);
  EXPECT_EQ(seen.title, QStringLiteral("Versions"));
  EXPECT_EQ(seen.window_title, QStringLiteral("Versions"));
  EXPECT_EQ(seen.texts, (QStringList{QStringLiteral("Tom && Jerry"), QStringLiteral("Not now"),
                                     QStringLiteral("Own characters"), QStringLiteral("Spare"),
                                     QString(), QStringLiteral("Open")}));
  EXPECT_EQ(seen.enabled, (std::vector<bool>{true, false, true, true, true, true}));
  EXPECT_EQ(seen.separators, (std::vector<bool>{false, false, false, false, true, false}));
  // A check item shows whether it is on, as screen readers read it.
  EXPECT_EQ(seen.checkable, (std::vector<bool>{false, false, true, true, false, false}));
  EXPECT_EQ(seen.checked, (std::vector<bool>{false, false, true, false, false, false}));
}

TEST_F(ContextMenuTest, TheRealMenuClosedWithoutAChoiceAnswersNone) {
  OnMenu([](QMenu& menu) { menu.close(); });
  EXPECT_EQ(platform::Menus().Popup(*list, platform::Point{}, "Versions", {{"Open"}}), -1);
}

// A right-click as the user makes it: the press and release reach the window, which asks the
// widget under the mouse for its context menu. Only a list that has a menu takes the row under
// the mouse; on one without, the click changes nothing and runs no handler.
class RightClickTest : public GuiTest {};

TEST_F(RightClickTest, OnlyAListWithAMenuTakesTheRowOfARightClick) {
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
    Form form;
    form.SetClientSize(200, 200);
    std::optional<ListBox> plain;
    std::optional<platform::CheckListBox> checks;
    ListBox& list =
        c.check_list ? static_cast<ListBox&>(checks.emplace(form)) : plain.emplace(form);
    list.SetBounds(10, 10, 150, 150);
    list.AddAll({"Hero", "Mage", "Rogue"});
    std::vector<std::string> events;
    const auto selected = [&list] {
      return list.ItemIndex() < 0 ? "none" : list.Item(list.ItemIndex());
    };
    list.SetOnClick([&](platform::Control*) { events.push_back("click " + selected()); });
    if (c.menu) {
      list.SetOnContextMenu([&](platform::Control*) { events.push_back("menu " + selected()); });
    }
    form.ShowCentred();
    App().ProcessEvents();
    list.SetItemIndex(0);
    auto* view = static_cast<QListView*>(list.impl()->widget.data());
    QWidget* top = view->window();
    const QPoint at =
        view->viewport()->mapTo(top, view->visualRect(view->model()->index(1, 0)).center());

    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, at);
    App().ProcessEvents();

    EXPECT_EQ(events, c.events);
    EXPECT_EQ(list.ItemIndex(), c.selected);
    EXPECT_EQ(view->currentIndex().row(), c.selected) << "shown";
    form.Close();
  }
}

}  // namespace
