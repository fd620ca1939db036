# Compiles files into the executable as byte arrays, so the program needs nothing beside it.
#   tandrivel_embed_assets(TARGET target OUTPUT name.cpp FILES a.bgra ${CMAKE_CURRENT_BINARY_DIR}/b.bgra)
# generates a source that defines assets::Find(std::string_view name) -> std::string_view (empty
# when unknown), each asset aligned to 16 bytes; the name of an asset is its file name without folder. A relative file is taken
# from the current source folder; a file made by the build is given by its absolute path, and
# the generated source is remade whenever it changes.
set(_tandrivel_embed_script ${CMAKE_CURRENT_LIST_DIR}/EmbedAssetsScript.cmake)

function(tandrivel_embed_assets)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  set(inputs)
  set(names)
  foreach(f IN LISTS ARG_FILES)
    if(IS_ABSOLUTE "${f}")
      set(path "${f}")
    else()
      set(path "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
    endif()
    get_filename_component(name "${path}" NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "tandrivel_embed_assets: two assets are named ${name}")
    endif()
    list(APPEND names "${name}")
    list(APPEND inputs "${path}")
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
