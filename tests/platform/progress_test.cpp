// The feedback during a copy: the wait cursor, the progress window after half a second, and no
// input taken meanwhile.
#include <QApplication>
#include <QCursor>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <string>

#include "gui_test.h"
#include "platform/controls.h"
#include "platform/progress.h"
#include "platform/qt_backend.h"

namespace {

using std::chrono::milliseconds;

QWidget* WidgetOf(const platform::Control& control) { return control.impl()->widget; }

// The time as the test says it is.
class TestClock {
 public:
  TestClock() {
    // The lambda captures this object's address and reads `now` at each call, so a test moves time
    // on just by adding to `now`.
    platform::SetFeedbackClock([this] { return now; });
  }
  // Takes the lambda out before the object it points to is gone. A copy would clear the clock
  // under the original, hence the deleted copy operations below.
  ~TestClock() { platform::SetFeedbackClock(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  milliseconds now{1000};
};

// Finds the bar by searching the children of each visible top-level window, so a hidden window
// counts as no bar and the result is null.
QProgressBar* ShownBar() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* bar = w->findChild<QProgressBar*>()) return bar;
  }
  return nullptr;
}

TEST_F(GuiTest, ALongCopyShowsItsProgressAndTakesNoInput) {
  // Declared ahead of the feedback, so that the time source outlives it.
  TestClock clock;
  platform::Form form;
  platform::PushButton button(form);
  button.SetBounds(10, 10, 80, 24);
  button.SetCaption("Press");
  int presses = 0;
  button.SetOnClick([&presses](platform::Control*) { ++presses; });
  form.ShowCentred();
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  ASSERT_EQ(presses, 1) << "the button works before the copy";

  {
    // The block's end destroys the feedback, and the checks after it rely on that to have the
    // window, the cursor and the input block gone.
    platform::CopyFeedback feedback("Patch_D2.mpq");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    feedback.Progress(0, 1000);
    clock.now += milliseconds(400);
    feedback.Progress(100, 1000);
    EXPECT_EQ(platform::ProgressWindowText(), "") << "a short copy shows no window";
    EXPECT_EQ(ShownBar(), nullptr);

    // 400 + 200 = 600 ms since the first report, now past the half second that 400 ms had not
    // reached.
    clock.now += milliseconds(200);
    feedback.Progress(300, 1000);
    EXPECT_EQ(platform::ProgressWindowText(), "Copying Patch_D2.mpq");
    ASSERT_NE(ShownBar(), nullptr);
    EXPECT_EQ(ShownBar()->value(), 300);

    // What the player does meanwhile is dropped, not kept for later.
    QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
    QTest::keyClick(WidgetOf(button), Qt::Key_Space);
    clock.now += milliseconds(100);
    feedback.Progress(1000, 1000);
    EXPECT_EQ(ShownBar()->value(), 1000);
  }
  // Gives a click or key press that was merely queued during the copy its chance to arrive, so the
  // count staying at 1 shows that both were dropped.
  App().ProcessEvents();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(platform::ProgressWindowText(), "");
  EXPECT_EQ(ShownBar(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  EXPECT_EQ(presses, 2) << "the button works again after the copy";
  form.Close();
}

}  // namespace
