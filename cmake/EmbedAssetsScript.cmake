# Script mode: writes OUTPUT, a C++ source holding the bytes of every file in INPUTS ("|"-separated).
string(REPLACE "|" ";" inputs "${INPUTS}")
set(body "")
set(table "")
set(index 0)
foreach(path IN LISTS inputs)
  get_filename_component(name ${path} NAME)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char asset_${index}[] = {${bytes} '\\0'};\n")
  string(APPEND table "    {\"${name}\", std::string_view(asset_${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from the files in assets/; do not edit.
#include \"assets/assets.h\"

#include <utility>

namespace assets {
namespace {
${body}
const std::pair<std::string_view, std::string_view> kTable[] = {
${table}};
}  // namespace

std::string_view Find(std::string_view name) {
  for (const auto& [asset_name, data] : kTable) {
    if (asset_name == name) return data;
  }
  return {};
}
}  // namespace assets
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
