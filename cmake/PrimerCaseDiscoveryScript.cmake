# Run by primer_discover_cases after each link: lists the program's cases and
# writes the CTest file that registers one test per case.
# Input: -D SETTINGS=<file written by primer_discover_cases>.

cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

# Wraps `text` in a bracket argument whose closing bracket cannot occur in it.
function(bracket out text)
  set(level "")
  while(1)
    string(FIND "${text}" "]${level}]" at)
    if(at EQUAL -1)
      break()
    endif()
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

# The names of the listed cases, in listing order. Extra arguments narrow the
# listing (e.g. --ignored).
function(list_cases out)
  execute_process(
    COMMAND ${EMULATOR} ${PROGRAM} --list --format terse ${ARGN}
    WORKING_DIRECTORY ${WORKING_DIRECTORY}
    TIMEOUT ${TIMEOUT}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "Cannot list the cases of ${PROGRAM} (${status}):\n${errors}${listing}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^(.*): (test|benchmark)$")
      message(FATAL_ERROR "Unexpected line in the case listing of ${PROGRAM}: ${line}")
    endif()
    # Benchmarks only run under --bench; as tests they would report ignored.
    if(CMAKE_MATCH_2 STREQUAL "test")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

list_cases(cases)
list_cases(ignored_cases --ignored)

bracket(program_arg "${PROGRAM}")
# The emulator may be a command with arguments of its own.
set(emulator_args "")
foreach(part IN LISTS EMULATOR)
  bracket(part_arg "${part}")
  string(APPEND emulator_args "${part_arg} ")
endforeach()
set(program_arg "${emulator_args}${program_arg}")
bracket(directory_arg "${WORKING_DIRECTORY}")
bracket(labels_arg "${LABELS}")

set(content "# Generated from `${PROGRAM} --list`; rewritten after each build.\n")
set(seen "")
foreach(name IN LISTS cases)
  if(name IN_LIST seen)
    message(FATAL_ERROR "${PROGRAM} lists the case ${name} twice")
  endif()
  list(APPEND seen "${name}")

  bracket(test_arg "${TEST_PREFIX}${name}")
  bracket(name_arg "${name}")
  # A name that looks like an option must not be read as one.
  set(separator "")
  if(name MATCHES "^-")
    set(separator " --")
  endif()
  set(disabled "")
  if(name IN_LIST ignored_cases)
    set(disabled " DISABLED TRUE")
  endif()
  # A filter that matches nothing runs zero cases and exits 0; that must not
  # count as a pass.
  string(APPEND content
    "add_test(${test_arg} ${program_arg} --exact${separator} ${name_arg})\n"
    "set_tests_properties(${test_arg} PROPERTIES WORKING_DIRECTORY ${directory_arg}"
    " LABELS ${labels_arg} ENVIRONMENT \"\${${ENVIRONMENT_VARIABLE}}\""
    " FAIL_REGULAR_EXPRESSION [[running 0 tests]]${disabled})\n")
endforeach()

file(WRITE ${CTEST_FILE} "${content}")
