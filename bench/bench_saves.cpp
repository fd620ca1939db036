// The automatic backup before an activation, at the sizes players have: a saves folder of 100
// characters of 5 to 8 files, 5 and 51 of them ticked. The program's backup (the activation's
// pre-step with no mod selected, until the files it replaced are let go) beside a floor that does
// the same required work in the same run, in this process: the look at the processes that tells
// that the game does not run (it would hold its patch archive or its saves open); the bytes of
// every ticked file compared with its backup; for a changed character whose newest set does not
// hold its older backup already, that backup kept as a new set of the history (second names of
// the files in a folder of its own, flushed, then named, its folder flushed, the oldest set
// beyond ten removed); every file written to a new file, flushed and renamed over its backup, and
// the backup folder flushed once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "storage/history.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

namespace {

constexpr int kCharacters = 100;
constexpr int kRounds = 31;
constexpr const char* kAutoKey = "Software\\Kelvasto\\Orrikan\\auto";

std::string CharacterName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Hero%03d", i);
  return name;
}

// The files of character `i`: its main file and 4 to 7 others.
std::vector<std::string> FilesOf(int i) {
  std::vector<std::string> files = {".d2s", ".key", ".ma0", ".ma1", ".map"};
  for (int extra = 0; extra < i % 4; ++extra) files.push_back(".ma" + std::to_string(2 + extra));
  for (std::string& file : files) file = CharacterName(i) + file;
  return files;
}

void Flush(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) bench::Fail("cannot flush " + path);
}

std::string ReadAll(const std::string& path);

bool SameBytes(const std::string& a, const std::string& b) { return ReadAll(a) == ReadAll(b); }

std::string ReadAll(const std::string& path) {
  std::string data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  char buffer[16384];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    data.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return data;
}

// The entries of `folder`; none when there is no such folder.
std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return names;
  for (const dirent* entry; (entry = ::readdir(entries)) != nullptr;) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  return names;
}

// Whether the set `set` holds exactly the files `names` of `folder`, with the same bytes.
bool SameSet(const std::string& set, const std::vector<std::string>& names,
             const std::string& folder) {
  return std::all_of(
             names.begin(), names.end(),
             [&](const std::string& name) { return SameBytes(folder + name, set + name); }) &&
         List(set).size() == names.size();
}

// The names among `entries` that are the character's files.
std::vector<std::string> Own(const std::vector<std::string>& entries, const std::string& name) {
  std::vector<std::string> own;
  for (const std::string& entry : entries) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '.') {
      own.push_back(entry);
    }
  }
  return own;
}

// The floor's backup of the characters `ticked` from `saves` into `backups`, with `history`,
// once it has seen that the game in `game` does not run, and the names of the backed-up
// characters, as the list of backups shows them.
std::vector<std::string> FloorBackup(const std::string& game, const std::string& saves,
                                     const std::string& backups, const std::string& history,
                                     const std::vector<int>& ticked, int round) {
  if (!bench::LeasesGranted(game + "Patch_D2.mpq", saves)) bench::Fail("the game holds its files");
  const std::vector<std::string> in_saves = List(saves);
  const std::vector<std::string> in_backups = List(backups);
  struct Pending {
    std::string temp, target;
    int fd;
  };
  std::vector<Pending> pending;
  std::vector<std::string> changed;  // the files to copy
  std::vector<std::string> sets;     // the folders of sets that get a new one
  std::vector<std::string> made;     // those new sets, under their temporary names
  std::vector<std::string> oldest;   // the sets that go
  for (const int i : ticked) {
    const std::vector<std::string> files = Own(in_saves, CharacterName(i));
    bool any = false;
    for (const std::string& file : files) {
      if (!SameBytes(saves + file, backups + file)) {
        changed.push_back(file);
        any = true;
      }
    }
    const std::vector<std::string> older = Own(in_backups, CharacterName(i));
    if (!any || older.empty()) continue;
    const std::string folder = history + CharacterName(i) + "/";
    std::vector<std::string> kept = List(folder);
    std::sort(kept.begin(), kept.end());
    // Nothing is lost when the newest set holds the older backup already.
    if (!kept.empty() && SameSet(folder + kept.back() + "/", older, backups)) continue;
    if (kept.empty()) std::filesystem::create_directories(folder);
    // The oldest sets beyond ten, with the new one, go once the backups are made.
    for (std::size_t k = 0; k + storage::kKeptSets < kept.size() + 1; ++k) {
      oldest.push_back(folder + kept[k]);
    }
    sets.push_back(folder);
    made.push_back(sets.back() + ".set");
    if (::mkdir(made.back().c_str(), 0777) != 0) bench::Fail("mkdir " + made.back());
    for (const std::string& file : older) {
      if (::link((backups + file).c_str(), (made.back() + "/" + file).c_str()) != 0) {
        bench::Fail("link " + file);
      }
    }
  }
  // The sets on disk whole, then named, then their names on disk.
  for (const std::string& set : made) Flush(set);
  char name[32];
  std::snprintf(name, sizeof name, "%06d", round);
  for (std::size_t k = 0; k < made.size(); ++k) {
    if (::rename(made[k].c_str(), (sets[k] + name).c_str()) != 0) bench::Fail("rename set");
  }
  for (const std::string& folder : sets) Flush(folder);
  for (const std::string& file : changed) {
    const std::string temp = backups + "." + file + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const std::string data = ReadAll(saves + file);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
      bench::Fail("the floor's copy of " + file);
    }
    // Its writing starts now, so that the flushes below find most of it on disk.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    pending.push_back({temp, backups + file, fd});
  }
  for (const Pending& p : pending) {
    if (::fsync(p.fd) != 0 || ::close(p.fd) != 0) bench::Fail("the floor's flush");
  }
  for (const Pending& p : pending) {
    if (::rename(p.temp.c_str(), p.target.c_str()) != 0) bench::Fail("the floor's rename");
  }
  if (!pending.empty()) Flush(backups);
  for (const std::string& set : oldest) std::filesystem::remove_all(set);
  // The list of backups: the backup folder's main files.
  std::vector<std::string> listed;
  for (const std::string& entry : List(backups)) {
    if (entry.ends_with(".d2s")) listed.push_back(entry.substr(0, entry.size() - 4));
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

struct Figures {
  std::vector<double> program, floor;
};

}  // namespace

int main() {
  const bench::World world;
  for (int i = 0; i < kCharacters; ++i) {
    for (const std::string& file : FilesOf(i)) {
      bench::WriteFile(world.saves + file, std::string(file.ends_with(".d2s") ? 6000 : 300,
                                                       'a' + static_cast<char>(i % 26)));
    }
  }
  world.Preset("Exe path", world.exe);
  platform::Application application;
  application.SetTitle("Tandrivel");
  platform::ScriptedDialogs dialogs;
  const std::string backups = world.program + "backup/save/";
  const std::string history = world.program + "backup/history/";
  const std::string floor_saves = world.root.path() + "floor/save/";
  const std::string floor_history = world.root.path() + "floor/history/";
  std::filesystem::create_directories(floor_saves);

  struct Case {
    int ticked;
    bool changed;
    Figures figures;
  };
  std::vector<Case> cases = {{5, false, {}}, {5, true, {}}, {51, false, {}}, {51, true, {}}};
  int round_number = 0;
  for (const int ticked_count : {5, 51}) {
    std::vector<int> ticked;
    for (int k = 0; k < ticked_count; ++k) ticked.push_back(k * kCharacters / ticked_count);
    {
      // The ticked characters and the switch, as a close of the window leaves them.
      auto store = storage::OpenRegFileStore(world.StorePath(), nullptr);
      store->DeleteKey(kAutoKey);
      store->OpenKey(kAutoKey, true);
      for (std::size_t slot = 0; slot < ticked.size(); ++slot) {
        store->WriteString(std::to_string(slot), CharacterName(ticked[slot]));
      }
      store->WriteBool("ASave", true);
    }
    Tfrm_main window(world.program);
    const auto backup = [&] {
      window.bt_activateClick(&window.bt_activate);
      application.ProcessEvents();  // the replaced files are let go
    };
    const auto change = [&](int round) {
      for (const int i : ticked) {
        bench::WriteFile(world.saves + CharacterName(i) + ".d2s",
                         std::string(6000, 'A' + static_cast<char>(round % 26)));
      }
    };
    // Both backup folders are full before anything is timed, as after a first activation.
    backup();
    FloorBackup(world.game, world.saves, floor_saves, floor_history, ticked, ++round_number);
    for (const bool changed : {false, true}) {
      Case& c = *std::find_if(cases.begin(), cases.end(), [&](const Case& k) {
        return k.ticked == ticked_count && k.changed == changed;
      });
      const auto floor = [&] {
        FloorBackup(world.game, world.saves, floor_saves, floor_history, ticked, ++round_number);
      };
      for (int round = 0; round < kRounds; ++round) {
        if (changed) change(round_number);
        // The game's writes reach the disk first, so that neither side waits for them.
        ::sync();
        // In turns, each side first every other time, so that a slower spell of the machine or
        // what one side leaves the disk to do falls on both alike.
        if (round % 2 == 0) {
          c.figures.program.push_back(bench::TimeMs(backup));
          c.figures.floor.push_back(bench::TimeMs(floor));
        } else {
          c.figures.floor.push_back(bench::TimeMs(floor));
          c.figures.program.push_back(bench::TimeMs(backup));
        }
      }
    }
    if (!dialogs.shown.empty()) bench::Fail("the automatic backup said something");
    for (const int i : ticked) {
      for (const std::string& file : FilesOf(i)) {
        if (!SameBytes(world.saves + file, backups + file)) bench::Fail("not backed up: " + file);
      }
      const std::string sets = history + CharacterName(i);
      if (std::distance(std::filesystem::directory_iterator(sets), {}) != 10) {
        bench::Fail("the changed characters' history does not hold ten sets");
      }
    }
  }
  application.ProcessEvents();

  std::printf(
      "Automatic backup of ticked characters, %d characters of 5 to 8 files, median of %d\n",
      kCharacters, kRounds);
  bool all_met = true;
  std::string summary;
  for (const Case& c : cases) {
    std::vector<double> ratios;
    for (std::size_t k = 0; k < c.figures.program.size(); ++k) {
      ratios.push_back(c.figures.program[k] / c.figures.floor[k]);
    }
    const double ratio = bench::Median(ratios);
    const bool met = ratio <= 1.1;
    all_met = all_met && met;
    std::printf("  %2d ticked, %-9s program %7.2f ms, floor %7.2f ms: %.2fx (target <= 1.1x: %s)\n",
                c.ticked, c.changed ? "changed" : "unchanged", bench::Median(c.figures.program),
                bench::Median(c.figures.floor), ratio, met ? "met" : "NOT met");
    summary += (summary.empty() ? "" : ", ") + std::to_string(c.ticked) +
               (c.changed ? " changed " : " unchanged ") + bench::Fixed(ratio, 2) + "x";
  }
  bench::Summary("4. automatic backup against a safe floor that keeps the same history", summary,
                 "<= 1.1x", all_met);
  return 0;
}
