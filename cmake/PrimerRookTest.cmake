# Checks that PRIMER_ROOK chooses the tool of the cases' CTest tests: under
# `ctest -L primer_first_run` a build configured with a working tool passes,
# the same build configured with a crashing tool fails every case, a build
# configured without it names the reference rook, and PRIMER_HOST_CHECKS=ON
# runs every case with the host checks on.
# Run as: cmake -D SOURCE_DIR=<project> -D BUILD_DIR=<its build folder>
#               -D REFERENCE_ROOK=<built rook> -D WORK_DIR=<scratch folder>
#               -D CHECK=<reference|crashing|host_checks>
#               -P PrimerRookTest.cmake
# Each CHECK is one of the three builds above, a test of its own: under Wine
# the three in one took most of the suite's limit for a test.
#
# Configuring a second build of the project is cheap; building its program is
# not. The scratch build therefore borrows the case list that the real build's
# program wrote, and so runs the real build's program against the crashing
# tool.

cmake_minimum_required(VERSION 3.25)
set(cases_file tests/primer_first_run_cases_tests.cmake)
set(include_file tests/primer_first_run_cases_include.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Every case must run: as many as the self-tests list.
file(STRINGS ${SOURCE_DIR}/selftest/common/case_names.hpp case_names
  REGEX "^inline const std::string [A-Z] = \"[^\"]*\";$")
list(LENGTH case_names case_count)
if(case_count EQUAL 0)
  message(FATAL_ERROR "no case names in ${SOURCE_DIR}/selftest/common/case_names.hpp")
endif()

file(READ ${BUILD_DIR}/CMakeCache.txt cache)
if(cache MATCHES "\nPRIMER_ROOK:FILEPATH=\n")
  file(READ ${BUILD_DIR}/${include_file} environment)
  string(FIND "${environment}" "[BUILD_EXE_rook=${REFERENCE_ROOK}]" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "without PRIMER_ROOK the cases do not run ${REFERENCE_ROOK}:\n${environment}")
  endif()
endif()

# Configures the scratch build with PRIMER_ROOK=<rook> and any further cache
# settings, and runs the cases; sets `result` and `run` (the whole output).
function(run_cases rook)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja -DPRIMER_SELFTEST=OFF
            -DPRIMER_ROOK=${rook} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring with PRIMER_ROOK=${rook} failed:\n${out}${err}")
  endif()
  file(COPY_FILE ${BUILD_DIR}/${cases_file} ${WORK_DIR}/build/${cases_file})
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/build -L primer_first_run -V
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${status} PARENT_SCOPE)
  set(run "${out}${err}" PARENT_SCOPE)
endfunction()

if(NOT CHECK MATCHES "^(reference|crashing|host_checks)$")
  message(FATAL_ERROR "CHECK must be reference, crashing or host_checks, not '${CHECK}'")
endif()

# The scratch build's own rook is never built, so only a PRIMER_ROOK that
# reaches the tests lets them pass.
if(CHECK STREQUAL "reference")
  run_cases(${REFERENCE_ROOK})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the cases failed against PRIMER_ROOK=${REFERENCE_ROOK}:\n${run}")
  endif()
endif()

if(CHECK STREQUAL "crashing")
  file(WRITE ${WORK_DIR}/crashing_rook "#!/bin/sh\nkill -SEGV $$\n")
  file(CHMOD ${WORK_DIR}/crashing_rook PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  run_cases(${WORK_DIR}/crashing_rook)
  if(result EQUAL 0 OR NOT run MATCHES "0% tests passed, ${case_count} tests failed out of ${case_count}" OR run MATCHES "must be built")
    message(FATAL_ERROR "the cases did not all fail on the crashing PRIMER_ROOK (${result}):\n${run}")
  endif()
endif()

# PRIMER_HOST_CHECKS=ON registers the cases with the host checks on, and the
# reference rook passes them so.
if(CHECK STREQUAL "host_checks")
  run_cases(${REFERENCE_ROOK} -DPRIMER_HOST_CHECKS=ON)
  string(REGEX MATCHALL "host checks on: " banners "${run}")
  list(LENGTH banners banner_count)
  if(NOT result EQUAL 0 OR NOT banner_count EQUAL case_count)
    message(FATAL_ERROR "with PRIMER_HOST_CHECKS=ON the cases did not all pass with the host checks on:\n${run}")
  endif()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
