// The event loop, the handler guard, the main window's close and the termination request.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_test.h"
#include "platform/application.h"
#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/qt_backend.h"
#include "support/scripted_dialogs.h"

namespace {

using platform::Control;
using platform::Form;

QWidget* WidgetOf(const Control& control) { return control.impl()->widget; }

// The close request of the system (the close box, Alt+F4) as it reaches the window.
void SystemCloseRequest(const Form& form) {
  WidgetOf(form)->winId();  // a window not shown yet gets its system window now
  QWindow* window = WidgetOf(form)->windowHandle();
  ASSERT_NE(window, nullptr);
  QCloseEvent event;
  QCoreApplication::sendEvent(window, &event);
}

// Counts how often a widget was shown.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
  int shows = 0;
};

// A main window that counts its close handler's runs.
class FormTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form.emplace();
    form->SetCaption("Tandrivel v3.0");
    form->SetClientSize(701, 338);
    form->SetFixedDialogFrame();
    form->SetOnClose([this](Control* sender) {
      EXPECT_EQ(sender, &*form);
      ++closes;
    });
    shown.emplace(WidgetOf(*form));
  }
  void TearDown() override {
    shown.reset();
    form.reset();
    GuiTest::TearDown();
  }

  // Runs the loop with `during` called from inside it; a watchdog ends a loop that hangs.
  int RunWith(const std::function<void()>& during, int after_ms = 0) {
    QObject context;
    QTimer::singleShot(after_ms, &context, during);
    QTimer::singleShot(5000, &context, [this] {
      hung = true;
      QCoreApplication::exit(99);
    });
    return App().Run(*form);
  }

  std::optional<Form> form;
  std::optional<ShowCounter> shown;
  int closes = 0;
  bool hung = false;
};

TEST(RunHandler, ShowsAFailureThatLeavesTheHandlerAndGoesOn) {
  const struct {
    const char* name;
    std::function<void()> handler;
    std::vector<std::string> errors;
  } cases[] = {
      {"no failure", [] {}, {}},
      {"standard exception",
       [] { throw std::runtime_error("Cannot copy Patch_D2.mpq"); },
       {"Cannot copy Patch_D2.mpq"}},
      {"logic error",
       [] { throw std::out_of_range("List index out of bounds (3)"); },
       {"List index out of bounds (3)"}},
      {"anything else", [] { throw 42; }, {"Unknown error"}},
  };
  for (const auto& c : cases) {
    platform::ScriptedDialogs dialogs;
    platform::RunHandler(c.handler);
    EXPECT_EQ(dialogs.Errors(), c.errors) << c.name;
  }
}

TEST_F(FormTest, TheFixedWindowHasATitleButNoCaptionButtons) {
  const Qt::WindowFlags flags = WidgetOf(*form)->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint}) {
    EXPECT_FALSE(flags & button) << button;
  }
  EXPECT_EQ(WidgetOf(*form)->minimumSize(), QSize(701, 338));
  EXPECT_EQ(WidgetOf(*form)->maximumSize(), QSize(701, 338));
  EXPECT_EQ(form->Bounds().width, 701);
  EXPECT_EQ(form->Caption(), "Tandrivel v3.0");
}

TEST_F(GuiTest, EveryWayOfClosingRunsTheCloseHandlerOnce) {
  const struct {
    const char* name;
    std::function<void(Form&)> close;
  } ways[] = {
      {"Close()", [](Form& f) { f.Close(); }},
      {"system close request", [](Form& f) { SystemCloseRequest(f); }},
      {"widget close", [](Form& f) { WidgetOf(f)->close(); }},
  };
  for (const auto& first : ways) {
    SCOPED_TRACE(first.name);
    Form form;
    int closes = 0;
    form.SetOnClose([&closes](Control*) { ++closes; });
    form.ShowCentred();
    ASSERT_TRUE(form.IsShown());
    first.close(form);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(form.Closed());
    EXPECT_FALSE(form.IsShown());
    for (const auto& again : ways) again.close(form);
    EXPECT_EQ(closes, 1);
  }
}

TEST_F(FormTest, AWindowNeverShownClosesAsWell) {
  form->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(App().Run(*form), 0) << "a closed main window ends the program at once";
  EXPECT_EQ(shown->shows, 0);
}

TEST_F(FormTest, DestroyingTheWindowWithoutClosingItRunsNoHandler) {
  form->ShowCentred();
  App().ProcessEvents();
  shown.reset();
  form.reset();
  App().ProcessEvents();
  EXPECT_EQ(closes, 0);
}

TEST_F(FormTest, AFailingCloseHandlerIsShownAndTheWindowStaysOpen) {
  platform::ScriptedDialogs dialogs;
  int failures_left = 2;
  form->SetOnClose([&](Control*) {
    ++closes;
    if (failures_left-- > 0) throw std::runtime_error("Cannot write the settings");
  });
  const std::vector<std::string> twice = {"Cannot write the settings", "Cannot write the settings"};
  EXPECT_EQ(RunWith([&] {
              SystemCloseRequest(*form);
              EXPECT_TRUE(form->IsShown()) << "the window went after a failed close";
              form->Close();
              EXPECT_TRUE(form->IsShown());
              EXPECT_FALSE(form->Closed());
              EXPECT_EQ(dialogs.Errors(), twice);
              // The loop goes on, and a close that works ends it.
              QTimer::singleShot(0, [this] { form->Close(); });
            }),
            0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(closes, 3);
  EXPECT_TRUE(form->Closed());
  EXPECT_FALSE(form->IsShown());
  EXPECT_EQ(dialogs.Errors(), twice);
}

TEST_F(FormTest, ACloseAskedForByTheCloseHandlerItselfIsTheOneUnderWay) {
  form->SetOnClose([this](Control*) {
    ++closes;
    form->Close();
  });
  form->ShowCentred();
  form->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(form->Closed());
  EXPECT_FALSE(form->IsShown());
}

TEST_F(FormTest, ClosingTheMainWindowEndsTheLoop) {
  EXPECT_EQ(RunWith([this] { form->Close(); }), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(shown->shows, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->IsShown());
}

// The end of the session (SIGTERM at shut-down) closes the window as Exit does: the close
// handler runs once and the loop ends. Outside the loop the signal is the system's again.
TEST_F(FormTest, TheSessionsEndClosesTheWindowWithItsCloseHandler) {
  EXPECT_EQ(RunWith([] { std::raise(SIGTERM); }), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(form->Closed());
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(FormTest, TerminateBeforeRunReturnsWithoutShowingTheWindow) {
  App().Terminate();
  EXPECT_TRUE(App().Terminated());
  // A close request after the termination runs no handler either.
  SystemCloseRequest(*form);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(App().Run(*form), 0);
  EXPECT_EQ(shown->shows, 0);
  App().ProcessEvents();
  form.reset();
  EXPECT_EQ(closes, 0);

  // The request withdrawn, its queued end of the loop must not end a later loop.
  App().ResetTermination();
  App().Terminate();
  App().ResetTermination();
  form.emplace();
  form->SetOnClose([this](Control*) { ++closes; });
  EXPECT_EQ(RunWith([this] { form->Close(); }, 50), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(closes, 1) << "the loop ran until the window closed";
}

TEST_F(FormTest, TerminateInsideTheLoopEndsItWithoutTheCloseHandler) {
  EXPECT_EQ(RunWith([this] {
              App().Terminate();
              EXPECT_TRUE(form->IsShown()) << "the window goes once control returns to the loop";
            }),
            0);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(App().Terminated());
  EXPECT_EQ(shown->shows, 1);
  EXPECT_FALSE(form->IsShown());
  EXPECT_FALSE(form->Closed());
  form.reset();
  EXPECT_EQ(closes, 0);
}

// Answers the message boxes as a player would, each one once it is up, however long that takes,
// and notes their texts. It looks from inside the box's own loop, after the events queued before
// the box came up have been handled: a box that closes by itself is never seen.
class Player : public QObject {
 public:
  Player() { Look(); }
  std::vector<std::string> answered;

 private:
  void Look() {
    QTimer::singleShot(0, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible() && !box->property("answered").toBool()) {
        box->setProperty("answered", true);
        answered.push_back(box->text().toStdString());
        box->button(QMessageBox::Ok)->click();
      }
      Look();
    });
  }
};

TEST_F(FormTest, EveryMessageAfterATerminationRequestWaitsForThePlayer) {
  platform::DialogService& boxes = platform::ToolkitDialogs();
  const auto two_missing_mods = [&boxes] {
    boxes.Message("File of Alpha mod was not found.");
    App().Terminate();
    boxes.Message("File of Beta mod was not found.");
    App().Terminate();
  };
  const std::vector<std::string> both = {"File of Alpha mod was not found.",
                                         "File of Beta mod was not found."};
  {
    SCOPED_TRACE("during start-up, before the loop runs");
    Player player;
    two_missing_mods();
    EXPECT_EQ(player.answered, both);
    EXPECT_EQ(App().Run(*form), 0);
    EXPECT_EQ(shown->shows, 0);
  }
  App().ResetTermination();
  {
    SCOPED_TRACE("inside the loop");
    Player player;
    EXPECT_EQ(RunWith(two_missing_mods), 0);
    EXPECT_FALSE(hung);
    EXPECT_EQ(player.answered, both);
    EXPECT_FALSE(form->IsShown()) << "the window goes once control is back in the loop";
  }
  EXPECT_EQ(closes, 0);
}

}  // namespace
