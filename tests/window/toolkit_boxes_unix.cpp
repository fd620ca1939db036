// The toolkit's boxes on Qt: QMessageBox and QFileDialog, found as the modal widget up.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <utility>

#include "platform/qt_backend.h"
#include "window/toolkit_boxes.h"

namespace {

// A No button is what tells a question from a message; a widget that is no QMessageBox is put down
// as a file dialog.
std::string Described(QWidget* widget) {
  if (auto* box = qobject_cast<QMessageBox*>(widget)) {
    const bool question = box->button(QMessageBox::No) != nullptr;
    return std::string(question ? "question: " : "message: ") + box->text().toStdString();
  }
  return "file dialog: " + widget->windowTitle().toStdString();
}

// Clicks the button instead of closing the box, so the code that showed it gets the result of a
// player's click.
void Answer(QWidget* widget, const std::string& fallback_file) {
  if (auto* box = qobject_cast<QMessageBox*>(widget)) {
    QAbstractButton* no = box->button(QMessageBox::No);
    (no != nullptr ? no : box->button(QMessageBox::Ok))->click();
  } else if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
    if (fallback_file.empty()) {
      dialog->reject();
    } else {
      dialog->selectFile(platform::ToQt(fallback_file));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own is protected
    }
  }
}

}  // namespace

// Looks from every round of whichever loop runs, a box's own among them.
struct BoxWatch::Toolkit : QObject {
  Toolkit(BoxWatch& watch, const platform::Form& form, std::string which, std::function<void()> act,
          std::string fallback_file)
      : watch_(watch),
        form_(form),
        which_(std::move(which)),
        act_(std::move(act)),
        fallback_(std::move(fallback_file)) {
    Look();
  }

  // Each round books the next with a zero timer, so the looking goes on inside a box's nested loop
  // too. The timer has this object as its context, so a pending round is dropped when the object
  // is destroyed.
  void Look() {
    QTimer::singleShot(0, this, [this] {
      QWidget* up = QApplication::activeModalWidget();
      if (up != nullptr && up->isVisible()) Saw(up);
      Look();
    });
  }

  // Runs in every round while a box is up, so the "seen" property lets each widget be described
  // once. With `which` as "Save" and the boxes "message: Hello" and then "question: Save?", the
  // first is answered, while the second gets act_ and stays up for later rounds to judge.
  void Saw(QWidget* up) {
    const std::string described = Described(up);
    if (!up->property("seen").toBool()) {
      up->setProperty("seen", true);
      watch_.seen.push_back(described);
      if (watch_.acted) {
        watch_.outlived.push_back(described + " (shown after the close was asked for)");
        Answer(up, fallback_);
      } else if (described.find(which_) != std::string::npos) {
        watch_.acted = true;
        acted_on_ = up;
        act_();
      } else {
        Answer(up, {});
      }
    } else if (up == acted_on_ && form_.Closed()) {
      watch_.outlived.push_back(described + " (still up after the window closed)");
      // Forgotten before it is answered, so that later rounds cannot note the same box twice.
      acted_on_ = nullptr;
      Answer(up, fallback_);
    }
  }

  BoxWatch& watch_;
  const platform::Form& form_;
  std::string which_;
  std::function<void()> act_;
  std::string fallback_;
  // Turns null when the widget is deleted, so a new box at the same address is not taken for the
  // old one.
  QPointer<QWidget> acted_on_;
};

BoxWatch::BoxWatch(const platform::Form& form, std::string which, std::function<void()> act,
                   std::string fallback_file)
    : toolkit_(std::make_unique<Toolkit>(*this, form, std::move(which), std::move(act),
                                         std::move(fallback_file))) {}

BoxWatch::~BoxWatch() = default;

void SoonInTheLoop(std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); }

std::vector<SystemClose> SystemCloses() {
  // raise() returns only after the signal's handler has run, in this same thread.
  return {{"SIGTERM", [](platform::Form&) { std::raise(SIGTERM); }}};
}
