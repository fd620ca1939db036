// Build tool: renders one SVG picture of the artwork at the given size, to a picture ready to
// draw (OUTPUT.bgra, the layout in assets/assets.h: nothing to decode at run time), to the same
// pixels in runs for the Windows program (OUTPUT.tdi), to a Windows icon (OUTPUT.ico) or to a PNG
// (OUTPUT.png, four times smaller).
//
//   render_artwork INPUT.svg OUTPUT.bgra|OUTPUT.tdi|OUTPUT.ico|OUTPUT.png WIDTH HEIGHT [OPACITY]
//
// An OUTPUT ending in ".tdi": the letters "TDI1", the width and the height as 32-bit
// little-endian numbers, then the pixels as premultiplied blue, green, red and alpha bytes, top
// row first, in runs. An OUTPUT ending in ".ico" holds the picture at 16, 32 and 48 pixels and at
// WIDTH x HEIGHT.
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
#include <cstring>
#include <string>
#include <vector>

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

// The image as its ".tdi" bytes: the header, then the premultiplied BGRA pixels, top row
// first, in runs: a byte c below 128 is followed by c + 1 pixels as they are, a byte c from 128
// on by one pixel that stands c - 127 times.
QByteArray InRuns(const QImage& premultiplied) {
  QByteArray bytes("TDI1");
  for (const int side : {premultiplied.width(), premultiplied.height()}) {
    const auto value = static_cast<quint32>(side);
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.append(static_cast<char>((value >> shift) & 0xff));
    }
  }
  std::vector<QRgb> pixels;
  pixels.reserve(static_cast<std::size_t>(premultiplied.width()) *
                 static_cast<std::size_t>(premultiplied.height()));
  for (int y = 0; y < premultiplied.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
    pixels.insert(pixels.end(), row, row + premultiplied.width());
  }
  const auto append_pixel = [&bytes](QRgb pixel) {
    for (const int part : {qBlue(pixel), qGreen(pixel), qRed(pixel), qAlpha(pixel)}) {
      bytes.append(static_cast<char>(part));
    }
  };
  std::size_t i = 0;
  while (i < pixels.size()) {
    std::size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    if (run >= 2) {
      bytes.append(static_cast<char>(127 + run));
      append_pixel(pixels[i]);
      i += run;
      continue;
    }
    // Pixels as they are, up to the next run of two or more.
    std::size_t literal = 1;
    while (i + literal < pixels.size() && literal < 128 &&
           !(i + literal + 1 < pixels.size() && pixels[i + literal] == pixels[i + literal + 1])) {
      ++literal;
    }
    bytes.append(static_cast<char>(literal - 1));
    for (std::size_t k = 0; k < literal; ++k) append_pixel(pixels[i + k]);
    i += literal;
  }
  return bytes;
}

// Appends `value` as `size` little-endian bytes.
void AppendBytes(QByteArray& bytes, quint32 value, int size) {
  for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The images as a Windows icon: a directory, then each image as a 32-bit bitmap with its
// see-through mask (all clear: the alpha says what shows), bottom row first.
QByteArray Icon(const std::vector<QImage>& images) {
  QByteArray bytes;
  AppendBytes(bytes, 0, 2);
  AppendBytes(bytes, 1, 2);  // an icon
  AppendBytes(bytes, static_cast<quint32>(images.size()), 2);
  std::vector<QByteArray> bodies;
  for (const QImage& premultiplied : images) {
    const QImage image = premultiplied.convertToFormat(QImage::Format_ARGB32);
    const auto w = static_cast<quint32>(image.width());
    const auto h = static_cast<quint32>(image.height());
    const quint32 mask_row = ((w + 31) / 32) * 4;
    QByteArray body;
    AppendBytes(body, 40, 4);  // BITMAPINFOHEADER
    AppendBytes(body, w, 4);
    AppendBytes(body, 2 * h, 4);  // the colours and the mask
    AppendBytes(body, 1, 2);
    AppendBytes(body, 32, 2);
    for (int i = 0; i < 6; ++i) AppendBytes(body, 0, 4);
    for (int y = image.height() - 1; y >= 0; --y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        for (const int part : {qBlue(row[x]), qGreen(row[x]), qRed(row[x]), qAlpha(row[x])}) {
          body.append(static_cast<char>(part));
        }
      }
    }
    body.append(QByteArray(static_cast<qsizetype>(mask_row * h), '\0'));
    bodies.push_back(body);
  }
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int w = images[i].width(), h = images[i].height();
    bytes.append(static_cast<char>(w >= 256 ? 0 : w));  // 0 stands for 256
    bytes.append(static_cast<char>(h >= 256 ? 0 : h));
    AppendBytes(bytes, 0, 2);  // no palette
    AppendBytes(bytes, 1, 2);
    AppendBytes(bytes, 32, 2);
    AppendBytes(bytes, static_cast<quint32>(bodies[i].size()), 4);
    AppendBytes(bytes, offset, 4);
    offset += static_cast<quint32>(bodies[i].size());
  }
  for (const QByteArray& body : bodies) bytes.append(body);
  return bytes;
}

bool EndsWith(const std::string& text, const char* end) {
  const std::size_t size = std::strlen(end);
  return text.size() >= size && text.compare(text.size() - size, size, end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s INPUT.svg OUTPUT.bgra|.tdi|.ico|.png WIDTH HEIGHT [OPACITY]\n",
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

  const auto render = [&svg, opacity](int w, int h) {
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    svg.render(&painter, QRectF(0, 0, w, h));
    return picture;
  };
  QImage image = render(width, height);
  if (EndsWith(output, ".tdi")) {
    return WriteWhole(output, InRuns(image)) ? 0 : Fail("cannot write " + output);
  }
  if (EndsWith(output, ".ico")) {
    const QByteArray icon = Icon({render(16, 16), render(32, 32), render(48, 48), image});
    return WriteWhole(output, icon) ? 0 : Fail("cannot write " + output);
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
