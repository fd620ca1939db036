#pragma once

// Sets of characters that take turns in the game's saves folder: switching one set out and
// another in as one step, which a kill cannot cut in two.
#include <string>
#include <vector>

#include "storage/files.h"

namespace storage {

// One switch: every file of `saves` goes into `out`, where the set that was in the game waits;
// then every file of `in` (the set that comes in; missing or "" for a set with no characters)
// comes into `saves`. Folders end with the separator. The record of the step is kept in
// `records` (the program's own folder), with `note`.
struct SetSwitch {
  std::string saves;
  std::string out;
  std::string in;
  std::string records;
  std::string note;
};

struct SwitchOutcome {
  enum class State {
    kDone,          // every file is in its new place
    kNothingMoved,  // a file could not be moved: every file is where it was
    // A file could not be moved once others had been: the step stays recorded, and
    // CompleteSwitches completes it later (every file then ends in its new place).
    kUnfinished,
  };
  State state = State::kDone;
  std::string path;       // the file (or folder) that could not be moved, read or written
  CopyResult cause;       // why; FileError::kOther with no code when `path` is in the way in `out`
  bool occupied = false;  // `out` holds a file of the name of one that would go there
  bool ok() const { return state == State::kDone; }
};

// Makes the switch `change`. Only files move (the program's own temporary files and records
// stay); anything else in the folders stays where it is. Where `saves` and the two other
// folders lie on one file system, each file is renamed (fast at any size); elsewhere each is
// copied and on disk in its new place before any old one goes. Before the first file moves, the
// record of the whole step is on disk in `records`; it stays once the step is done, for the
// caller to do what its note says (record which set is in the game) and then remove it with
// CompleteSwitches, so that a kill in between leaves the note to the next start. `out` is made
// when it is missing; nothing moves when it holds a file of the name of one that would go there.
SwitchOutcome SwitchCharacters(const SetSwitch& change);

// Completes the switches that a kill, or a failure after their first move, cut short, found in
// `records`, and removes their records: every file ends where the switch takes it. The notes of
// the switches found, completed now or found complete already, in the order they were found; a
// switch that still cannot be completed (a file held) stays recorded for a later call.
std::vector<std::string> CompleteSwitches(const std::string& records);

// True when `records` holds the record of a switch that is not complete.
bool SwitchPending(const std::string& records);

}  // namespace storage
