#pragma once

#include <memory>
#include <string>

// What the game leaves around it on the system at hand: its per-user saves folder, and the files
// it holds open while it runs.

// A game installed for the window's tests, with the user's "Saved Games/Diablo II/" folder of
// later patches: in a Wine prefix below `root` on Linux, the user's own on Windows (removed again
// when the object goes). `per_user` is empty where that folder cannot be had for the test.
class GameInstall {
 public:
  explicit GameInstall(const std::string& root);
  ~GameInstall();
  GameInstall(const GameInstall&) = delete;
  GameInstall& operator=(const GameInstall&) = delete;

  std::string exe;       // the game's executable, which exists
  std::string per_user;  // the per-user saves folder, not made yet, ending with the separator
  std::string skip;      // why the per-user folder cannot be had, where it cannot
};

// Another program that holds a file open for reading, as the running game holds its patch
// archive and its saves, until the object goes: then it ends, and is waited for. With a
// `program` name ("hexedit", "Game.exe") it runs as an executable of that name, which is what
// the system tells of it; otherwise as the system's own shell (Linux) or a helper (Windows).
class OtherProgramHolds {
 public:
  explicit OtherProgramHolds(const std::string& path, const std::string& program = "");
  ~OtherProgramHolds();
  OtherProgramHolds(const OtherProgramHolds&) = delete;
  OtherProgramHolds& operator=(const OtherProgramHolds&) = delete;

  // True once the other program said that it holds the file; what it said otherwise.
  bool holding() const { return said_ == "ready"; }
  const std::string& said() const { return said_; }

 private:
  std::string said_;
#ifdef _WIN32
  struct Held;
  std::unique_ptr<Held> held_;
#else
  std::string copy_folder_;
  int input_ = -1;
  int output_ = -1;
  int pid_ = -1;
#endif
};
