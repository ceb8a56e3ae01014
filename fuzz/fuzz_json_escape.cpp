// The escaping of text values in the JSON event stream: any captured output,
// decoded as the writer decodes it, escaped and put in a one-line event, must
// come back unchanged from a real JSON parser.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_failure.hpp"
#include "report/json_escape.hpp"
#include "text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = text::decode_lossy({reinterpret_cast<const char*>(data), size});
    const std::string escaped = harness::report::json_escape(text);

    // An event is one line, so no raw control byte may be left in it.
    for (const char c : escaped) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            fuzz::fail("a control byte left unescaped", {{"escaped", fuzz::shown(escaped)}});
    }

    const std::string line = "{ \"type\": \"test\", \"stdout\": \"" + escaped + "\" }\n";
    const auto event = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (event.is_discarded()) fuzz::fail("an event line that is not JSON", {{"line", fuzz::shown(line)}});
    const std::string back = event.at("stdout").get<std::string>();
    if (back != text) {
        fuzz::fail("escaping does not round-trip", {{"text", fuzz::shown(text)}, {"parsed", fuzz::shown(back)}});
    }
    return 0;
}
