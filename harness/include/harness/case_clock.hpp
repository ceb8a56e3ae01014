#pragma once
// The measured time of a case (--report-time, --ensure-time) starts with its
// body. A case that first waits its turn for something it shares with the
// other cases would otherwise be timed for the queue before it, which grows
// with the thread count and says nothing about the case.

namespace harness {

// Starts the running case's measured time again from now; called once the
// case holds what it waited for. The warning about a case running for over
// 60 seconds still counts from the case's start. Does nothing on a thread
// that is not running a case, including threads a case starts.
void restart_case_clock();

}  // namespace harness
