#pragma once

// The names of the temporary files that a copy writes before they take their target's place, on
// every platform the same, so that the leftovers of a killed copy are known as such. Private to
// storage/.
#include <string>
#include <string_view>

namespace storage {

// A fresh temporary name for a file that will replace `target`, in the target's folder:
// "." + the target's name + ".tandrivel-" + six random lowercase letters or digits, the target's
// name cut short where the whole would be longer than a file name may be.
std::string TemporaryNameFor(const std::string& target);

// True when `name` (a bare name) is one that TemporaryNameFor gives.
bool IsTemporaryName(std::string_view name);

// A fresh name for the record of a step in `folder` (which ends with the separator, or is "" for
// the current folder): ".tandrivel-step-" and six random lowercase letters or digits. No
// temporary name is one of these.
std::string StepRecordNameIn(const std::string& folder);

// True when `name` (a bare name) is one that StepRecordNameIn gives.
bool IsStepRecordName(std::string_view name);

// A fresh name for the record of a switch of characters' sets in `folder`: ".tandrivel-switch-"
// and six random lowercase letters or digits; neither a temporary name nor a step record's.
std::string SwitchRecordNameIn(const std::string& folder);
bool IsSwitchRecordName(std::string_view name);

// True the first time it is asked about `folder` in this run. Only a copy that was killed leaves
// a temporary file behind, so one look at a folder for leftovers is enough.
bool FirstLookForLeftovers(const std::string& folder);

}  // namespace storage
