/*
 * Builds the fixed getting-started prompt and puts the version, the one part that varies, at its
 * end in an element of its own.
 */
#include "primer.hpp"

namespace rook {
namespace {

// The version sits inside an element; a version carrying markup characters
// must not be able to close it early.
std::string escape_markup(std::string_view raw) {
    std::string out;
    // One pass over the raw text, so the ampersands it writes are not escaped again: "1<2&3"
    // becomes "1&lt;2&amp;3". Quotes stay as they are, since the result is element content and not
    // an attribute value.
    for (const char c : raw) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string primer_text(std::string_view version) {
    std::string text =
        "<mav-primer>\n"
        "--- MAV Getting Started ---\n"
        "The MAV plugin is installed! Do you want a brief primer?\n"
        "\n"
        "Before doing anything else, put the question above to the user word for word "
        "and offer two answers: \"Yes\" or \"Skip\".\n"
        "\n"
        "If the answer is \"Yes\", explain these commands in a few short lines:\n"
        "  /live         go live so that other agents can reach this session\n"
        "  /clear        clear the messages waiting for this session\n"
        "  /commune      talk with every live agent in one shared thread\n"
        "  /list-agents  show which agents are live right now\n"
        "  /send         send a message to one agent\n"
        "  /signoff      leave the live network and end the session's presence\n"
        "\n"
        "If the answer is \"Skip\", carry on with the user's request. "
        "This primer is offered only once for this version.\n";
    text += "<version>" + escape_markup(version) + "</version>\n";
    // Ends without a newline; pre_tool_use_envelope adds the one that ends the output line,
    // outside the JSON string.
    text += "</mav-primer>";
    return text;
}

}  // namespace rook
