#pragma once

#include <string>
#include <vector>

// Whether another program holds files open: a game that runs keeps its patch archive and its
// saves open, and a file copied under it would be replaced under the running game or written
// over by the game when it saves on exit.
namespace storage {

// A file that another program holds open, and that program as far as the system tells it.
struct FileHolder {
  std::string file;      // the file held
  std::string program;   // its name as the system shows it ("hexedit", "Game.exe"); "" unknown
  std::string path;      // its executable's full path where the system gives it, else ""
  bool windows = false;  // a Windows program (on Linux one under Wine)
};

// The processes other than this one that hold `file`, or a file directly in `folder` (ending
// with the separator; "" for none), open; empty when none does. A process of another user,
// which this one may not see, counts as none.
std::vector<FileHolder> HeldOpenElsewhere(const std::string& file, const std::string& folder);

// Whether a program whose executable is named `name` (its file name, in any letter case) runs
// as this user.
bool ProgramRuns(const std::string& name);

}  // namespace storage
