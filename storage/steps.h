#pragma once

// Steps that change several files of one folder as one: a record of the step is written and on
// disk before its first file changes, and removed once the last has, so that a step cut short
// (the program killed, the system down) is completed from the files it had made ready the next
// time the program looks at that folder. Private to storage/.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files.h"

namespace storage {

// One change of a step: `ready` (a complete file on disk, in the same folder) takes the place of
// `target`; or, with `ready` empty, `target` is removed. Full paths. The changes of one `group`
// (one character's files) are made all of them or none.
struct StepChange {
  std::string target;
  std::string ready;
  std::size_t group = 0;
};

struct StepResult {
  std::vector<CopyResult> results;  // one for each change, in their order
  // A group had some of its changes made and others failed: the record stays, with the ready
  // files its failed changes still need, for a later look at the folder to complete. Ready files
  // of the step that are still there must then be left where they are.
  bool unfinished = false;
};

// Makes `changes`, all in `folder` (ending with the separator, or "" for the current folder), as
// one step: group after group, its removals, then its renames; then the folder is flushed. The
// record is written when there is more than one change, or a `note` to keep with it. When the
// record cannot be written, nothing is changed and every change fails. When a group's first
// change fails, none of that group is made (its ready files are removed) and the others go on.
// A step with a note keeps its record when it is complete, for CompleteSteps to remove.
StepResult MakeStep(const std::string& folder, const std::vector<StepChange>& changes,
                    const std::string& note = {});

// A name or a note as a line of a record holds it: "%", space, tab, CR and LF written as "%" and
// two hexadecimal digits; and back, nothing for a text that no record holds.
std::string EscapeRecordText(std::string_view text);
std::optional<std::string> UnescapeRecordText(std::string_view text);

}  // namespace storage
