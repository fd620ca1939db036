#pragma once

#include <string>

// Opening documents and web addresses with the desktop, and starting programs.
namespace platform {

class ShellService {
 public:
  virtual ~ShellService() = default;
  // Opens `target` (a file path or a web address) with the desktop's opener for it. `verb` is
  // "open" or "" for the default action; `show` is the Windows show command (1 normal,
  // 4 shown without activation); a program started so starts in `folder`, or in the current
  // folder when it is "". Returns the shell's result: above 32 on success. Where Windows
  // programs are not the system's own, a Windows program (".exe" in any letter case) is handed
  // to `wine` from the PATH, never to the desktop's opener, which has nothing to open it with.
  virtual int Open(const std::string& target, const std::string& verb, int show,
                   const std::string& folder = {}) = 0;
  // Starts the program at `path` directly (never through a shell command line), with no
  // arguments, in `folder` (the current folder when ""). True when it started.
  virtual bool StartProgram(const std::string& path, int show, const std::string& folder = {}) = 0;
  // Why the last Open or StartProgram failed, in a sentence for the player ("wine was not found
  // on the PATH: ...", "The file is not executable."); "" when it did not fail or nothing says.
  virtual std::string FailureCause() const = 0;
};

// Whether a game that could not be started at all is said in a message, with the program kept
// open: where a Windows program needs a helper that may be missing. On Windows the program
// closes once it asked for the start, as it always has.
bool FailedGameStartKeepsProgramOpen();

// The service in use: the desktop's own unless one was installed.
ShellService& Shell();
// Installs `service` (not owned); nullptr goes back to the desktop's.
void SetShellService(ShellService* service);

}  // namespace platform
