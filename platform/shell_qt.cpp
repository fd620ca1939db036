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
// `error` is set to the system's text when it fails.
bool StartDetached(const QString& program, const QStringList& arguments, const QString& game,
                   const std::string& folder, std::string& error) {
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
  if (process.startDetached()) return true;
  error = FromQt(process.errorString());
  return false;
}

class DesktopShell : public ShellService {
 public:
  int Open(const std::string& target, const std::string& /*verb*/, int /*show*/,
           const std::string& folder) override {
    cause_.clear();
    const QString text = ToQt(target);
    if (text.isEmpty()) return kNotOpened;
    if (IsWebAddress(text)) return QDesktopServices::openUrl(QUrl(text)) ? kOpened : kNotOpened;
    const QFileInfo file(text);
    if (!file.exists()) {
      cause_ = kNoSuchFile;
      return kNotOpened;
    }
    // The desktop's opener reports success as soon as it has started, and then finds nothing
    // that opens a Windows program: Wine registers no handler for them.
    if (IsWindowsProgram(text)) {
      const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
      if (wine.isEmpty()) {
        cause_ = "wine was not found on the PATH: install Wine to start a Windows program.";
        return kNotOpened;
      }
      const QString game = file.absoluteFilePath();
      std::string error;
      if (StartDetached(wine, {game}, game, folder, error)) return kOpened;
      cause_ = "wine (" + FromQt(wine) + ") could not be started: " + error + ".";
      return kNotOpened;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kOpened
                                                                                   : kNotOpened;
  }

  bool StartProgram(const std::string& path, int /*show*/, const std::string& folder) override {
    cause_.clear();
    if (path.empty()) return false;
    const QString program = ToQt(path);
    const QFileInfo file(program);
    if (!file.exists()) {
      cause_ = kNoSuchFile;
      return false;
    }
    if (!file.isDir() && !file.isExecutable()) {
      cause_ = "The file is not executable.";
      return false;
    }
    std::string error;
    if (StartDetached(program, {}, program, folder, error)) return true;
    cause_ = "It could not be started: " + error + ".";
    return false;
  }

  std::string FailureCause() const override { return cause_; }

 private:
  static constexpr const char* kNoSuchFile = "The file does not exist.";
  std::string cause_;
};

}  // namespace

bool FailedGameStartKeepsProgramOpen() { return true; }

ShellService& ToolkitShell() {
  static DesktopShell shell;
  return shell;
}

}  // namespace platform
