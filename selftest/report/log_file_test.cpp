#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/log_file.hpp"
#include "platform/os_error.hpp"
#include "scratch_dir.hpp"

using namespace std::chrono_literals;
using harness::EntryKind;
using harness::LogFile;
using harness::Outcome;
using harness::TestDescriptor;

namespace {

class LogFileTest : public ::testing::Test {
protected:
    std::string path() const { return (dir_ / "run.log").string(); }
    std::string contents() const {
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    selftest::ScratchDir dir_;
};

TestDescriptor named(const char* name, const char* ignore_message = nullptr) {
    TestDescriptor desc;
    desc.name = name;
    desc.ignore_message = ignore_message;
    return desc;
}

TEST_F(LogFileTest, OneLinePerResultOfEveryKind) {
    std::ofstream(path()) << "left over from an earlier run\n";
    {
        LogFile log(path());
        const TestDescriptor plain = named("plain"), explained = named("explained", "not on this machine");
        log.result(plain, Outcome::ok(), std::nullopt);
        log.result(plain, Outcome::ok(), 1234ms);
        log.result(plain, Outcome::failed(), std::nullopt);
        log.result(plain, Outcome::failed_with("boom"), 20ms);
        log.result(plain, Outcome::ignored(), std::nullopt);
        log.result(explained, Outcome::ignored(), std::nullopt);
        log.result(plain, Outcome::time_failed(), 2s);
        log.result(plain, Outcome{Outcome::Kind::bench, "10 ns/iter (+/- 1)"}, std::nullopt);
    }
    EXPECT_EQ(contents(),
              "ok plain\n"
              "ok plain <1.234s>\n"
              "failed plain\n"
              "failed: boom plain <0.020s>\n"
              "ignored plain\n"
              "ignored: not on this machine explained\n"
              "failed (time limit exceeded) plain <2.000s>\n"
              "10 ns/iter (+/- 1) plain\n");
}

TEST_F(LogFileTest, ListedEntries) {
    {
        LogFile log(path());
        log.listed(EntryKind::test, "alpha");
        log.listed(EntryKind::benchmark, "beta");
    }
    EXPECT_EQ(contents(), "test alpha\nbenchmark beta\n");
}

TEST_F(LogFileTest, OpenFailureNamesTheError) {
    const std::string missing = (dir_ / "no_such_dir" / "run.log").string();
    try {
        LogFile log(missing);
        FAIL() << "opened " << missing;
    } catch (const harness::OutputError& error) {
#ifdef _WIN32
        EXPECT_EQ(std::string(error.what()), platform::OsError{3}.render());  // ERROR_PATH_NOT_FOUND
#else
        EXPECT_EQ(std::string(error.what()), platform::OsError{ENOENT}.render());
#endif
    }
}

}  // namespace
