/*
 * Sets or clears one attribute by reading a file's flags, changing that bit and writing them back.
 */
#include "immutable_flag.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "platform/file_descriptor.hpp"

namespace selftest {

bool set_immutable(const std::string& path, bool on) {
    // O_NOFOLLOW makes a symbolic link fail, leaving its target alone.
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    int flags = 0;
    if (!file.is_open() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace selftest
