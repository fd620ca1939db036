// On a screen with two device pixels to a pixel (here QT_SCALE_FACTOR=2) the pictures are drawn
// from their artwork rendered at twice the size, pixel for pixel, instead of being scaled up.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "assets/assets.h"
#include "gui_test.h"
#include "platform/controls.h"
#include "platform/qt_backend.h"

namespace {

using platform::Form;

QWidget* WidgetOf(const platform::Control& control) { return control.impl()->widget; }

QImage Embedded(const std::string& name) {
  const std::string_view bytes = assets::Find(name);
  return QImage::fromData(
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// What the control shows, in device pixels.
QImage Shown(const platform::Control& control) {
  QImage image = WidgetOf(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1);
  return image;
}

// The mean difference of the colour channels of two images of one size, from 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

TEST_F(GuiTest, TheScreenHasTwoDevicePixelsToAPixel) {
  Form form;
  form.SetClientSize(100, 100);
  ASSERT_EQ(WidgetOf(form)->devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 is not in force";
}

TEST_F(GuiTest, APictureIsDrawnFromItsDoubleSizedArtwork) {
  Form form;
  form.SetClientSize(701, 338);
  platform::Picture background(form);
  background.SetBounds(0, 0, 701, 338);
  background.SetPicture("background.png");

  const QImage shown = Shown(background);
  const QImage sharp = Embedded("background@2x.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(sharp.size(), QSize(1402, 676));
  EXPECT_EQ(shown, sharp);
}

// A plate, enabled and disabled, and a picture stretched to another size: each is its double
// sized artwork over what is behind it.
TEST_F(GuiTest, PlatesAndStretchedPicturesUseTheDoubleSizedArtworkToo) {
  Form form;
  form.SetClientSize(300, 200);
  platform::Picture nothing(form), logo(form);
  platform::Plate plate(form, platform::Plate::Size::Small);
  nothing.SetBounds(0, 0, 300, 200);
  plate.SetBounds(0, 0, 160, 26);
  logo.SetBounds(0, 40, 250, 94);
  logo.SetPicture("logo.png");

  const QImage ground = Shown(nothing);
  const auto over_ground = [&](const char* name, QSize size) {
    QImage expected = ground.copy(QRect(QPoint(0, 0), size * 2));
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size * 2), Embedded(name));
    return expected;
  };
  EXPECT_LT(MeanDifference(Shown(plate), over_ground("plate_small@2x.png", {160, 26})), 0.5);
  EXPECT_GT(MeanDifference(Shown(plate), over_ground("plate_small.png", {160, 26})), 1.0);
  plate.SetEnabled(false);
  EXPECT_LT(MeanDifference(Shown(plate), over_ground("plate_small_disabled@2x.png", {160, 26})),
            0.5);
  EXPECT_LT(MeanDifference(Shown(logo), over_ground("logo@2x.png", {250, 94})), 1.0);
}

}  // namespace
