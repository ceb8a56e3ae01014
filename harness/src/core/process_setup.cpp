#include "process_setup.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "failure_report.hpp"
#include "harness/failure.hpp"
#include "platform/thread.hpp"
#include "thread_context.hpp"

namespace harness::detail {
namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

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
    if (const auto capture = std::move(this_thread().capture)) write_all(1, capture->take());
    write_all(2, report);
    std::abort();
}

void prepare_process() {
    this_thread().name = "main";
    platform::set_current_thread_name("main");
    std::signal(SIGPIPE, SIG_IGN);
    std::set_terminate(on_terminate);
}

}  // namespace harness::detail
