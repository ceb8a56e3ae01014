#pragma once
// A run cut short by an interrupt, termination or hang-up signal.

namespace harness::core {

// Lives for as long as a run has cases to look after. A stop signal meanwhile
// stops every child process of the program (so that cases blocked on one
// fail and unwind), and asks the run loop, through interrupted(), to start
// and report nothing more; once the run's cases have unwound, the end of
// this object ends the program as the signal would have. Outside a run such
// a signal ends the program at once.
class InterruptibleRun {
public:
    InterruptibleRun();
    ~InterruptibleRun();
    InterruptibleRun(const InterruptibleRun&) = delete;
    InterruptibleRun& operator=(const InterruptibleRun&) = delete;

    bool interrupted() const;
};

// Whether a stop signal has come during a run: any thread may ask.
bool stop_requested();

}  // namespace harness::core
