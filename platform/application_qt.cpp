// The application on Qt 6 Widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QString>
// The pipe that carries the end of the session from its signal to the loop.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_config.h"
#include "platform/application.h"
#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/qt_backend.h"

namespace platform {

namespace {

// Reports a failure that left an event handler of a widget, and goes on.
void Report(const char* text) noexcept {
  try {
    Dialogs().Error(text);
  } catch (...) {  // nothing more can be done about it here
  }
}

// The last line of defence: a failure that got past RunHandler inside Qt's event delivery.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Report(e.what());
    } catch (...) {
      Report("Unknown error");
    }
    return false;
  }
};

// The command line Qt is given: the program's name and the toolkit's options. Qt keeps a
// reference to the count and the array for its lifetime, and takes out what it reads.
struct QtCommandLine {
  std::vector<std::string> texts;
  std::vector<char*> argv;
  int argc = 0;

  void Make() {
    texts = {"tandrivel"};
    texts.insert(texts.end(), ToolkitArguments().begin(), ToolkitArguments().end());
    argv.clear();
    for (std::string& text : texts) argv.push_back(text.data());
    argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
  }
};
QtCommandLine qt_command_line;

std::unique_ptr<QApplication> qt_application;

// The loop Run() runs, and its window. The program's own loop rather than QApplication::exec(),
// so that a termination request can end it alone: QCoreApplication::exit() ends every loop
// running, a message box's own among them, and the box would vanish unanswered.
QEventLoop* main_loop = nullptr;
const Form* main_form_running = nullptr;

// The end of the session: the desktop's session manager asking the program to save its data
// (at log-out), or SIGTERM (at shut-down, or from the desktop's own end). Either closes the
// main window as Exit does, so its close step runs and nothing chosen in the session is lost;
// inside an event handler, once it has returned (RequestClose). The signal handler only writes a
// byte to a pipe; the loop reads it (a box's loop as well) and does the closing.
int session_end_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int /*signal*/) {
  const char byte = 1;
  // Nothing can be done about a full pipe here: a byte in it already wakes the loop.
  [[maybe_unused]] const ssize_t written = write(session_end_pipe[1], &byte, 1);
}

class SessionEndWatch {
 public:
  explicit SessionEndWatch(Form& form) {
    committing_ = QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, qApp,
        [&form](QSessionManager&) { RequestClose(form, CloseRequest::SessionEnd); });
    if (session_end_pipe[0] < 0 && pipe2(session_end_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(session_end_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [&form] {
      char bytes[16];
      while (read(session_end_pipe[0], bytes, sizeof bytes) > 0) {
      }
      RequestClose(form, CloseRequest::SessionEnd);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    watching_signal_ = sigaction(SIGTERM, &action, &before_) == 0;
  }
  ~SessionEndWatch() {
    if (watching_signal_) sigaction(SIGTERM, &before_, nullptr);
    QObject::disconnect(committing_);
  }
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  QMetaObject::Connection committing_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction before_ {};
  bool watching_signal_ = false;
};

}  // namespace

Application::Application() {
  if (CurrentApplication() != nullptr) throw std::logic_error("an Application exists already");
  qt_command_line.Make();
  qt_application =
      std::make_unique<GuardedApplication>(qt_command_line.argc, qt_command_line.argv.data());
  QApplication::setQuitOnLastWindowClosed(true);
  // The desktop entry's name, so that the desktop matches the window with its entry and icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(build::kDesktopId));
  RegisterFontSubstitutes();
  SetCurrentApplication(this);
}

Application::~Application() {
  SetCurrentApplication(nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qt_application.reset();
}

void Application::SetTitle(const std::string& title) { title_ = title; }

int Application::Run(Form& main_form) {
  // Ended before the loop began: by a termination request or by the main window's own close.
  if (terminated_ || main_form.Closed()) return 0;
  main_form.ShowCentred();
  QEventLoop loop;
  main_loop = &loop;
  main_form_running = &main_form;
  const SessionEndWatch session_end(main_form);
  const int code = loop.exec();
  main_loop = nullptr;
  main_form_running = nullptr;
  // After a termination the window goes without its close handler.
  if (main_form.IsShown()) main_form.SetVisible(false);
  return code;
}

void Application::Terminate() {
  terminated_ = true;
  // Queued, so that it acts once events are handled again; the main loop then ends when control
  // returns to it, after any box open meanwhile was answered. Does nothing when the request was
  // withdrawn in between or no loop runs by then.
  QMetaObject::invokeMethod(
      qApp,
      [] {
        if (TerminationRequested() && main_loop != nullptr) main_loop->exit(0);
      },
      Qt::QueuedConnection);
}

void FormClosed(Form& form) {
  if (&form == main_form_running && main_loop != nullptr) main_loop->exit(0);
}

void CancelOpenBoxes() {
  // The boxes, dialogs and menus are the program's own, each shown while its call runs.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      QAbstractButton* cancel = box->button(QMessageBox::No);
      if (cancel == nullptr) cancel = box->button(QMessageBox::Ok);
      if (cancel != nullptr) {
        cancel->click();
      } else {
        box->reject();
      }
    } else if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
      dialog->reject();
    } else if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible()) {
      menu->close();
    }
  }
}

void Application::ProcessEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RunSoon(std::function<void()> task) {
  QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

}  // namespace platform
