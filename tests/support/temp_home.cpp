#include "temp_home.hpp"

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

#include "harness/failure.hpp"
#include "platform/fs.hpp"
#include "text/utf8.hpp"

namespace support {
namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int max_attempts = 65'536;

// One generator per thread: cases may create homes from several threads, and
// a shared generator would need a lock of its own.
std::string random_name() {
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, name_alphabet.size() - 1);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name += name_alphabet[pick(generator)];
    return name;
}

[[noreturn]] void fail_creation(std::string_view error, const std::string& dir) {
    harness::fail("failed to create temporary home: " + std::string(error) + " in " + text::debug_quote(dir));
}

}  // namespace

TempHome TempHome::create() {
    const std::string dir = platform::fs::temp_dir();
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::string candidate = platform::fs::join(dir, random_name());
        const auto error = platform::fs::make_private_dir(candidate);
        if (!error) return TempHome(std::move(candidate));
        if (error->code != EEXIST) fail_creation(error->render(), dir);
    }
    fail_creation("Error { kind: AlreadyExists, message: \"too many temporary files exist\" }", dir);
}

TempHome::TempHome(TempHome&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempHome::~TempHome() {
    // Nothing can be done about a tree that will not go away; the case's own
    // outcome matters more than a leftover directory.
    if (!path_.empty()) (void)platform::fs::remove_tree(path_);
}

}  // namespace support
