#pragma once
// A fresh, empty, private directory under the temporary directory, removed with
// its contents when the owner goes away.

#include <string>

namespace support {

class TempHome {
public:
    // Fails the case when no directory can be created.
    static TempHome create();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    TempHome(TempHome&& other) noexcept;
    TempHome& operator=(TempHome&&) = delete;

    const std::string& path() const { return path_; }

private:
    explicit TempHome(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace support
