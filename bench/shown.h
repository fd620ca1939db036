#pragma once

// The moment the start-up benchmark measures: the first paint of a top-level window that is
// exposed on the screen. The drivers say "shown" on their output then.
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace bench {

class FirstPaintWatch : public QObject {
 public:
  bool seen = false;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const QWidget* widget = qobject_cast<QWidget*>(target);
      if (widget != nullptr && widget->isWindow() && widget->windowHandle() != nullptr &&
          widget->windowHandle()->isExposed()) {
        seen = true;
      }
    }
    return false;
  }
};

// Runs `show`, lets the toolkit work until the window's first paint is done, then says "shown".
inline void ShowAndSayShown(const std::function<void()>& show) {
  FirstPaintWatch watch;
  QCoreApplication::instance()->installEventFilter(&watch);
  show();
  while (!watch.seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::instance()->removeEventFilter(&watch);
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
}

}  // namespace bench
