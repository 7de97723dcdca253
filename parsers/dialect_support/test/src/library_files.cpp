/*
 * Reads a whole file byte for byte, binary mode keeping its line ends as stored, and puts a
 * carriage return before each line feed of a text: "a\nb" becomes "a\r\nb".
 */
#include "granite/dialect_testing/library_files.h"

#include <fstream>
#include <iterator>

namespace dialect_testing {

std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string with_crlf(std::string const& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char const c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace dialect_testing
