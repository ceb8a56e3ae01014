#pragma once
// The sink the report tests write into.

#include <string>
#include <string_view>
#include <vector>

#include "harness/internal/sink.hpp"

namespace report_test {

// Keeps every write apart, to show what one event wrote and when.
struct RecordingSink final : harness::Sink {
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::string text() const {
        std::string all;
        for (const auto& w : writes) all += w;
        return all;
    }
    std::vector<std::string> writes;
};

}  // namespace report_test
