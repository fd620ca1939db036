#pragma once

// The moment the start-up benchmark measures: the first paint of a top-level window that is
// exposed on the screen. The drivers say "shown" on their output then, and how many threads they
// run.
#include <cstdio>
#include <filesystem>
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

// The threads of this process: a first paint that hands its work to a pool of threads starts
// them, and waits for them.
inline int Threads() {
  int threads = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

// Runs `show`, lets the toolkit work until the window's first paint is done, then says "shown",
// and on the next line "threads N" with the number of threads the process has by then.
inline void ShowAndSayShown(const std::function<void()>& show) {
  FirstPaintWatch watch;
  QCoreApplication::instance()->installEventFilter(&watch);
  show();
  while (!watch.seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::instance()->removeEventFilter(&watch);
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
  std::printf("threads %d\n", Threads());
  std::fflush(stdout);
}

}  // namespace bench
