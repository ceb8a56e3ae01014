/*
 * Seeds one temporary home on first use and hands the same path to every later caller. A
 * function-local static owns the directory, so normal process exit deletes it.
 */
#include "primed_home.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {
namespace {

class PrimedHome {
public:
    PrimedHome() {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string templ = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/.benchXXXXXX";
        if (!::mkdtemp(templ.data())) std::perror("mkdtemp"), std::exit(1);
        path_ = templ;
        constexpr std::string_view record = R"({"version":"9.9.9"})";
        const int fd = ::open((path_ / "last-seen-version.json").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // A short write counts as failure too, as a partial record would change what the tool
        // does.
        if (fd < 0 || ::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
            std::perror("seeding the sentinel"), std::exit(1);
        ::close(fd);
    }
    ~PrimedHome() {
        // With an error code argument, a failed removal does not throw filesystem_error out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& primed_home() {
    static const PrimedHome home;
    return home.path();
}

void use_tool(const char* tool) { ::setenv("BUILD_EXE_rook", tool, 1); }

}  // namespace bench
