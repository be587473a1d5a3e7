# SPDX-License-Identifier: MIT
# Compiles, with the very command the build uses for a test of one layer, a source that
# includes first a header that layer may use and then one of a layer it does not link.
# It passes only when the compiler stops at the second include because no include root
# holds it: a success, or a failure for any other reason, means the roots no longer keep
# that layer's tests from reaching up.
#
# cmake -DCOMMANDS=compile_commands.json -DTEST_SOURCE=<a test's .cpp> -DALLOWED=<header>
#       -DFORBIDDEN=<header> -DSOURCE_ROOT=<project> -DWORK_DIR=<scratch> -P check_layer_reach.cmake

foreach(var COMMANDS TEST_SOURCE ALLOWED FORBIDDEN SOURCE_ROOT WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
# A misspelt header would be missing everywhere and prove nothing.
foreach(header ${ALLOWED} ${FORBIDDEN})
  if(NOT EXISTS ${SOURCE_ROOT}/tests/${header} AND NOT EXISTS ${SOURCE_ROOT}/${header})
    message(FATAL_ERROR "${header} is no header of the project")
  endif()
endforeach()
if(NOT EXISTS ${COMMANDS})
  message(FATAL_ERROR "${COMMANDS} is missing: the build must export its compile commands")
endif()

file(READ ${COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
unset(command)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file STREQUAL TEST_SOURCE)
    string(JSON command GET "${commands}" ${i} command)
    string(JSON directory GET "${commands}" ${i} directory)
    break()
  endif()
endforeach()
if(NOT DEFINED command)
  message(FATAL_ERROR "${COMMANDS} has no command for ${TEST_SOURCE}")
endif()

# The test's own flags, include roots and definitions, without its output and its
# dependency file, which belong to the real build.
separate_arguments(words UNIX_COMMAND "${command}")
set(compile)
set(skip FALSE)
foreach(word IN LISTS words)
  if(skip)
    set(skip FALSE)
  elseif(word MATCHES "^-(o|c|MT|MF|MQ)$")
    set(skip TRUE)
  elseif(NOT word MATCHES "^-(MD|MMD)$")
    list(APPEND compile "${word}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
set(probe ${WORK_DIR}/probe.cpp)
file(WRITE ${probe} "#include \"${ALLOWED}\"\n#include \"${FORBIDDEN}\"\n")
set(ENV{LC_ALL} C)
execute_process(COMMAND ${compile} -fsyntax-only ${probe}
  WORKING_DIRECTORY ${directory} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)

if(status EQUAL 0)
  message(FATAL_ERROR "${FORBIDDEN} is within reach of ${TEST_SOURCE}'s include roots")
endif()
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" header "${FORBIDDEN}")
set(missing "probe\\.cpp:2:[0-9]+: fatal error: (${header}: No such file or directory|'${header}' file not found)")
string(REGEX MATCHALL "error:" errors "${out}")
list(LENGTH errors errorCount)
if(NOT out MATCHES "${missing}" OR NOT errorCount EQUAL 1)
  message(FATAL_ERROR "the probe failed, but not only for want of ${FORBIDDEN}:\n${out}")
endif()
message(STATUS "${FORBIDDEN} is out of reach, as it should be")
