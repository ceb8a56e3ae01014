#include "core/process_setup.hpp"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "core/failure_report.hpp"
#include "core/thread_context.hpp"
#include "harness/failure.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/process.hpp"
#include "platform/standard_descriptors.hpp"
#include "platform/thread.hpp"

namespace harness::core {
namespace {

[[noreturn]] void on_terminate() {
    std::string message = "the process cannot continue";
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const Failure& failure) {
            message = failure.message;
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
    }
    abort_with(failure_report("<unknown>", message, 0));
}

}  // namespace

void abort_with(std::string_view report) {
    // On the way to abort a write error has nowhere to go.
    if (CaptureBuffer* const capture = std::exchange(this_thread().capture, nullptr))
        (void)platform::write_all(1, capture->take());
    (void)platform::write_all(2, report);
    std::abort();
}

void prepare_process() {
    // Before anything of ours is opened: a pipe that landed on a closed
    // stdout would take the report for its own bytes. Should it fail, a
    // closed stream stays closed and the program goes on as it would have.
    (void)platform::fill_closed_standard_descriptors();
    this_thread().name = "main";
    platform::set_current_thread_name("main");
    // The report's own writes, before any tool starts, fail with an error too.
    platform::process::ignore_broken_pipes();
    std::set_terminate(on_terminate);
}

}  // namespace harness::core
