#pragma once
// Output of a case goes to the capture buffer of its thread when capture is on.
// In a program whose main calls the entry, whatever it writes through the C
// streams stdout and stderr (printf, puts, std::cout, std::cerr, std::clog)
// takes the same way from before main on; print/eprint write to it directly.
// Linking the harness without calling the entry leaves those streams alone.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace harness {

void print(std::string_view text);   // like writing to std::cout
void eprint(std::string_view text);  // like writing to std::cerr

// A thread that starts with the capture target of the thread that creates it.
// A failed check on it is reported into that target; join() then says so.
class CapturingThread {
public:
    explicit CapturingThread(std::function<void()> body);
    CapturingThread(CapturingThread&&) = default;
    CapturingThread& operator=(CapturingThread&&) = default;
    ~CapturingThread();  // joins when still joinable
    // Waits for the thread; false when it ended by a failure.
    bool join();

private:
    std::thread thread_;
    std::shared_ptr<bool> failed_;
};

}  // namespace harness
