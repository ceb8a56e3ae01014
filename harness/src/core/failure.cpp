#if __has_include(<execinfo.h>)
#include <cxxabi.h>
#include <execinfo.h>
#define HARNESS_HAS_BACKTRACE 1
#endif

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "core/failure_report.hpp"
#include "core/process_setup.hpp"
#include "core/thread_context.hpp"
#include "harness/failure.hpp"
#include "harness/internal/setting_names.hpp"
#include "platform/thread.hpp"

namespace harness {
namespace core {
namespace {

// Set on the main thread before any case thread starts.
std::atomic<Backtrace> backtrace_mode{Backtrace::off};

std::atomic<bool> note_written{false};

#ifdef HARNESS_HAS_BACKTRACE
// "binary(mangled+0x1f) [0x...]" -> demangled name when there is one.
std::string frame_name(const char* symbol) {
    std::string line(symbol);
    const auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : mangled;
}

std::string backtrace_text(Backtrace mode, int skip_frames) {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
    std::string out = "stack backtrace:\n";
    int shown = 0;
    for (int i = skip_frames + 1; i < count; ++i) {
        const std::string name = symbols ? frame_name(symbols.get()[i]) : "<unknown>";
        if (mode == Backtrace::short_form && name.rfind("harness::", 0) == 0) continue;
        out += (shown < 10 ? "   " : "  ") + std::to_string(shown) + ": " + name + "\n";
        if (mode == Backtrace::full) {
            char address[32];
            if (std::snprintf(address, sizeof address, "%p", frames[i]) > 0)
                out += std::string("             at ") + address + "\n";
        }
        ++shown;
    }
    if (mode == Backtrace::short_form)
        out += "note: Some details are omitted, run with `" + std::string(setting_names::backtrace) +
               "=full` for a verbose backtrace.\n";
    return out;
}
#else
// Windows builds have no symbol table to name the frames by; the report
// says so rather than listing bare addresses.
std::string backtrace_text(Backtrace, int) {
    return "stack backtrace:\nnote: no backtrace: this platform gives the program none\n";
}
#endif

}  // namespace

void set_backtrace(Backtrace mode) {
    backtrace_mode.store(mode, std::memory_order_relaxed);
#ifdef HARNESS_HAS_BACKTRACE
    // glibc's backtrace loads its unwinder at its first call, deeper than the
    // smallest case stack holds where no library has loaded it yet (a program
    // built against libc++): so that first call is made here, on the main
    // thread, before any case thread starts.
    if (mode != Backtrace::off) {
        void* frame = nullptr;
        (void)::backtrace(&frame, 1);
    }
#endif
}

std::string failure_report(std::string_view location, std::string_view message, int skip_frames) {
    const auto& name = this_thread().name;
    std::string report = "\nthread '" + std::string(name ? *name : "<unnamed>") + "' (" +
                         std::to_string(platform::current_thread_id()) + ") panicked at " + std::string(location) +
                         ":\n" + std::string(message) + "\n";
    const Backtrace mode = backtrace_mode.load(std::memory_order_relaxed);
    if (mode == Backtrace::off) {
        if (!note_written.exchange(true))
            report += "note: run with `" + std::string(setting_names::backtrace) +
                      "=1` environment variable to display a backtrace\n";
    } else {
        report += backtrace_text(mode, skip_frames + 1);
    }
    return report;
}

void write_failure_report(std::string_view location, std::string_view message, int skip_frames) {
    route_output(2, failure_report(location, message, skip_frames + 1));
}

}  // namespace core

std::string missing_value_message() { return std::bad_optional_access().what(); }

void fail(std::string message, std::source_location where) {
    const std::string location =
        std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
    // A failure while another one unwinds cannot unwind itself: end the process
    // now, showing what the case printed and then the report.
    if (std::uncaught_exceptions() > 0) core::abort_with(core::failure_report(location, message, 1));
    core::write_failure_report(location, message, 1);
    throw Failure{std::move(message)};
}

}  // namespace harness
