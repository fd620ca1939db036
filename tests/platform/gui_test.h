#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/application.h"

// Qt's texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (const QString& text : list) *os << '"' << text.toStdString() << "\" ";
  *os << '}';
}

// The one Application of a test executable (see gui_environment.cpp).
inline platform::Application& App() { return platform::Application::Instance(); }

// Every test leaves no window behind: none shown, and no top-level widget it made still there.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App().ProcessEvents();
    before_ = QApplication::topLevelWidgets();
  }

  void TearDown() override {
    App().ProcessEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      EXPECT_FALSE(w->isVisible()) << "a window is still open: " << w->windowTitle().toStdString()
                                   << " (" << w->metaObject()->className() << ")";
      EXPECT_TRUE(before_.contains(w))
          << "a top-level widget is left: " << w->metaObject()->className();
    }
    App().ResetTermination();
  }

 private:
  QWidgetList before_;
};
