// The toolkit is told the name of the program's desktop entry, which a Wayland desktop uses to
// find the window's entry and icon.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>

#include <filesystem>
#include <string>

#include "platform/application.h"

namespace {

TEST(DesktopFileName, NamesTheDesktopEntryTheBuildMakes) {
  platform::Application application;
  const std::string name = QGuiApplication::desktopFileName().toStdString();
  ASSERT_FALSE(name.empty());
  const std::filesystem::path entry =
      std::filesystem::path(TANDRIVEL_DIST_FOLDER) / (name + ".desktop");
  EXPECT_TRUE(std::filesystem::is_regular_file(entry)) << entry;
}

}  // namespace
