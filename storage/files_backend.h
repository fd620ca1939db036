#pragma once

#include <string>

// What each platform's file operations give the platform-neutral part (files.cpp). Private to
// storage/.
namespace storage {

// True where the file system ignores the letter case of names (Windows), so that the program's
// own matching of names does the same.
extern const bool kNamesIgnoreCase;

// Makes `link` a second name of the file `existing`; false when the file system cannot, or when
// `link` exists already.
bool LinkNewName(const std::string& existing, const std::string& link);

}  // namespace storage
