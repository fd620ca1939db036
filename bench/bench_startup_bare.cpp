// Start-up driver for the floor: a bare toolkit window of the program's size, shown centred.
#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "bench/shown.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(701, 338);
  window.move(window.screen()->availableGeometry().center() - window.rect().center());
  bench::ShowAndSayShown([&window] { window.show(); });
  return 0;
}
