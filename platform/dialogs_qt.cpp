// The dialogs on Qt 6 Widgets: message boxes and Qt's own file dialog.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/qt_backend.h"

namespace platform {

namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The patterns of "*.a;*.b" (or "*.a *.b"), without empty ones.
std::vector<std::string_view> Patterns(std::string_view text) {
  std::vector<std::string_view> patterns;
  for (std::string_view p : Split(text, "; ,")) {
    p = TrimSpaces(p);
    if (!p.empty()) patterns.push_back(p);
  }
  return patterns;
}

std::string Caption() {
  const Application* app = CurrentApplication();
  return app != nullptr ? app->Title() : std::string();
}

// Line breaks as written in the program's texts ("\r\n") as Qt's.
QString MessageText(const std::string& text) {
  QString result = ToQt(text);
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

int ShowBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, ToQt(caption), MessageText(text), buttons, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  return box.exec();
}

class QtDialogs : public DialogService {
 public:
  void Message(const std::string& text) override {
    ShowBox(QMessageBox::NoIcon, Caption(), text, QMessageBox::Ok, QMessageBox::Ok);
  }

  bool AskYesNo(const std::string& text, const std::string& caption) override {
    // No is the default: the questions asked are about deleting files, and Enter must keep them.
    return ShowBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
  }

  std::optional<std::string> OpenFile(const FileDialogRequest& request) override {
    QFileDialog dialog(QApplication::activeWindow());
    ConfigureFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return FromQt(files.first());
  }

  void Error(const std::string& text) override {
    ShowBox(QMessageBox::Critical, Caption(), text, QMessageBox::Ok, QMessageBox::Ok);
  }
};

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  const std::vector<std::string_view> parts = Split(filter, "|");
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string_view description = TrimSpaces(parts[i]);
    const std::vector<std::string_view> patterns = Patterns(parts[i + 1]);
    if (patterns.empty()) continue;
    // Qt reads the patterns from the last parentheses of a filter, and the dialog shows what is
    // before them (HideNameFilterDetails): the description exactly as the program words it.
    QStringList qt_patterns;
    for (std::string_view p : patterns) {
      qt_patterns << (p == "*.*" ? QStringLiteral("*") : ToQt(std::string(p)));
    }
    const QString joined = qt_patterns.join(QLatin1Char(' '));
    const QString name = description.empty() ? joined : ToQt(std::string(description));
    filters << name + QStringLiteral(" (") + joined + QLatin1Char(')');
  }
  return filters;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setWindowTitle(ToQt(request.title));
  dialog.setSizeGripEnabled(true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // No places bar.
  dialog.setSidebarUrls({});
  if (auto* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"))) sidebar->hide();

  // The folder to start in: the one named, or the folder of the file named.
  if (!request.initial_dir.empty()) {
    const QFileInfo initial(ToQt(request.initial_dir));
    if (initial.isDir()) {
      dialog.setDirectory(initial.absoluteFilePath());
    } else if (initial.isFile()) {
      dialog.setDirectory(initial.absolutePath());
      dialog.selectFile(initial.fileName());
    }
  }
  // The name chosen last; a whole path also takes the dialog to its folder.
  if (!request.file_name.empty()) dialog.selectFile(ToQt(request.file_name));
}

DialogService& ToolkitDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

}  // namespace platform
