# Read by CTest each time it starts (TEST_INCLUDE_FILES of the Windows build):
# registers each test of the Linux program that starts the Windows tools
# through Wine as a CTest test of its own, as the program lists them now. The
# program is built in another build folder, so its tests are listed when
# CTest runs rather than after a link here, and a new mode of the stand-in
# counts without a new configuration.
# Set by the including file: WINE_RUNNER_PROGRAM, WINE_RUNNER_ENVIRONMENT (a
# list of NAME=value), WINE_RUNNER_FIXTURE (the shared prefix's fixture).

if(NOT EXISTS "${WINE_RUNNER_PROGRAM}")
  # A test that fails, naming what is missing, rather than tests silently gone.
  add_test(cases.wine_runner.NOT_BUILT "${WINE_RUNNER_PROGRAM}")
  return()
endif()
execute_process(
  COMMAND "${WINE_RUNNER_PROGRAM}" --gtest_list_tests
  TIMEOUT 60
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  add_test(cases.wine_runner.NOT_LISTED sh -c "echo \"$0\" cannot list its tests >&2; exit 1" "${WINE_RUNNER_PROGRAM}")
  return()
endif()

# Wine's loader now and then fails on its own, about one start from Linux in
# five thousand: it ends before the tool said a word, and the program rightly
# fails the case. Each test starts Wine a dozen times or so, so a failed test
# runs again, in the same prefix, and says so; a fault of ours fails every
# time. Up to three times in all. (A start that met the test's Wine server
# ending failed far more often; each test now keeps its server up, see
# selftest/cases/wine_runner_test.cpp.)
set(once_more [=["$0" "$1" || { echo 'failed; once more' >&2; sleep 2; "$0" "$1"; } || { echo 'failed again; a last time' >&2; sleep 2; "$0" "$1"; }]=])
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+\\.)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)")
    set(name "${suite}${CMAKE_MATCH_1}")
    add_test("cases.wine_runner.${name}" sh -c "${once_more}" "${WINE_RUNNER_PROGRAM}" "--gtest_filter=${name}")
    # One at a time: a test checks that nothing but Wine's own is left in the
    # prefix after its runs. A filter that matched nothing is no pass.
    set_tests_properties("cases.wine_runner.${name}" PROPERTIES
      ENVIRONMENT "${WINE_RUNNER_ENVIRONMENT}"
      FIXTURES_REQUIRED "${WINE_RUNNER_FIXTURE}"
      RESOURCE_LOCK "${WINE_RUNNER_FIXTURE}"
      FAIL_REGULAR_EXPRESSION "0 tests from 0 test suites ran")
  endif()
endforeach()
