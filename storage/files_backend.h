#pragma once

#include <string>

// What each platform's file operations give the platform-neutral part (files.cpp). Private to
// storage/.
namespace storage {

// Makes `link` a second name of the file `existing`; false when the file system cannot, or when
// `link` exists already.
bool LinkNewName(const std::string& existing, const std::string& link);

// Puts the folder's entries (new names in it, folders made in it) on disk where the platform
// lets a folder be flushed; nothing is said about a failure, which the caller could not act on.
void FlushFolder(const std::string& folder);

}  // namespace storage
