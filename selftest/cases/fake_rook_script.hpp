#pragma once
// What the stand-in tool prints, shared by the tool and the tests that predict
// the messages its output must produce.

#include <string>
#include <string_view>

namespace fake_rook {

inline constexpr std::string_view mode_variable = "FAKE_ROOK_MODE";

// Printed on stdout before anything else in the log_lines mode.
inline constexpr std::string_view log_lines = "rook: checking hooks\n{\"partial\":\n";

// A correct primer: every required wording, the version element and no dressing.
inline std::string primer(std::string_view version) {
    return "<mav-primer>\n--- MAV Getting Started ---\n"
           "The MAV plugin is installed! Do you want a brief primer?\n"
           "Answer \"Yes\" or \"Skip\".\n"
           "Commands: /live /clear /commune /list-agents /send /signoff\n"
           "<version>" +
           std::string(version) + "</version>\n</mav-primer>";
}

// The context a first-install run prints in `mode`; each fault mode breaks
// exactly one promise about it.
inline std::string first_run_context(std::string_view mode, std::string_view version) {
    const std::string good = primer(version);
    if (mode == "wrapped") return "<rook_messages>[ROOK SYSTEM] " + good + "</rook_messages>";
    if (mode == "message_element") return "<rook_message>" + good + "</rook_message>";
    if (mode == "priority") return good + "\npriority=\"low\"";
    if (mode == "system_banner") return "[ROOK SYSTEM] " + good;
    if (mode == "highest_banner") return "[ROOK SYSTEM - HIGHEST PRIORITY] " + good;
    if (mode == "bad_byte_in_primer") return good + "\n\xFF";
    if (mode == "stale_wording") return "<mav-primer>\nTry /live, /clear, /commune, /send or /signoff.\n</mav-primer>";
    if (mode == "unquoted_labels") {
        std::string text = good;
        for (const std::string_view label : {"\"Yes\"", "\"Skip\""})
            text.replace(text.find(label), label.size(), label.substr(1, label.size() - 2));
        return text;
    }
    if (mode == "bare_version") {
        std::string text = good;
        const std::string element = "<version>" + std::string(version) + "</version>";
        text.replace(text.find(element), element.size(), "version " + std::string(version));
        return text;
    }
    return good;
}

// The context as the inside of a JSON string.
inline std::string escaped(std::string_view context) {
    std::string text;
    for (const char c : context) {
        if (c == '\n') text += "\\n";
        else if (c == '"' || c == '\\') text += std::string("\\") + c;
        else text += c;
    }
    return text;
}

// One PreToolUse envelope line, with its line end.
inline std::string envelope_line(std::string_view context) {
    return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":")" + escaped(context) + "\"}}\n";
}

// The envelope a first-install run prints in `mode`: one line, or in the
// pretty_envelope mode the same value over several lines.
inline std::string first_run_envelope(std::string_view mode, std::string_view context) {
    if (mode != "pretty_envelope") return envelope_line(context);
    return "{\n  \"hookSpecificOutput\": {\n    \"hookEventName\": \"PreToolUse\",\n    \"additionalContext\": \"" +
           escaped(context) + "\"\n  }\n}\n";
}

// What a first-install run prints on stdout after its envelope line in
// `mode`: the text_after_envelope and two_values modes add what a host
// reading stdout as one JSON value cannot take.
inline std::string_view after_envelope(std::string_view mode) {
    if (mode == "text_after_envelope") return "done\n";
    if (mode == "two_values") return "{\"continue\":true}\n";
    return "";
}

}  // namespace fake_rook
