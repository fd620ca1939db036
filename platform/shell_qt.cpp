// Opening documents and web addresses, and starting programs, with Qt.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include "platform/backend.h"
#include "platform/qt_backend.h"
#include "platform/shell.h"
#include "storage/game_folders.h"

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

bool IsWindowsProgram(const QString& path) {
  return path.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

// Starts `program` with `arguments` in `folder` (the current one when empty), detached: it runs
// on after this program ends, and leaves no process behind for it to reap. A Windows program
// that lies in a Wine prefix runs in that prefix, with the registry settings and the users'
// folders it was installed with; anything else gets the environment as it is.
bool StartDetached(const QString& program, const QStringList& arguments, const QString& game,
                   const std::string& folder) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setWorkingDirectory(folder.empty() ? QDir::currentPath() : ToQt(folder));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  std::string prefix = storage::WinePrefixOf(FromQt(game));
  if (!prefix.empty()) {
    if (prefix.size() > 1) prefix.pop_back();  // the separator at its end
    environment.insert(QStringLiteral("WINEPREFIX"), ToQt(prefix));
  }
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  return process.startDetached();
}

class DesktopShell : public ShellService {
 public:
  int Open(const std::string& target, const std::string& /*verb*/, int /*show*/,
           const std::string& folder) override {
    const QString text = ToQt(target);
    if (text.isEmpty()) return kNotOpened;
    if (IsWebAddress(text)) return QDesktopServices::openUrl(QUrl(text)) ? kOpened : kNotOpened;
    const QFileInfo file(text);
    if (!file.exists()) return kNotOpened;
    // The desktop's opener reports success as soon as it has started, and then finds nothing
    // that opens a Windows program: Wine registers no handler for them.
    if (IsWindowsProgram(text)) {
      const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
      const QString game = file.absoluteFilePath();
      return !wine.isEmpty() && StartDetached(wine, {game}, game, folder) ? kOpened : kNotOpened;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kOpened
                                                                                   : kNotOpened;
  }

  bool StartProgram(const std::string& path, int /*show*/, const std::string& folder) override {
    if (path.empty()) return false;
    const QString program = ToQt(path);
    return StartDetached(program, {}, program, folder);
  }
};

}  // namespace

bool FailedGameStartKeepsProgramOpen() { return true; }

ShellService& ToolkitShell() {
  static DesktopShell shell;
  return shell;
}

}  // namespace platform
