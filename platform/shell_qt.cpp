// Opening documents and web addresses, and starting programs, with Qt.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/backend.h"
#include "platform/qt_backend.h"
#include "platform/shell.h"

namespace platform {

namespace {

// The results of the Windows shell the callers read: above 32 is success, 2 is "not found".
constexpr int kOpened = 42;
constexpr int kNotOpened = 2;

// "https://…", "mailto:…" and the like, but not "C:\…" nor a relative path.
bool IsWebAddress(const QString& target) {
  const QUrl url(target, QUrl::StrictMode);
  return url.isValid() && url.scheme().size() > 1 &&
         (target.contains(QStringLiteral("://")) || url.scheme() == QStringLiteral("mailto"));
}

class DesktopShell : public ShellService {
 public:
  int Open(const std::string& target, const std::string& /*verb*/, int /*show*/) override {
    const QString text = ToQt(target);
    if (text.isEmpty()) return kNotOpened;
    QUrl url;
    if (IsWebAddress(text)) {
      url = QUrl(text);
    } else {
      const QFileInfo file(text);
      if (!file.exists()) return kNotOpened;
      url = QUrl::fromLocalFile(file.absoluteFilePath());
    }
    return QDesktopServices::openUrl(url) ? kOpened : kNotOpened;
  }

  bool StartProgram(const std::string& path, int /*show*/) override {
    if (path.empty()) return false;
    const QString program = ToQt(path);
    // No desktop here links a Windows program to wine by itself.
    if (program.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
      const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
      if (!wine.isEmpty() && QProcess::startDetached(wine, {program}, QDir::currentPath())) {
        return true;
      }
    }
    return QProcess::startDetached(program, {}, QDir::currentPath());
  }
};

}  // namespace

bool FailedGameStartKeepsProgramOpen() { return true; }

ShellService& ToolkitShell() {
  static DesktopShell shell;
  return shell;
}

}  // namespace platform
