# Compiles files into the executable as byte arrays, so the program needs nothing beside it.
#   tandrivel_embed_assets(TARGET target NAMESPACE ns FILES a.svg b.png)
# generates a source that defines ns::Find(std::string_view name) -> std::string_view (empty when
# unknown); the name of an asset is its file name without folder.
set(_tandrivel_embed_script ${CMAKE_CURRENT_LIST_DIR}/EmbedAssetsScript.cmake)

function(tandrivel_embed_assets)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  set(inputs)
  foreach(f IN LISTS ARG_FILES)
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  string(REPLACE ";" "|" joined "${inputs}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${out}" "-DINPUTS=${joined}" -P ${_tandrivel_embed_script}
    DEPENDS ${inputs} ${_tandrivel_embed_script}
    COMMENT "Embedding artwork"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${out})
endfunction()
