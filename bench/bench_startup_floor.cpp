// Start-up driver for the fair floor: a toolkit window of the program's size showing one line of
// text and one picture of the window's size, shown centred. The picture is made in memory: the
// least that a window with text and a picture can do.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "bench/shown.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(701, 338);
  QImage image(701, 338, QImage::Format_RGB32);
  image.fill(QColor(40, 30, 20));
  QLabel picture(&window);
  picture.setPixmap(QPixmap::fromImage(image));
  picture.setGeometry(0, 0, 701, 338);
  QLabel text(QStringLiteral("Tandrivel"), &window);
  text.move(10, 10);
  window.move(window.screen()->availableGeometry().center() - window.rect().center());
  bench::ShowAndSayShown([&window] { window.show(); });
  return 0;
}
