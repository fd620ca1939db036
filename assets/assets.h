#pragma once

#include <string_view>

// The program's artwork, compiled into the executable.
namespace assets {

// The bytes of the asset with this file name (for example "background.png"); empty when unknown.
std::string_view Find(std::string_view name);

}  // namespace assets
