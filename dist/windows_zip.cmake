# Makes the Windows download: a zip of the program, LICENSE.txt and README.txt, the texts with
# Windows line ends. Run with cmake -P and:
#   PROGRAM  the built tandrivel.exe     STRIP    the strip tool for it ("" to copy it as it is)
#   LICENSE  the licence                 README   the text for Windows players
#   STAGE    a folder to lay out in      ZIP      the zip to make
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
if(STRIP)
  execute_process(COMMAND "${STRIP}" -o "${STAGE}/tandrivel.exe" "${PROGRAM}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${STRIP} could not strip ${PROGRAM}")
  endif()
else()
  file(COPY_FILE "${PROGRAM}" "${STAGE}/tandrivel.exe")
endif()
foreach(pair "${LICENSE}|LICENSE.txt" "${README}|README.txt")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${STAGE}/${name}" "${text}")
endforeach()
file(REMOVE "${ZIP}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip tandrivel.exe LICENSE.txt README.txt
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not make ${ZIP}")
endif()
