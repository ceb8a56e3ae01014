# primer_discover_cases(<target>
#     [TOOL_TARGETS <tool>...]
#     [TOOLS <tool>=<path>...]
#     [TEST_PREFIX <prefix>]
#     [LABELS <label>...]
#     [ENVIRONMENT <name>=<value>...]
#     [DISCOVERY_TIMEOUT <seconds>])
#
# Registers every case of the harness-based test program <target> as a CTest
# test of its own. After each link of <target> the program lists its cases
# (`--list --format terse`); each becomes a test named <prefix><case> that runs
# `<target> --exact <case>`, so `ctest -R`, `-L`, `-j` and `--output-junit`
# work case by case.
#
#   TOOL_TARGETS       executables the cases start; each test gets
#                      BUILD_EXE_<tool>=<path of the tool's file>
#   TOOLS              the same for tools built elsewhere: each test gets
#                      BUILD_EXE_<tool>=<path>
#   TEST_PREFIX        default "<target>."
#   LABELS             default <target>; lets `ctest -L` pick the cases alone
#   ENVIRONMENT        further variables each test gets, such as the
#                      program's own settings
#   DISCOVERY_TIMEOUT  seconds the listing may take, default 10 (120 with
#                      an emulator)
#
# In a cross build the program is listed and run through
# CMAKE_CROSSCOMPILING_EMULATOR.
# Cases the program reports as ignored are registered but DISABLED, so CTest
# shows them without running them. A build whose program cannot list its cases
# fails at the link step, naming the program and what it said. The tool paths
# are read by CTest from a file that each configure rewrites, so a changed
# path counts from the next `ctest` on, without a new link.

set(_PRIMER_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PrimerCaseDiscoveryScript.cmake)

function(primer_discover_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;DISCOVERY_TIMEOUT" "TOOL_TARGETS;TOOLS;LABELS;ENVIRONMENT")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "primer_discover_cases: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "primer_discover_cases: ${target} is not a target")
  endif()
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "${target}.")
  endif()
  if(NOT DEFINED arg_LABELS)
    set(arg_LABELS ${target})
  endif()
  if(NOT DEFINED arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 10)
    # An emulator's first start sets itself up first (Wine: about 12 s).
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set(arg_DISCOVERY_TIMEOUT 120)
    endif()
  endif()

  set(environment "")
  foreach(tool IN LISTS arg_TOOL_TARGETS)
    list(APPEND environment "BUILD_EXE_${tool}=$<TARGET_FILE:${tool}>")
  endforeach()
  foreach(tool IN LISTS arg_TOOLS)
    if(NOT tool MATCHES "^([A-Za-z0-9_]+)=(.+)$")
      message(FATAL_ERROR "primer_discover_cases: TOOLS takes <tool>=<path>, not '${tool}'")
    endif()
    list(APPEND environment "BUILD_EXE_${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
  endforeach()
  foreach(setting IN LISTS arg_ENVIRONMENT)
    if(NOT setting MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
      message(FATAL_ERROR "primer_discover_cases: ENVIRONMENT takes <name>=<value>, not '${setting}'")
    endif()
    list(APPEND environment "${setting}")
  endforeach()
  # The generated tests take their environment from this variable, which the
  # include file below sets.
  set(environment_variable "${target}_CASE_ENVIRONMENT")

  # The settings travel to the build step as a generated file: paths are only
  # known at generation time, and a file needs none of the quoting that lists
  # on a command line would.
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases)
  file(GENERATE OUTPUT ${base}_settings.cmake CONTENT
"set(PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(EMULATOR [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(TEST_PREFIX [==[${arg_TEST_PREFIX}]==])
set(LABELS [==[${arg_LABELS}]==])
set(ENVIRONMENT_VARIABLE [==[${environment_variable}]==])
set(WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(TIMEOUT [==[${arg_DISCOVERY_TIMEOUT}]==])
set(CTEST_FILE [==[${base}_tests.cmake]==])
")

  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_tests.cmake
    COMMAND ${CMAKE_COMMAND} -D SETTINGS=${base}_settings.cmake -P ${_PRIMER_DISCOVERY_SCRIPT}
    COMMENT "Listing the cases of ${target} for CTest"
    VERBATIM)

  # Until the first build there is nothing to list; a placeholder test says so
  # instead of the cases silently missing.
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"set(${environment_variable} [==[${environment}]==])
if(EXISTS [==[${base}_tests.cmake]==])
  include([==[${base}_tests.cmake]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
