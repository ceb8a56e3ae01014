/*
 * Writes the version file into a home and later reports what is at that path. Inspection sorts the
 * path into three outcomes: an empty entry when nothing is there, the text when a regular file
 * within the limit is valid UTF-8, or else words for a failure message. The describe helpers
 * supply those words.
 */
#include "sentinel_file.hpp"

#include <cerrno>

#include "harness/failure.hpp"
#include "platform/fs.hpp"
#include "text/utf8.hpp"

namespace support {
namespace {

using platform::fs::EntryType;

// Every description of an entry that is not a readable text lives here.
std::string describe(EntryType type) {
    switch (type) {
        case EntryType::regular: break;  // described by what its content is
        case EntryType::directory: return "a directory";
        case EntryType::symlink: return "a symbolic link (not followed)";
        case EntryType::fifo: return "a FIFO (named pipe)";
        case EntryType::socket: return "a socket";
        case EntryType::char_device: return "a character device";
        case EntryType::block_device: return "a block device";
        case EntryType::unknown: break;
    }
    // Reached for unknown and for regular; inspect_sentinel_file passes no regular type here, so a
    // plain file is not described this way.
    return "an entry of unknown type";
}

std::string describe_too_large() { return "a file larger than " + std::to_string(SENTINEL_READ_LIMIT) + " bytes"; }

std::string describe_not_utf8(std::size_t size) {
    return "a file that is not valid UTF-8 (" + std::to_string(size) + " bytes)";
}

std::string describe_error(const platform::OsError& error) { return "a path that cannot be read: " + error.render(); }

}  // namespace

void write_sentinel_file(const std::string& home, std::string_view version) {
    // The version goes in unescaped: callers pass plain dotted versions, and
    // the exact bytes are what the tool is later compared against.
    std::string content = "{\"version\":\"";
    content += version;
    content += "\"}";
    if (const auto error = platform::fs::write_file(platform::fs::join(home, SENTINEL_FILE_NAME), content))
        harness::fail("failed to write sentinel file: " + error->render());
}

SentinelEntry inspect_sentinel_file(const std::string& home) {
    auto read = platform::fs::read_regular_file(platform::fs::join(home, SENTINEL_FILE_NAME), SENTINEL_READ_LIMIT);
    if (!read) {
        const int code = read.error().code;
        // ENOTDIR means a parent of the path is not a directory, so as with ENOENT no sentinel can
        // exist, and present() is false. Other errors become words instead of ending the case.
        if (code == ENOENT || code == ENOTDIR) return {};
        return SentinelEntry::described(describe_error(read.error()));
    }
    auto& file = read.value();
    if (file.type != EntryType::regular) return SentinelEntry::described(describe(file.type));
    // Size is judged before encoding, so a file over 65536 bytes is called too large whatever its
    // bytes are.
    if (file.too_large) return SentinelEntry::described(describe_too_large());
    if (!text::is_valid_utf8(file.bytes)) return SentinelEntry::described(describe_not_utf8(file.bytes.size()));
    return SentinelEntry::of_text(std::move(file.bytes));
}

// A missing file and an unreadable one both come back absent; inspect_sentinel_file tells them
// apart.
std::optional<std::string> read_sentinel_file(const std::string& home) { return inspect_sentinel_file(home).text; }

}  // namespace support
