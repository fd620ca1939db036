// The game's surroundings on Linux: a Wine prefix, and another program that holds a file open
// (a shell that opens it, says "ready" and waits for the end of its input).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "window/game_world.h"

extern char** environ;

OtherProgramHolds::OtherProgramHolds(const std::string& path, const std::string& program) {
  // A copy of the shell under the name asked for, in a folder of its own.
  std::string shell = "/bin/sh";
  if (!program.empty()) {
    char folder[] = "/tmp/tandrivel-holder-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      said_ = "cannot make a folder for " + program;
      return;
    }
    copy_folder_ = folder;
    shell = copy_folder_ + "/" + program;
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::canonical("/bin/sh"), shell, error);
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all, error);
    if (error) {
      said_ = "cannot copy the shell as " + shell + ": " + error.message();
      return;
    }
  }
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  const char* script = "exec 3<\"$1\" && echo ready && read -r line";
  char* const argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>("-c"),
                        const_cast<char*>(script),        const_cast<char*>("sh"),
                        const_cast<char*>(path.c_str()),  nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  input_ = to_child[1];
  output_ = from_child[0];
  if (error != 0) {
    said_ = "cannot start " + shell;
    return;
  }
  pid_ = pid;
  // Its first line says whether it holds the file.
  char c = 0;
  while (::read(output_, &c, 1) == 1 && c != '\n') said_ += c;
}

OtherProgramHolds::~OtherProgramHolds() {
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
  }
  if (output_ >= 0) ::close(output_);
  std::error_code ignored;
  if (!copy_folder_.empty()) std::filesystem::remove_all(copy_folder_, ignored);
}

// The game in a Wine prefix, with a user folder that has no saved games beside the one that has.
GameInstall::GameInstall(const std::string& root) {
  const std::string prefix = root + "/prefix/";
  WriteFile(prefix + "system.reg", "WINE REGISTRY Version 2\n");
  exe = prefix + "drive_c/Games/Diablo II/Game.exe";
  WriteFile(exe, "game");
  WriteFile(prefix + "drive_c/Games/Diablo II/Patch_D2.mpq", "original patch");
  std::filesystem::create_directories(prefix + "drive_c/users/Public/Documents");
  per_user = prefix + "drive_c/users/player/Saved Games/Diablo II/";
}

GameInstall::~GameInstall() = default;
