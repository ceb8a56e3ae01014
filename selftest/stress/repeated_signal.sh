#!/usr/bin/env bash
# The long form of the repeated stop signal test of cases_test: a stop signal
# sent twice, as a timeout sends it (to the program, then to its group), with
# no gap or a few milliseconds between the copies, STRESS_SIGNAL_ROUNDS times
# (default 500). Every run must end by the signal with its tools stopped and
# no home left.
#
#   selftest/stress/repeated_signal.sh [BUILD]

source "$(dirname "$0")/lib.sh"
CASES_TEST=$BUILD/selftest/cases/cases_test
require_built "$CASES_TEST" "$PROGRAM"

STRESS_SIGNAL_ROUNDS=${STRESS_SIGNAL_ROUNDS:-500} \
    "$CASES_TEST" --gtest_filter='ToolProcesses.RepeatedStopSignalStillStopsTheToolsAndRemovesTheHomes'
