// The dialogs on Qt 6 Widgets: message boxes and Qt's own file dialog.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/qt_backend.h"

namespace platform {

namespace {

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
    ShowBox(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
  }

  using DialogService::AskYesNo;
  bool AskYesNo(const std::string& text, const std::string& caption,
                YesNoDefault default_answer) override {
    return ShowBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                   default_answer == YesNoDefault::kYes ? QMessageBox::Yes : QMessageBox::No) ==
           QMessageBox::Yes;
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
    ShowBox(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
  }
};

// `pattern` matching every letter case: each letter as a choice of its two cases ("*.mpq" as
// "*.[mM][pP][qQ]"), which Qt's dialog, GTK's and the desktop portal's all understand; those
// match a name's letters exactly, while a pattern of the program's stands for any case. What is
// inside brackets already stays as it is.
QString AnyCasePattern(const QString& pattern) {
  QString result;
  bool in_brackets = false;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('[')) in_brackets = true;
    if (c == QLatin1Char(']')) in_brackets = false;
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    if (in_brackets || lower == upper) {
      result += c;
    } else {
      result += QLatin1Char('[') + lower + upper + QLatin1Char(']');
    }
  }
  return result;
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  for (const FileFilter& f : ParseFileFilter(filter)) {
    // Qt reads the patterns from the last parentheses of a filter, and the dialog shows what is
    // before them (HideNameFilterDetails): the description exactly as the program words it.
    QStringList written;
    QStringList qt_patterns;
    for (const std::string& p : f.patterns) {
      written << ToQt(p);
      qt_patterns << (p == "*.*" ? QStringLiteral("*") : AnyCasePattern(ToQt(p)));
    }
    const QString name =
        f.description.empty() ? written.join(QLatin1Char(' ')) : ToQt(f.description);
    filters << name + QStringLiteral(" (") + qt_patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

QList<QUrl> FileDialogPlaces() {
  const QDir home = QDir::home();
  QList<QUrl> places{QUrl::fromLocalFile(home.absolutePath())};
  QStringList prefixes{home.filePath(QStringLiteral(".wine"))};
  for (const QString& parent : {home.filePath(QStringLiteral("Games")),
                                home.filePath(QStringLiteral(".local/share/wineprefixes"))}) {
    const QDir folder(parent);
    for (const QString& name :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
      prefixes << folder.filePath(name);
    }
  }
  for (const QString& prefix : prefixes) {
    if (QFileInfo(QDir(prefix).filePath(QStringLiteral("drive_c"))).isDir()) {
      places << QUrl::fromLocalFile(prefix);
    }
  }
  return places;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  // The desktop's own chooser where Qt's platform theme has one (GNOME's, KDE's, the desktop
  // portal's): it knows the player's places. Qt's own dialog otherwise, set up below to find a
  // game in a Wine prefix: it shows hidden folders (~/.wine) and has the prefixes in its sidebar.
  dialog.setOption(QFileDialog::DontUseNativeDialog, false);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setWindowTitle(ToQt(request.title));
  dialog.setSizeGripEnabled(true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  dialog.setSidebarUrls(FileDialogPlaces());

  const DialogStart start = StartOf(request, [](const std::string& path) {
    const QFileInfo info(ToQt(path));
    return info.isDir() ? PathKind::Folder : info.isFile() ? PathKind::File : PathKind::None;
  });
  if (!start.folder.empty()) dialog.setDirectory(QFileInfo(ToQt(start.folder)).absoluteFilePath());
  // A whole path also takes the dialog to its folder.
  if (!start.file.empty()) dialog.selectFile(ToQt(start.file));
}

DialogService& ToolkitDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

}  // namespace platform
