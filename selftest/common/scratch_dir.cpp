#include "scratch_dir.hpp"

#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/fs.hpp"

namespace selftest {
namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_name() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, name_alphabet.size() - 1);
    std::string name = "selftest.";
    for (int i = 0; i < 6; ++i) name += name_alphabet[pick(generator)];
    return name;
}

}  // namespace

// Created new under a random name, as mkdtemp does, through the platform
// layer so that it works the same on every system.
ScratchDir::ScratchDir() {
    const std::string parent = platform::fs::temp_dir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = platform::fs::join(parent, random_name());
        const auto error = platform::fs::make_private_dir(candidate);
        if (!error) {
            path_ = candidate;
            return;
        }
        if (error->kind() != "AlreadyExists")
            throw std::runtime_error("cannot create a scratch directory: " + error->render());
    }
    throw std::runtime_error("cannot create a scratch directory: every name tried is taken");
}

// A destructor has nowhere to report a removal that failed.
ScratchDir::~ScratchDir() { (void)platform::fs::remove_tree(path_.string()); }

bool ScratchDir::empty() const { return std::filesystem::is_empty(path_); }

}  // namespace selftest
