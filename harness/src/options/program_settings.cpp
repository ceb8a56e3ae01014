/*
 * Validates a list of settings and collects the banner lines of those that are set. The first pass
 * reads each setting once and stops at the first invalid one; the second builds banners from the
 * stored values.
 */
#include "harness/program_setting.hpp"

#include <optional>

namespace harness {

std::variant<std::vector<std::string>, UsageError> check_program_settings(ProgramSettings settings,
                                                                          const SettingReader& read) {
    std::vector<std::optional<std::string>> values;
    values.reserve(settings.size());
    for (const ProgramSetting& setting : settings) {
        auto value = read(setting.name);
        if (value && !setting.valid(*value))
            return UsageError{std::string(setting.name) + " is `" + *value + "`, should be " +
                              std::string(setting.expected) + "."};
        // Unset settings are stored too, so that values[i] belongs to settings[i] in the second
        // pass.
        values.push_back(std::move(value));
    }
    // Only now, so that a banner may count on every other setting being valid.
    std::vector<std::string> banners;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (!settings[i].banner || !values[i]) continue;
        std::string line = settings[i].banner(*values[i]);
        if (!line.empty()) banners.push_back(std::move(line));
    }
    return banners;
}

}  // namespace harness
