// The sentinel reader over any file content, and the writer and reader in a
// round trip with any version text, in a fresh home for every input. The expected answers come from a UTF-8
// check of its own, by code point value rather than by byte ranges.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fixtures/sentinel_file.hpp"
#include "fuzz_failure.hpp"
#include "harness/failure.hpp"
#include "platform/fs.hpp"

namespace {

// Well-formed UTF-8: shortest form, no surrogates, nothing above U+10FFFF.
bool well_formed_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        std::uint32_t code;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        static constexpr std::uint32_t shortest_from[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < shortest_from[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A private directory for one input, removed before the next one runs, so
// that a run leaves nothing behind however libFuzzer ends it.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = platform::fs::join(platform::fs::temp_dir(), "fuzz-sentinel-XXXXXX");
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    ~ScratchHome() { std::filesystem::remove_all(path_); }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Written without the platform layer, so that the reader is checked against
// bytes that surely are on disk.
void store(const std::filesystem::path& home, std::string_view bytes) {
    const std::string path = (home / fixtures::sentinel_file_name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void expect_reading(const std::filesystem::path& home, std::string_view what, std::string_view content) {
    const std::optional<std::string> got = fixtures::read_sentinel_file(home);
    const std::optional<std::string> expected =
        well_formed_utf8(content) ? std::optional<std::string>(content) : std::nullopt;
    if (got != expected) {
        fuzz::fail(what,
                   {{"file", fuzz::shown(content)}, {"got", fuzz::shown(got)}, {"expected", fuzz::shown(expected)}});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ScratchHome home;

    store(home.path(), bytes);
    expect_reading(home.path(), "read_sentinel_file misread a stored file", bytes);

    try {
        fixtures::write_sentinel_file(home.path(), bytes);
    } catch (const harness::Failure& failure) {
        fuzz::fail("write_sentinel_file failed in an existing home",
                   {{"version", fuzz::shown(bytes)}, {"message", failure.message}});
    }
    expect_reading(home.path(), "the writer and the reader disagree", "{\"version\":\"" + std::string(bytes) + "\"}");
    return 0;
}
