/*
 * Replaces eight special characters by named entities and turns them back, and makes arbitrary
 * bytes printable for messages. Escaping and unescaping each go through the text once, using
 * entity_of() and character_of(); these two lists must stay in step, or escaped text no longer
 * comes back as it was.
 */
#include "osprey/utils/string.h"

#include <string_view>

namespace osprey::utils::string {

namespace {

char const* entity_of(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case ':':
        return "&colon;";
    case '(':
        return "&lparen;";
    case ')':
        return "&rparen;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// On an unknown name it returns false and leaves out untouched.
bool character_of(std::string_view name, std::string& out) {
    struct entry {
        std::string_view name;
        char c;
    };
    static constexpr entry table[] = {{"amp", '&'},    {"colon", ':'}, {"lparen", '('},
                                      {"rparen", ')'}, {"lt", '<'},    {"gt", '>'},
                                      {"apos", '\''},  {"quot", '"'}};
    for (auto const& e : table) {
        if (e.name == name) {
            out.assign(1, e.c);
            return true;
        }
    }
    return false;
}

} // namespace

std::string escape_string(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the '&' of an entity just written is not escaped again.
    for (char c : text) {
        if (char const* e = entity_of(c))
            out += e;
        else
            out += c;
    }
    return out;
}

std::string unescape_string(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    bool in_entity = false;
    std::string pending; // what the open entity stands for
    std::size_t i = 0;
    // An entity's text waits in pending until its ';' arrives. For "a&lt;b", 'a' is copied, '&'
    // opens the entity, "lt" sets pending to '<', ';' writes it, and 'b' is copied. A ';' outside
    // an entity is ordinary text.
    while (i < text.size()) {
        char c = text[i];
        if (c == '&') {
            in_entity = true;
            pending.clear();
            ++i;
        } else if (c == ';') {
            if (in_entity)
                out += pending;
            else
                out += ';';
            in_entity = false;
            ++i;
        } else {
            auto end = text.find_first_of("&;", i);
            std::string_view token(text.data() + i,
                                   (end == std::string::npos ? text.size() : end) - i);
            if (!in_entity) {
                out += token;
            } else if (!character_of(token, pending)) {
                // An unknown entity is kept as written. (Built by appends: g++ 12 at -O3
                // misreports "&" + string as an overlapping copy.)
                pending.assign(1, '&');
                pending.append(token);
                pending.push_back(';');
            }
            i += token.size();
        }
    }
    return out;
}

// At most nsQuoteLimit input bytes are shown, with "..." after a cut. Bytes outside printable
// ASCII become hex, so a newline reads \x0A; a backslash is copied as it is.
std::string quote_for_message(std::string_view text) {
    static constexpr char csHex[] = "0123456789ABCDEF";
    std::string_view const shown = text.substr(0, nsQuoteLimit);
    std::string out;
    out.reserve(shown.size() + 3);
    for (char const c : shown) {
        // Unsigned, so that bytes from 0x80 up give a valid index into csHex where char is signed.
        auto const byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += csHex[byte >> 4];
            out += csHex[byte & 0xF];
        }
    }
    if (text.size() > shown.size())
        out += "...";
    return out;
}

} // namespace osprey::utils::string
