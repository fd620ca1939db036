// The main window on Qt as a desktop shows it: its own look on a dark desktop, and its
// accessibility tree as a screen reader reads it.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gui_test.h"  // Qt's texts in messages
#include "platform/qt_backend.h"
#include "window/window_fixture.h"

namespace {

QWidget* WidgetOf(const platform::Control& control) { return control.impl()->widget; }

// A dark desktop: a dark palette, and a style whose own standard palette is dark too and whose
// frames and buttons are larger than the window was laid out for.
QPalette DarkPalette() {
  QPalette dark(QColor(53, 53, 53));
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, QColor(45, 45, 45));
    dark.setColor(group, QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
    dark.setColor(group, QPalette::Text, QColor(238, 238, 236));
    dark.setColor(group, QPalette::Button, QColor(60, 60, 60));
    dark.setColor(group, QPalette::ButtonText, QColor(238, 238, 236));
    dark.setColor(group, QPalette::Light, QColor(70, 70, 70));
    dark.setColor(group, QPalette::Dark, QColor(20, 20, 20));
  }
  return dark;
}

class DarkStyle : public QProxyStyle {
 public:
  DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  QPalette standardPalette() const override { return DarkPalette(); }
  void polish(QPalette& palette) override { palette = DarkPalette(); }
  using QProxyStyle::polish;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_DefaultFrameWidth || metric == PM_ButtonMargin) return 6;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// The relative luminance of a colour and the contrast ratio of two, as WCAG defines them.
double Luminance(QRgb rgb) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage Rendered(const platform::Control& control) {
  return WidgetOf(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A world with a mod, a character and a backup, each selected, so that every plate is enabled.
class MainWindowQt : public WindowTest {
 protected:
  Tfrm_main& StartWithEverythingEnabled() {
    Preset("Some mod", MakeMod("mods/some.mpq", "mod"));
    Preset("Exe path", exe);
    WriteFile(saves + "Hero.d2s", "hero");
    std::filesystem::create_directories(backup_saves);
    WriteFile(backup_saves + "Hero.d2s", "hero");
    Tfrm_main& win = Start();
    win.lb_mod.ClickItem(0);
    win.lb_whereare.ClickItem(0);
    win.lb_back.ClickItem(0);
    return win;
  }

  static std::vector<std::pair<platform::Plate*, platform::PlateLabel*>> Plates(Tfrm_main& w) {
    return {{&w.bt_exit, &w.l_exit},         {&w.bt_addtolist, &w.l_addtolist},
            {&w.bt_activate, &w.l_activate}, {&w.bt_remph, &w.l_remph},
            {&w.bt_remove, &w.l_remove},     {&w.bt_rungame, &w.l_rungame},
            {&w.bt_restore, &w.l_restore},   {&w.bt_backup, &w.l_backup}};
  }
};

// Every plate caption keeps at least 4.5:1 against its plate, measured from the pixels of the
// window drawn on a dark desktop: the caption's strongest pixel against the plate drawn without
// it.
TEST_F(MainWindowQt, CaptionsKeepTheirContrastOnADarkDesktop) {
  QApplication::setStyle(new DarkStyle);
  QApplication::setPalette(DarkPalette());
  Tfrm_main& win = StartWithEverythingEnabled();
  for (const auto& [plate, caption] : Plates(win)) {
    SCOPED_TRACE(caption->Caption());
    ASSERT_TRUE(plate->Enabled() && caption->Enabled());
    const QImage with = Rendered(*plate->Parent());
    WidgetOf(*caption)->hide();
    const QImage without = Rendered(*plate->Parent());
    WidgetOf(*caption)->show();
    const platform::Rect box = caption->Bounds();
    double best = 1;
    int text_pixels = 0;
    for (int y = box.top; y < box.top + box.height; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) {
        if (with.pixel(x, y) == without.pixel(x, y)) continue;
        ++text_pixels;
        best = std::max(best, Contrast(with.pixel(x, y), without.pixel(x, y)));
      }
    }
    EXPECT_GT(text_pixels, 20) << "the caption draws next to nothing";
    EXPECT_GE(best, 4.5);
  }
}

// The window, its frames and its buttons look the same on a dark desktop as on a light one.
TEST_F(MainWindowQt, TheWindowLooksTheSameWhateverTheDesktopsPaletteAndStyle) {
  const QImage light = Rendered(StartWithEverythingEnabled());
  QApplication::setStyle(new DarkStyle);
  QApplication::setPalette(DarkPalette());
  const QImage dark = Rendered(StartWithEverythingEnabled());
  ASSERT_EQ(light.size(), dark.size());
  int differing = 0;
  for (int y = 0; y < light.height(); ++y) {
    for (int x = 0; x < light.width(); ++x) differing += light.pixel(x, y) != dark.pixel(x, y);
  }
  EXPECT_EQ(differing, 0) << "pixels that the desktop changed";
}

// The accessible tree, depth first, from `node`.
void Collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) {
    if (QAccessibleInterface* child = node->child(i)) Collect(child, out);
  }
}

// A screen reader sees a frame whose every control has a role and a name of its own, and reads
// each caption once.
TEST_F(MainWindowQt, ScreenReadersTellEveryControlApartAndReadEachCaptionOnce) {
  Tfrm_main& win = StartWithEverythingEnabled();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(win));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Tandrivel v3.0");

  struct Expected {
    platform::Control* control;
    QAccessible::Role role;
    const char* name;
  };
  std::vector<Expected> expected = {
      {&win.le_modpath, QAccessible::EditableText, "Mod Path"},
      {&win.bt_browse, QAccessible::Button, "Browse for the mod file"},
      {&win.le_modname, QAccessible::EditableText, "Mod Title"},
      {&win.le_active, QAccessible::EditableText, "Active mod"},
      {&win.lb_mod, QAccessible::List, "Mods"},
      {&win.le_exepath, QAccessible::EditableText, "Exe-file Path"},
      {&win.bt_exebrowse, QAccessible::Button, "Browse for the game executable"},
      {&win.lb_back, QAccessible::List, "Backed-up characters"},
      {&win.lb_whereare, QAccessible::List, "Characters of the game"},
      {&win.cb_asave, QAccessible::CheckBox, "Auto backup on Mod Activate"},
      {&win.btlogo, QAccessible::Link, "Tandrivel's documentation"},
  };
  for (const auto& [plate, caption] : Plates(win)) {
    expected.push_back({plate, QAccessible::Button, nullptr});
  }

  std::vector<QAccessibleInterface*> tree;
  Collect(window, tree);
  std::map<QString, int> names;
  std::map<QString, int> read;  // every text a node gives as its name or value
  for (QAccessibleInterface* node : tree) {
    if (node == window) continue;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value}) {
      const QString text = node->text(kind);
      if (!text.isEmpty()) ++read[text];
    }
  }
  for (const Expected& e : expected) {
    QWidget* widget = WidgetOf(*e.control);
    const auto found = std::find_if(tree.begin(), tree.end(), [&](QAccessibleInterface* node) {
      return node->object() == widget;
    });
    const QString name = e.name != nullptr ? QString::fromUtf8(e.name)
                                           : QString::fromStdString(e.control->AccessibleName());
    SCOPED_TRACE(name.toStdString());
    ASSERT_NE(found, tree.end()) << "not in the tree";
    EXPECT_EQ((*found)->role(), e.role);
    EXPECT_EQ((*found)->text(QAccessible::Name), name);
    EXPECT_FALSE(name.isEmpty() || name == "...");
    EXPECT_EQ(++names[name], 1) << "two controls have this name";
  }
  for (const auto& [plate, caption] : Plates(win)) {
    EXPECT_EQ(read[QString::fromStdString(caption->Caption())], 1) << caption->Caption();
  }
  for (const char* caption :
       {"Mod Path", "Mod Title", "Active mod", "Exe-file Path", "Auto backup on Mod Activate"}) {
    EXPECT_EQ(read[QString::fromUtf8(caption)], 1) << caption;
  }
}

// The logo is a link: the keyboard reaches it by Tab after the plates, and Enter follows it, as
// a screen reader's press does.
TEST_F(MainWindowQt, TheLogoIsALinkThatTabReachesAndEnterFollows) {
  Tfrm_main& win = Start();
  QWidget* logo = WidgetOf(win.btlogo);
  EXPECT_TRUE(logo->focusPolicy() & Qt::TabFocus);
  QWidget* next = WidgetOf(win.bt_backup)->nextInFocusChain();
  while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  EXPECT_EQ(next, logo) << next->metaObject()->className();

  QTest::keyClick(logo, Qt::Key_Return);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].target, window::DocumentationPath(storage::ProgramFolder()));
  EXPECT_EQ(shell.calls[0].show, 4);
  QTest::keyClick(logo, Qt::Key_Space);  // a link is not pressed like a button
  EXPECT_EQ(shell.calls.size(), 1u);

  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(logo);
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->actionInterface(), nullptr);
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(shell.calls.size(), 2u);
}

}  // namespace
