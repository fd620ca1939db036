// Build tool: renders one SVG picture of the artwork at the given size, to a picture ready to
// draw (OUTPUT.bgra, the layout in assets/assets.h: nothing to decode at run time) or to a PNG
// (OUTPUT.png, four times smaller).
//
//   render_artwork INPUT.svg OUTPUT.bgra|OUTPUT.png WIDTH HEIGHT [OPACITY]
//
// The picture is stretched to WIDTH x HEIGHT (its natural size, as the program shows it) on a
// transparent ground. With an OPACITY below 1 every shape of it is drawn that much see-through,
// as the program shows a disabled picture. Exits non-zero, saying why, when the SVG cannot be
// read or the picture cannot be written.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSaveFile>
#include <QString>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int Fail(const std::string& problem) {
  std::fprintf(stderr, "render_artwork: %s\n", problem.c_str());
  return 1;
}

// A side of the image: a whole number from 1 to 4096, or 0 when the text is none.
int ParseSide(const char* text) {
  const QString value = QString::fromLocal8Bit(text);
  bool ok = false;
  const int side = value.toInt(&ok);
  return ok && side >= 1 && side <= 4096 ? side : 0;
}

// Qt's messages go to the build's output, all but its remark that the session has no runtime
// folder, which the tool does not use.
void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QStringLiteral("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Whether no pixel lets anything behind it show through.
bool Opaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 255) return false;
    }
  }
  return true;
}

// Premultiplied pixels are 0xAARRGGBB numbers: in little-endian order blue, green, red, alpha.
void AppendLittleEndian(QByteArray& data, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8)
    data.append(static_cast<char>((word >> shift) & 0xFFu));
}

// Written whole or not at all, so that a failed run leaves no half picture for the build.
bool WriteWhole(const std::string& path, const QByteArray& data) {
  QSaveFile file(QString::fromLocal8Bit(path.c_str()));
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s INPUT.svg OUTPUT.bgra|OUTPUT.png WIDTH HEIGHT [OPACITY]\n",
                 argv[0]);
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  const int width = ParseSide(argv[3]);
  const int height = ParseSide(argv[4]);
  if (width == 0 || height == 0) {
    return Fail(std::string("not a size: ") + argv[3] + " x " + argv[4]);
  }
  double opacity = 1;
  if (argc == 6) {
    bool ok = false;
    opacity = QString::fromLocal8Bit(argv[5]).toDouble(&ok);
    if (!ok || opacity <= 0 || opacity > 1) return Fail(std::string("not an opacity: ") + argv[5]);
  }

  // No screen is needed, whatever the build's environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(PassOn);
  int app_argc = 1;
  QGuiApplication application(app_argc, argv);

  QSvgRenderer svg(QString::fromLocal8Bit(input.c_str()));
  if (!svg.isValid()) return Fail("cannot read the SVG picture " + input);
  svg.setAspectRatioMode(Qt::IgnoreAspectRatio);

  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    svg.render(&painter, QRectF(0, 0, width, height));
  }

  // A picture that covers its whole area is marked so: the program draws it as a plain copy. As
  // a PNG it is stored without transparency, which makes a smaller file.
  const bool opaque = Opaque(image);
  QByteArray data;
  if (QString::fromLocal8Bit(output.c_str()).endsWith(QStringLiteral(".png"))) {
    if (opaque) image.convertTo(QImage::Format_RGB32);
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
      return Fail("cannot make the PNG for " + output);
    }
    return WriteWhole(output, data) ? 0 : Fail("cannot write " + output);
  }
  data = "TPIX";
  for (const std::uint32_t word :
       {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), opaque ? 1u : 0u}) {
    AppendLittleEndian(data, word);
  }
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) AppendLittleEndian(data, row[x]);
  }

  return WriteWhole(output, data) ? 0 : Fail("cannot write " + output);
}
