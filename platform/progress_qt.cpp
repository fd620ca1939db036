// The copy feedback on Qt 6 Widgets: the wait cursor, a filter that drops the user's input for
// the length of the copy, and the progress window.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/progress.h"
#include "platform/qt_backend.h"

namespace platform {

namespace {

// Drops what the user does while a copy runs: the handler that started it has not returned, and
// no other may run before it has.
class InputRefusal : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }
};

class ProgressWindow : public QWidget {
 public:
  explicit ProgressWindow(const std::string& file_name)
      : QWidget(QApplication::activeWindow(),
                Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    const Application* app = CurrentApplication();
    setWindowTitle(ToQt(app != nullptr ? app->Title() : std::string()));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
    label_ = new QLabel(QStringLiteral("Copying ") + ToQt(file_name), this);
    label_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    setFixedSize(340, 80);
    if (QWidget* owner = parentWidget()) {
      move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    }
  }

  void SetPart(double part) { bar_->setValue(static_cast<int>(part * 1000.0 + 0.5)); }
  QString Text() const { return label_->text(); }

 private:
  QLabel* label_;
  QProgressBar* bar_;
};

int feedback_depth = 0;
InputRefusal refusal;
QPointer<ProgressWindow> window;

// Lets the toolkit paint what changed; the input it finds is dropped by the refusal.
void Repaint() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace

void BeginCopyFeedback() {
  if (feedback_depth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndCopyFeedback() {
  if (--feedback_depth == 0) QApplication::restoreOverrideCursor();
}

void ShowProgressWindow(const std::string& file_name) {
  // While the window is up the event loop runs again, for painting only.
  if (window == nullptr) qApp->installEventFilter(&refusal);
  delete window.data();
  window = new ProgressWindow(file_name);
  window->show();
  Repaint();
}

void UpdateProgressWindow(double part) {
  if (window == nullptr) return;
  window->SetPart(part);
  Repaint();
}

void HideProgressWindow() {
  if (window == nullptr) return;
  // Input made during the copy and still queued is dropped too, before the refusal ends.
  Repaint();
  window->hide();
  delete window.data();
  qApp->removeEventFilter(&refusal);
}

std::string ProgressWindowText() {
  return window != nullptr && window->isVisible() ? FromQt(window->Text()) : std::string();
}

}  // namespace platform
