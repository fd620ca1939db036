// Pop-up menus on Qt 6 Widgets: QMenu.
#include <QAction>
#include <QMenu>

#include "platform/backend.h"
#include "platform/menu.h"
#include "platform/qt_backend.h"

namespace platform {

namespace {

// Turns each request into a QMenu built for that one call, runs it until it closes, and maps the
// chosen action back to its index in `items`.
class QtMenus : public MenuService {
 public:
  int Popup(const Control& owner, Point at, const std::string& name,
            const std::vector<MenuItem>& items) override {
    QWidget* widget = owner.impl()->widget;
    QMenu menu(widget);
    menu.setTitle(ToQt(name));
    menu.setWindowTitle(ToQt(name));
    menu.setAccessibleName(ToQt(name));
    // One entry per item, separators included, so a position here is the item's index: with a
    // separator at 1, choosing the item after it returns 2.
    std::vector<QAction*> actions;
    for (const MenuItem& item : items) {
      if (item.separator) {
        actions.push_back(menu.addSeparator());
        continue;
      }
      // "&" marks a shortcut letter in a menu: the program's texts are shown as written.
      QString text = ToQt(item.text);
      text.replace(QLatin1Char('&'), QStringLiteral("&&"));
      QAction* action = menu.addAction(text);
      action->setEnabled(item.enabled);
      if (item.check) {
        action->setCheckable(true);
        action->setChecked(item.checked);
      }
      actions.push_back(action);
    }
    // exec() takes screen coordinates; without a widget to map from, the point is used as it is.
    const QPoint global =
        widget != nullptr ? widget->mapToGlobal(QPoint(at.x, at.y)) : QPoint(at.x, at.y);
    // Blocks in its own event loop; null means the menu was dismissed, which ends in -1 below.
    const QAction* chosen = menu.exec(global);
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (chosen != nullptr && actions[i] == chosen) return static_cast<int>(i);
    }
    return -1;
  }
};

}  // namespace

MenuService& ToolkitMenus() {
  static QtMenus menus;
  return menus;
}

}  // namespace platform
