# Checks the case discovery against stand-in programs: what it registers, how
# CTest then runs it, and that a listing it cannot trust stops the build.
# Run as: cmake -D WORK_DIR=<empty scratch folder> -P PrimerCaseDiscoveryTest.cmake

cmake_minimum_required(VERSION 3.25)
set(script ${CMAKE_CURRENT_LIST_DIR}/PrimerCaseDiscoveryScript.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# A stand-in program: `--list ...` prints LISTING (IGNORED with --ignored) and
# exits LIST_STATUS; `--exact [--] NAME` prints a run of one case, or of none
# for the name "vanished" (a case that left the program after discovery); a
# NAME that starts with "-" without "--" before it is a bad option, as in the
# real program.
function(stand_in name listing ignored list_status)
  file(WRITE ${WORK_DIR}/${name}
"#!/bin/sh
if [ \"$1\" = --list ]; then
  if [ \"$4\" = --ignored ]; then printf '${ignored}'; else printf '${listing}'; fi
  exit ${list_status}
fi
shift
case \"$1\" in
  --) shift ;;
  -*) echo \"error: Unrecognized option: $1\" >&2; exit 101 ;;
esac
if [ \"$1\" = vanished ]; then echo 'running 0 tests'; exit 0; fi
echo \"running 1 test for $1 with $BUILD_EXE_tool\"
")
  file(CHMOD ${WORK_DIR}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# Runs the discovery on stand-in NAME; sets `result`, `output` and the
# generated CTest file's path `tests`.
function(discover name)
  file(WRITE ${WORK_DIR}/${name}_settings.cmake
"set(PROGRAM [==[${WORK_DIR}/${name}]==])
set(TEST_PREFIX [==[p.]==])
set(LABELS [==[p;cases]==])
set(ENVIRONMENT_VARIABLE [==[p_environment]==])
set(WORKING_DIRECTORY [==[${WORK_DIR}]==])
set(TIMEOUT 10)
set(CTEST_FILE [==[${WORK_DIR}/${name}_tests.cmake]==])
")
  execute_process(COMMAND ${CMAKE_COMMAND} -D SETTINGS=${WORK_DIR}/${name}_settings.cmake -P ${script}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
  set(tests ${WORK_DIR}/${name}_tests.cmake PARENT_SCOPE)
endfunction()

# A good listing: benchmarks are left out, ignored cases disabled, a name
# that looks like an option is passed after "--".
stand_in(good "plain: test\\nwith_ignore: test\\n-dashed: test\\nspeed: benchmark\\nvanished: test\\n"
         "with_ignore: test\\n" 0)
discover(good)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "good listing rejected: ${output}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/ctest)
file(WRITE ${WORK_DIR}/ctest/CTestTestfile.cmake
  "set(p_environment [==[BUILD_EXE_tool=/the tool]==])\ninclude([==[${tests}]==])\n")
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N -L cases WORKING_DIRECTORY ${WORK_DIR}/ctest OUTPUT_VARIABLE listed)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" listed "${listed}")
string(REGEX REPLACE "Test +#[0-9]+: " "" listed "${listed}")
if(NOT listed STREQUAL "p.plain;p.with_ignore (Disabled);p.-dashed;p.vanished")
  message(FATAL_ERROR "registered: ${listed}")
endif()

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -V WORKING_DIRECTORY ${WORK_DIR}/ctest
  OUTPUT_VARIABLE run ERROR_VARIABLE run_err)
foreach(fragment
    "running 1 test for plain with /the tool"
    "running 1 test for -dashed with /the tool"
    "p[.]with_ignore [.]*[*]*Not Run [(]Disabled[)]"
    "p[.]vanished [.]*[*]*Failed"
    "67% tests passed, 1 tests failed out of 3")
  if(NOT run MATCHES "${fragment}")
    message(FATAL_ERROR "the ctest run lacks '${fragment}':\n${run}${run_err}")
  endif()
endforeach()

# Listings that cannot be trusted stop the build with the program's words.
stand_in(garbled "plain: test\\nwarning: stray line\\n" "" 0)
stand_in(failing "error: no listing today\\n" "" 101)
foreach(case "garbled;Unexpected line in the case listing of .*garbled: warning: stray line"
              "failing;Cannot list the cases of .*failing [(]101[)]:.*error: no listing today")
  list(GET case 0 name)
  list(GET case 1 pattern)
  discover(${name})
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps long messages
  if(result EQUAL 0 OR NOT output MATCHES "${pattern}" OR EXISTS "${tests}")
    message(FATAL_ERROR "${name}: status ${result}, tests written: ${tests}, said: ${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
