// The main window's frames at the screen's scale (QT_SCALE_FACTOR, one run of this test per
// scale): every edge of every panel and bevel is drawn whole, in its colour, along its length.
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "gui_test.h"  // Qt's texts in messages
#include "platform/qt_backend.h"
#include "window/window_fixture.h"

namespace {

QWidget* WidgetOf(const platform::Control& control) { return control.impl()->widget; }

// An edge one pixel wide, at window pixel `at` across, from `from` to `to` along (both in).
struct Edge {
  std::string what;
  bool vertical;
  int at, from, to;
  QRgb color;
};

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
         std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// The device pixels of window pixel `at` at the scale `scale`: from its start to the next one's,
// each rounded to the nearest device pixel, as the edges of widgets are.
std::vector<int> DevicePixels(int at, double scale) {
  std::vector<int> pixels;
  for (long d = std::lround(at * scale); d < std::lround((at + 1) * scale); ++d) {
    pixels.push_back(static_cast<int>(d));
  }
  return pixels;
}

// Where `edge` is not drawn in its colour: the window pixels along it with a device pixel where
// none across the edge has the colour.
std::vector<int> Gaps(const QImage& image, double scale, const Edge& edge) {
  std::vector<int> gaps;
  for (int along = edge.from; along <= edge.to; ++along) {
    for (int d_along : DevicePixels(along, scale)) {
      bool drawn = false;
      for (int d_across : DevicePixels(edge.at, scale)) {
        const QRgb pixel =
            edge.vertical ? image.pixel(d_across, d_along) : image.pixel(d_along, d_across);
        drawn = drawn || Near(pixel, edge.color);
      }
      if (!drawn) {
        gaps.push_back(along);
        break;
      }
    }
  }
  return gaps;
}

TEST_F(WindowTest, EveryFrameIsWholeAtTheScreensScale) {
  Preset("Some mod", MakeMod("mods/some.mpq", "mod"));
  Tfrm_main& win = Start();
  const double scale = WidgetOf(win)->devicePixelRatioF();
  SCOPED_TRACE("scale " + std::to_string(scale));
  const QImage image = WidgetOf(win)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.width(), static_cast<int>(std::lround(701 * scale)));

  const QPalette& look = WidgetOf(win)->palette();
  const QRgb dark = look.color(QPalette::Dark).rgb();
  const QRgb light = look.color(QPalette::Light).rgb();
  std::vector<Edge> edges;
  // A lowered panel: its shadow along the top and left, its light along the bottom and right.
  for (const auto& [panel, name] : {std::pair{&win.Panel, "Panel"},
                                    {&win.Panel_run, "Panel_run"},
                                    {&win.Panel_back, "Panel_back"}}) {
    const platform::Rect r = panel->Bounds();
    const int right = r.left + r.width - 1, bottom = r.top + r.height - 1;
    edges.push_back({std::string(name) + " top", false, r.top, r.left, right - 1, dark});
    edges.push_back({std::string(name) + " left", true, r.left, r.top, bottom - 1, dark});
    edges.push_back({std::string(name) + " bottom", false, bottom, r.left + 1, right, light});
    edges.push_back({std::string(name) + " right", true, right, r.top + 1, bottom, light});
  }
  // The lowered frame around the mod fields: a dark rectangle with a light one a pixel inside
  // and below it.
  const platform::Rect frame = win.Bevel1.Bounds();
  const int frame_right = frame.left + frame.width - 1, frame_bottom = frame.top + frame.height - 1;
  edges.push_back({"Bevel1 top", false, frame.top, frame.left, frame_right - 1, dark});
  edges.push_back({"Bevel1 left", true, frame.left, frame.top, frame_bottom - 1, dark});
  edges.push_back({"Bevel1 bottom", false, frame_bottom, frame.left + 1, frame_right, light});
  edges.push_back({"Bevel1 right", true, frame_right, frame.top + 1, frame_bottom, light});
  // The raised lines in the mod panel, a pixel high, show the shadow of their bottom line.
  const platform::Rect panel = win.Panel.Bounds();
  for (const auto& [line, name] : {std::pair{&win.Bevel2, "Bevel2"}, {&win.Bevel3, "Bevel3"}}) {
    const platform::Rect r = line->Bounds();
    const int left = panel.left + r.left, y = panel.top + r.top + r.height - 1;
    edges.push_back({name, false, y, left, left + r.width - 1, dark});
  }

  for (const Edge& edge : edges) {
    const std::vector<int> gaps = Gaps(image, scale, edge);
    std::string where;
    for (int at : gaps) where += " " + std::to_string(at);
    EXPECT_TRUE(gaps.empty()) << edge.what << " is not drawn at" << where;
  }
}

}  // namespace
