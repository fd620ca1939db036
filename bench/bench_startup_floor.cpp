// Start-up driver for the fair floor: the work every start of the program has to do, done the
// plainest way, then a toolkit window of the program's size showing one line of text and one
// picture of the window's size, shown centred. The work: the settings file read whole where it
// is, or else written safely (a new file, flushed, renamed into place, its folder flushed), and
// the two backup folders made. The picture is made in memory: the least that a window with text
// and a picture can do. Takes the program folder to use (ending with "/"); the settings go below
// XDG_CONFIG_HOME.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/shown.h"
#include "bench/support.h"

namespace {

// As large as the settings a first start writes.
constexpr std::size_t kSettingsBytes = 206;

void OpenSettingsAndFolders(const std::string& program_folder) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config == nullptr) bench::Fail("XDG_CONFIG_HOME is not set");
  const std::string folder = std::string(config) + "/Kelvasto";
  const std::string settings = folder + "/Floor.reg";
  std::ifstream in(settings, std::ios::binary);
  if (in) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.size() != kSettingsBytes) bench::Fail("the settings are not as written");
  } else {
    std::filesystem::create_directories(folder);
    bench::LetGo(bench::SafeReplaceWith(settings, kSettingsBytes));
  }
  std::filesystem::create_directories(program_folder + "backup/save");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER/\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  OpenSettingsAndFolders(argv[1]);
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
