/*
 * Turns a request's command line into an argument list, splitting at spaces and tabs outside
 * double quotes.
 */
#include "granite/circuit/flattened/prf_compiler.h"

namespace granite::circuit {

prf_compiler::~prf_compiler() = default;

std::vector<std::string> prf_compiler::get_arguments(std::string const& output) const {
    return split_command_line(get_command_line(output));
}

std::vector<std::string> prf_compiler::split_command_line(std::string const& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false; // also true for a word that so far is only an empty quoted stretch
    bool quoted = false;
    for (char const c : text) {
        if (c == '"') {
            // The quote itself is dropped and may open mid-word: -o "a b".prf gives the two words
            // -o and a b.prf.
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is emptied before the next word.
            word.clear();
            in_word = false;
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

} // namespace granite::circuit
