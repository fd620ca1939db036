#pragma once

// Folders for the tests of switching sets of characters: the game's saves folder and the
// program's backup tree, with sets of characters to lay in them.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "storage/storage_test_support.h"

namespace storage_test::sets {

using Files = std::map<std::string, std::string>;  // name, content

inline Files Read(const std::string& folder) {
  Files files;
  if (!std::filesystem::is_directory(storage_test::Native(folder))) return files;
  for (const auto& entry : std::filesystem::directory_iterator(storage_test::Native(folder))) {
    if (!entry.is_regular_file()) continue;
    files[storage_test::Utf8(entry.path().filename())] =
        storage_test::ReadText(storage_test::Utf8(entry.path()));
  }
  return files;
}

// The files of a folder that belong to a set: a killed copy's temporary files are none.
inline Files SetFiles(const std::string& folder) {
  Files files = Read(folder);
  std::erase_if(
      files, [](const auto& file) { return file.first.find(".tandrivel-") != std::string::npos; });
  return files;
}

inline void Lay(const std::string& folder, const Files& files) {
  std::filesystem::create_directories(storage_test::Native(folder));
  for (const auto& [name, content] : files) storage_test::WriteText(folder + name, content);
}

// The game's saves folder, and the program's backup tree: in one folder, or the backup tree on
// another file system where this machine has one (a memory file system; under Wine the same
// folder of the Unix side, on another drive than the temporary folder's).
struct World {
  explicit World(bool apart) : game(), other(apart ? OtherFileSystem() : nullptr) {}
  static std::unique_ptr<storage_test::TempFolder> OtherFileSystem() {
    std::error_code error;
    if (!std::filesystem::is_directory("/dev/shm", error)) return nullptr;
    // With its drive on Windows, so that the path means the same to every program.
    return std::make_unique<storage_test::TempFolder>(std::filesystem::absolute("/dev/shm"));
  }
  std::string Saves() const { return game / "save/"; }
  std::string Tree() const { return other ? other->path() : game / "backup/"; }
  std::string Waiting(const std::string& set) const { return Tree() + set + "/"; }
  storage_test::TempFolder game;
  std::unique_ptr<storage_test::TempFolder> other;
};

inline const Files kShared = {
    {"Hero.d2s", "hero of all"}, {"Hero.key", "hero keys"}, {"Mule.d2s", "m"}};
inline const Files kAlpha = {
    {"Hero.d2s", "hero of alpha"}, {"Mage.d2s", "mage"}, {"Mage.ma0", "map"}};
inline const Files kBeta = {{"Rogue.d2s", "rogue of beta"}};
// Alpha's characters under names of shared ones in another letter case: on Windows, or where the
// file system ignores letter case, the same names.
inline const Files kAlphaInOtherCase = {
    {"HERO.D2S", "hero of alpha"}, {"hero.KEY", "keys of alpha"}, {"Mage.d2s", "mage"}};

}  // namespace storage_test::sets
