// The automatic backup before an activation, from 1 to 2,000 characters: a saves folder of 100
// characters of 5 to 8 files with 1, 5 and 51 of them ticked, and one of 2,000 characters with 100
// and all 2,000 ticked, each with the ticked characters unchanged since their last backup and with
// each of them changed. The program's backup (the activation's pre-step with no mod selected,
// until the files it replaced are let go) beside a floor that does the same required work in the
// same run, in this process:
//  - the look at the processes that tells that the game does not run (it would hold its patch
//    archive or its saves open), and one look at the saves folder and at the backup folder;
//  - the bytes of every ticked file compared with its backup;
//  - for a changed character whose newest set does not hold its older backup already, that backup
//    kept as a new set of the history: second names of its files in a folder of its own, flushed,
//    then given its name, the character's folder of sets flushed;
//  - every changed file written to a new file and flushed, once it has seen that no other program
//    holds the backup it replaces locked;
//  - where more than one file changes, the record of the step (every rename to come) written and
//    flushed and the backup folder flushed, before the first file takes its place, as a step that
//    a kill must not cut in two is recorded; every file renamed over its backup, the folder
//    flushed, the record removed;
//  - the oldest set beyond ten of each such character out of its name before it is emptied (a set
//    cut short while it is removed is no set), then removed;
//  - the backup folder listed for the list of backups.
// Both in turns, each first every other round, the game's writes on disk before each round; the
// ratio is of the medians. Every ticked character's history holds ten sets before anything is
// timed, so each changed round also removes the oldest. On the temporary folder's disk, and on
// btrfs and xfs images of their own on loop devices (as root, with btrfs-progs and xfsprogs). Then
// whether the time per character grows faster than linearly from 100 to 2,000 ticked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "storage/files.h"
#include "storage/history.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

namespace {

constexpr double kTargetRatio = 1.1;
// The time per character at 2,000 ticked over the time per character at 100.
constexpr double kGrowthTarget = 1.2;
constexpr int kLargest = 2000;

std::string CharacterName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Hero%04d", i);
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

bool SameBytes(const std::string& a, const std::string& b) { return ReadAll(a) == ReadAll(b); }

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

// The floor's names are as long as the program's, which decides how some file systems keep a
// folder (xfs holds a small folder inside its own record, up to a few hundred bytes of names):
// the name of the set of round `round`, as the program names a set by its time, and a temporary
// name for `name`, as the program's.
std::string SetNameOfRound(int round) {
  using namespace std::chrono;
  return storage::SetName(sys_days{year{2026} / 1 / 1} + milliseconds(round));
}

std::string TemporaryName(const std::string& name, int round) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06d", round % 1000000);
  return "." + name + ".tandrivel-" + suffix;
}

// Whether the set `set` holds exactly the files `names` of `folder`, with the same bytes.
bool SameSet(const std::string& set, const std::vector<std::string>& names,
             const std::string& folder) {
  return std::all_of(
             names.begin(), names.end(),
             [&](const std::string& name) { return SameBytes(folder + name, set + name); }) &&
         List(set).size() == names.size();
}

// The entries among `entries` that are characters' files, by character: each name up to its
// first dot. One pass, as the program looks up all the characters of a folder.
std::unordered_map<std::string, std::vector<std::string>> ByCharacter(
    const std::vector<std::string>& entries) {
  std::unordered_map<std::string, std::vector<std::string>> files;
  for (const std::string& entry : entries) {
    const std::size_t dot = entry.find('.');
    if (dot != std::string::npos && dot > 0) files[entry.substr(0, dot)].push_back(entry);
  }
  return files;
}

// The files of `name` in `files` (ByCharacter's).
const std::vector<std::string>& Own(
    const std::unordered_map<std::string, std::vector<std::string>>& files,
    const std::string& name) {
  static const std::vector<std::string> none;
  const auto found = files.find(name);
  return found == files.end() ? none : found->second;
}

// The floor's folders: its backups and their history beside the game's saves.
struct Floor {
  std::string game, saves, backups, history;
  int round = static_cast<int>(storage::kKeptSets);  // the name of its newest sets
};

// The floor's backup of the characters `ticked`, and the names of the backed-up characters, as
// the list of backups shows them.
std::vector<std::string> FloorBackup(Floor& floor, const std::vector<int>& ticked) {
  const std::string& saves = floor.saves;
  const std::string& backups = floor.backups;
  if (!bench::LeasesGranted(floor.game + "Patch_D2.mpq", saves)) {
    bench::Fail("the game holds its files");
  }
  const auto in_saves = ByCharacter(List(saves));
  const auto in_backups = ByCharacter(List(backups));
  struct Pending {
    std::string temp, target;
    int fd;
    int replaced;  // the backup it replaces, open to look at its locks
  };
  std::vector<Pending> pending;
  std::vector<std::string> changed;  // the files to copy
  std::vector<std::string> sets;     // the folders of sets that get a new one
  std::vector<std::string> made;     // those new sets, under their temporary names
  std::vector<std::string> oldest;   // the sets that go
  std::vector<std::string> parents;  // folders that got a new folder of sets
  for (const int i : ticked) {
    const std::vector<std::string>& files = Own(in_saves, CharacterName(i));
    bool any = false;
    for (const std::string& file : files) {
      if (!SameBytes(saves + file, backups + file)) {
        changed.push_back(file);
        any = true;
      }
    }
    const std::vector<std::string>& older = Own(in_backups, CharacterName(i));
    if (!any || older.empty()) continue;
    const std::string folder = floor.history + CharacterName(i) + "/";
    std::vector<std::string> kept = List(folder);
    std::sort(kept.begin(), kept.end());
    // Nothing is lost when the newest set holds the older backup already.
    if (!kept.empty() && SameSet(folder + kept.back() + "/", older, backups)) continue;
    if (kept.empty()) {
      std::filesystem::create_directories(folder);
      parents.push_back(floor.history);
    }
    // The oldest sets beyond ten, with the new one, go once the backups are made.
    for (std::size_t k = 0; k + storage::kKeptSets < kept.size() + 1; ++k) {
      oldest.push_back(folder + kept[k]);
    }
    sets.push_back(folder);
    made.push_back(folder + TemporaryName(SetNameOfRound(floor.round + 1), floor.round + 1));
    if (::mkdir(made.back().c_str(), 0777) != 0) bench::Fail("mkdir " + made.back());
    for (const std::string& file : older) {
      if (::link((backups + file).c_str(), (made.back() + "/" + file).c_str()) != 0) {
        bench::Fail("link " + file);
      }
    }
  }
  // The sets on disk whole, then named, then their names on disk.
  for (const std::string& set : made) Flush(set);
  const std::string name = SetNameOfRound(++floor.round);
  for (std::size_t k = 0; k < made.size(); ++k) {
    if (::rename(made[k].c_str(), (sets[k] + name).c_str()) != 0) bench::Fail("rename set");
  }
  for (const std::string& folder : sets) Flush(folder);
  if (!parents.empty()) Flush(floor.history);
  for (const std::string& file : changed) {
    // No other program holds the backup it replaces locked (a writer would have to respect it).
    const int replaced = ::open((backups + file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (replaced >= 0 &&
        (::flock(replaced, LOCK_SH | LOCK_NB) != 0 || ::flock(replaced, LOCK_UN) != 0 ||
         ::fcntl(replaced, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK)) {
      bench::Fail("the floor's look at the locks of " + file);
    }
    const std::string temp = backups + TemporaryName(file, floor.round);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const std::string data = ReadAll(saves + file);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
      bench::Fail("the floor's copy of " + file);
    }
    // Its writing starts now, so that the flushes below find most of it on disk.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    pending.push_back({temp, backups + file, fd, replaced});
  }
  for (const Pending& p : pending) {
    if (::fsync(p.fd) != 0 || ::close(p.fd) != 0) bench::Fail("the floor's flush");
  }
  // The step's record on disk before its first rename, where it has more than one: a single
  // rename cannot be cut in two.
  const std::string record = backups + TemporaryName("step", floor.round);
  if (pending.size() > 1) {
    std::string text;
    for (const Pending& p : pending) text += "rename " + p.temp + " " + p.target + "\n";
    const int out = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0 || ::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(out) != 0 || ::close(out) != 0) {
      bench::Fail("cannot write " + record);
    }
    Flush(backups);
  }
  for (const Pending& p : pending) {
    if (::rename(p.temp.c_str(), p.target.c_str()) != 0) bench::Fail("the floor's rename");
  }
  if (!pending.empty()) Flush(backups);
  if (pending.size() > 1 && ::unlink(record.c_str()) != 0) bench::Fail("cannot remove " + record);
  for (const Pending& p : pending) {
    if (p.replaced >= 0) ::close(p.replaced);
  }
  for (const std::string& set : oldest) {
    const std::size_t slash = set.rfind('/') + 1;
    const std::string going = set.substr(0, slash) + TemporaryName(set.substr(slash), floor.round);
    if (::rename(set.c_str(), going.c_str()) != 0) bench::Fail("rename " + set);
    std::filesystem::remove_all(going);
  }
  // The list of backups: the backup folder's main files.
  std::vector<std::string> listed;
  for (const std::string& entry : List(backups)) {
    if (entry.ends_with(".d2s")) listed.push_back(entry.substr(0, entry.size() - 4));
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

// Fills the history of each of the characters `ticked` that has none yet, in the program's
// `history` and in the floor's, with ten sets that hold its backup as it is now, as after many
// backups of it.
void FillHistories(const std::vector<int>& ticked, const std::string& backups,
                   const std::string& history, const Floor& floor) {
  const auto fill = [](const std::string& folder, const std::vector<std::string>& names,
                       const std::string& from, const std::vector<std::string>& files) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : names) {
      const std::string set = folder + name + "/";
      if (::mkdir(set.c_str(), 0777) != 0) bench::Fail("mkdir " + set);
      for (const std::string& file : files) {
        if (::link((from + file).c_str(), (set + file).c_str()) != 0) bench::Fail("link " + file);
      }
    }
  };
  const auto an_hour_ago = storage::HistoryClock::now() - std::chrono::hours(1);
  std::vector<std::string> program_names;
  std::vector<std::string> floor_names;
  for (std::size_t k = 0; k < storage::kKeptSets; ++k) {
    program_names.push_back(storage::SetName(an_hour_ago + std::chrono::milliseconds(k)));
    floor_names.push_back(SetNameOfRound(static_cast<int>(k) + 1));
  }
  const auto in_backups = ByCharacter(List(backups));
  const auto in_floor = ByCharacter(List(floor.backups));
  for (const int i : ticked) {
    const std::string character = CharacterName(i);
    if (std::filesystem::exists(history + character)) continue;
    fill(history + character + "/", program_names, backups, Own(in_backups, character));
    fill(floor.history + character + "/", floor_names, floor.backups, Own(in_floor, character));
  }
  ::sync();
}

struct Result {
  int characters;
  int ticked;
  bool changed;
  std::vector<double> program, floor;
  double Ratio() const { return bench::Median(program) / bench::Median(floor); }
  double ProgramPerCharacter() const { return bench::Median(program) / ticked; }
  double FloorPerCharacter() const { return bench::Median(floor) / ticked; }
};

// The automatic backups of a saves folder of `characters` characters, in a world made below
// `folder` (the system's temporary folder when empty): for each of `ticked_rounds` (how many are
// ticked, spread over the folder, and how many rounds), unchanged and changed.
std::vector<Result> Measure(platform::Application& application, const std::string& folder,
                            int characters, const std::vector<std::pair<int, int>>& ticked_rounds) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir == nullptr ? "" : old_tmpdir;
  if (!folder.empty()) ::setenv("TMPDIR", folder.c_str(), 1);
  const bench::World world;
  if (old_tmpdir == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  }
  for (int i = 0; i < characters; ++i) {
    for (const std::string& file : FilesOf(i)) {
      bench::WriteFile(world.saves + file, std::string(file.ends_with(".d2s") ? 6000 : 300,
                                                       'a' + static_cast<char>(i % 26)));
    }
  }
  world.Preset("Exe path", world.exe);
  platform::ScriptedDialogs dialogs;
  const std::string backups = world.program + "backup/save/";
  const std::string history = world.program + "backup/history/";
  Floor floor{world.game, world.saves, world.root.path() + "floor/save/",
              world.root.path() + "floor/history/"};
  std::filesystem::create_directories(floor.backups);

  std::vector<Result> results;
  int change_round = 0;
  for (const auto& [ticked_count, rounds] : ticked_rounds) {
    std::vector<int> ticked;
    std::set<std::string> names;
    for (int k = 0; k < ticked_count; ++k) {
      ticked.push_back(static_cast<int>(static_cast<long>(k) * characters / ticked_count));
      names.insert(CharacterName(ticked.back()));
    }
    Tfrm_main window(world.program);
    if (window.lb_whereare.Count() != characters) bench::Fail("the characters were not listed");
    // The ticks as a player sets them in the list of characters (the settings keep 51 of them).
    for (int i = 0; i < window.lb_whereare.Count(); ++i) {
      window.lb_whereare.SetChecked(i, names.contains(window.lb_whereare.Item(i)));
    }
    window.cb_asave.SetChecked(true);
    const auto backup = [&] {
      window.bt_activateClick(&window.bt_activate);
      application.ProcessEvents();  // the replaced files are let go
    };
    const auto floor_backup = [&] {
      if (FloorBackup(floor, ticked).size() < ticked.size()) bench::Fail("the floor lost one");
    };
    const auto change = [&] {
      ++change_round;
      for (const int i : ticked) {
        bench::WriteFile(world.saves + CharacterName(i) + ".d2s",
                         std::string(6000, 'A' + static_cast<char>(change_round % 26)));
      }
    };
    // Both backup folders are full before anything is timed, as after a first activation, and
    // each ticked character's history holds as many sets as are kept, the newest of them older
    // than its backup, as after many.
    backup();
    floor_backup();
    FillHistories(ticked, backups, history, floor);
    change();
    backup();
    floor_backup();
    for (const bool changed : {false, true}) {
      Result result{characters, ticked_count, changed, {}, {}};
      for (int round = 0; round < rounds; ++round) {
        if (changed) change();
        // The game's writes reach the disk first, so that neither side waits for them.
        ::sync();
        // In turns, each side first every other time, so that a slower spell of the machine or
        // what one side leaves the disk to do falls on both alike.
        if (round % 2 == 0) {
          result.program.push_back(bench::TimeMs(backup));
          result.floor.push_back(bench::TimeMs(floor_backup));
        } else {
          result.floor.push_back(bench::TimeMs(floor_backup));
          result.program.push_back(bench::TimeMs(backup));
        }
      }
      results.push_back(std::move(result));
    }
    if (!dialogs.shown.empty()) bench::Fail("the automatic backup said something");
    for (const int i : ticked) {
      for (const std::string& file : FilesOf(i)) {
        if (!SameBytes(world.saves + file, backups + file) ||
            !SameBytes(world.saves + file, floor.backups + file)) {
          bench::Fail("not backed up: " + file);
        }
      }
      for (const std::string& sets :
           {history + CharacterName(i), floor.history + CharacterName(i)}) {
        if (List(sets).size() != storage::kKeptSets) {
          bench::Fail("the history of " + CharacterName(i) + " does not hold ten sets");
        }
      }
    }
  }
  application.ProcessEvents();
  return results;
}

// Measures and prints every size on the file system of `folder` ("" for the temporary folder),
// with its summary lines.
void MeasureAll(platform::Application& application, const std::string& folder,
                const std::string& type) {
  std::vector<Result> results = Measure(application, folder, 100, {{1, 31}, {5, 31}, {51, 31}});
  for (Result& r : Measure(application, folder, kLargest, {{100, 11}, {kLargest, 5}})) {
    results.push_back(std::move(r));
  }
  bool all_met = true;
  std::string summary;
  for (const Result& r : results) {
    const bool met = r.Ratio() <= kTargetRatio;
    all_met = all_met && met;
    std::printf(
        "  %4d of %4d ticked, %-9s %2zu rounds: program %8.2f ms, floor %8.2f ms: %.2fx "
        "(%.3f ms a character)\n",
        r.ticked, r.characters, r.changed ? "changed" : "unchanged", r.program.size(),
        bench::Median(r.program), bench::Median(r.floor), r.Ratio(), r.ProgramPerCharacter());
    summary += (summary.empty() ? "" : ", ") + std::to_string(r.ticked) + "/" +
               std::to_string(r.characters) + (r.changed ? " changed " : " unchanged ") +
               bench::Fixed(r.Ratio(), 2) + "x";
  }
  std::fflush(stdout);
  bench::Summary(
      "automatic backup on " + type + " against a safe floor that keeps the same history", summary,
      "<= " + bench::Fixed(kTargetRatio, 2) + "x", all_met);

  // The largest folder's cases, 100 and all ticked: the time per character, of the larger over
  // the smaller.
  std::string growth;
  bool linear = true;
  for (const bool changed : {false, true}) {
    const auto find = [&](int ticked) {
      return *std::find_if(results.begin(), results.end(), [&](const Result& r) {
        return r.characters == kLargest && r.ticked == ticked && r.changed == changed;
      });
    };
    const Result& small = find(100);
    const Result& large = find(kLargest);
    const double program = large.ProgramPerCharacter() / small.ProgramPerCharacter();
    const double floor_growth = large.FloorPerCharacter() / small.FloorPerCharacter();
    linear = linear && program <= kGrowthTarget;
    std::printf(
        "  %-9s time a character at %d ticked over at 100: program %.2fx, floor %.2fx (target "
        "<= %.2fx: %s)\n",
        changed ? "changed" : "unchanged", kLargest, program, floor_growth, kGrowthTarget,
        program <= kGrowthTarget ? "met" : "NOT met");
    growth += std::string(growth.empty() ? "" : ", ") + (changed ? "changed " : "unchanged ") +
              bench::Fixed(program, 2) + "x (floor " + bench::Fixed(floor_growth, 2) + "x)";
  }
  std::fflush(stdout);
  bench::Summary("automatic backup on " + type + ", time a character at " +
                     std::to_string(kLargest) + " ticked over at 100",
                 growth, "<= " + bench::Fixed(kGrowthTarget, 2) + "x", linear);
}

}  // namespace

int main() {
  // The floor keeps every new file open until it is flushed: for 2,000 characters, more than some
  // systems allow at first.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 2 * kLargest + 256) {
    bench::Fail("the floor needs " + std::to_string(2 * kLargest + 256) + " open files");
  }
  platform::Application application;
  application.SetTitle("Tandrivel");

  const bench::TempFolder images;
  const std::string disk = bench::FileSystemType(images.path());
  std::printf(
      "Automatic backup of ticked characters of 5 to 8 files, unchanged and changed, beside a "
      "safe floor\nthat keeps the same history, ratio of the medians. Beyond the floor, the "
      "program asks of each file\nit replaces, each set it reads and each file of a set it "
      "removes what it is, and holds each set\nit makes locked against another running copy "
      "(more system calls for each character, which show\nmost where flushes are quick, as on "
      "xfs); and past 256 copies it goes in parts of 256, each a\nstep with its own record and "
      "flushes, so as to keep no more files open than a process may (at\n2,000 changed "
      "characters about a tenth of its time on btrfs, some hundredths on xfs)\n");
  std::printf("On the temporary folder's disk (%s)\n", disk.c_str());
  std::fflush(stdout);
  MeasureAll(application, "", disk);

  const bench::SharingFileSystems sharing(images.path());
  for (const auto& [type, mount] : sharing.All()) {
    if (mount->path().empty()) {
      std::printf("On %s: skipped (%s)\n", type.c_str(), mount->why_not().c_str());
      continue;
    }
    std::printf("On %s, an image of its own on a loop device\n", type.c_str());
    std::fflush(stdout);
    MeasureAll(application, mount->path(), type);
  }
  return 0;
}
