/*
 * Gives the tests a private directory and whole files built by hand, so that a reader can be fed
 * bytes the library's own writer did not produce. assemble starts from header, appends the records
 * and the index, and closes with the offset at which that index begins.
 */
#include "wavx_test_support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace wavx_test {

scratch::scratch() {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() /
           ("wavx_test_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
}

scratch::~scratch() {
    // With an error code remove_all reports a filesystem failure instead of throwing; an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(std::string const& path, std::string const& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string header(bool binary, bool compress) {
    return std::string("# Voltaic Data Visualization File - v1.0\nVERSION: 1.0\nFORMAT: ") +
           (binary ? "BINARY" : "TEXT") + "\n" + (compress ? "COMPRESS: 1\n" : "") +
           "ENDIANESS: LITTLE\n";
}

std::string assemble(bool binary, bool compress, std::string const& records,
                     std::string const& collections, std::string const& endianess) {
    std::string file = header(binary, compress) + records;
    // Taken before the index is appended: with the 85 bytes of the plain text header and no
    // records, the trailer reads !85.
    std::size_t const at = file.size();
    file += "<index>\n<header>\n<created>\n<date>20240101T000000</date>\n<user>u</user>\n"
            "</created>\n<updated>\n<date>20240101T000000</date>\n<user>u</user>\n</updated>\n"
            "<format>";
    file += binary ? "BINARY" : "TEXT";
    file += "</format>\n";
    if (compress) {
        file += "<compressed/>\n";
    }
    file += "<endianess>" + endianess + "</endianess>\n</header>\n<collections>\n" + collections +
            "</collections>\n</index>\n!" + std::to_string(at) + "\n";
    return file;
}

} // namespace wavx_test
