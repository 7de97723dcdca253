#include "sgdfapi/file.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <bit>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace sgdfapi {

namespace {

// Longer lines are cut: the reader only looks at the short key lines, and a file without line
// feeds (or a device) must not be held in memory whole.
constexpr std::size_t csMaxLine = 65536;

// Reads up to the next line feed, keeping at most csMaxLine bytes of the line; false at the end
// of the input with nothing read.
bool read_line(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        any = true;
        if (c == '\n') {
            return true;
        }
        if (line.size() < csMaxLine) {
            line += static_cast<char>(c);
        }
    }
    in.setstate(std::ios::eofbit);
    return any;
}

} // namespace

file::file() = default;

file::file(std::string p, et_mode m) : path(std::move(p)), mode(m), written(m != em_none) {
    if (m == em_read) {
        read_file();
    }
}

file::~file() {
    if (mode != em_write || saved) {
        return;
    }
    try {
        flush();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
    }
}

void file::flush() {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw invalid_file(path, "Cannot write file");
    }
    std::uint64_t total = 0;
    for (auto const& a : analyses) {
        total += a.get_total_points();
    }
    out << "SDF: 1.0" << '\n' << "TotalPoints: " << total << '\n' << "#ChartSetupsBegin" << '\n';
    for (auto const& a : analyses) {
        a.write_chart_setup(out);
    }
    out << "#ChartSetupsEnd" << '\n';
    for (auto const& a : analyses) {
        a.write_data(out);
    }
    out.close();
    if (out.fail()) {
        throw invalid_file(path, "Cannot write file");
    }
}

void file::close() {
    if (mode == em_write) {
        saved = true;
        flush();
    }
}

void file::write_file() {
    written = true;
}

void file::read_file() {
    written = true;
    // A FIFO would block the open, a device never end.
    std::error_code ec;
    auto const status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw invalid_file(path, "Not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return;
    }
    in.seekg(0, std::ios::end);
    auto const size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(0);
    std::uint64_t count = 0;
    std::string line;
    while (read_line(in, line)) {
        if (line.rfind("WavePoints:", 0) == 0) {
            std::size_t const at = line.rfind(": ");
            count = boost::lexical_cast<std::uint64_t>(
                at == std::string::npos ? line.substr(11) : line.substr(at + 2));
        } else if (line == "WaveDataStart") {
            auto const here = static_cast<std::uint64_t>(in.tellg());
            // Each record holds two 4-byte floats.
            if (count > (size - std::min(size, here)) / 8) {
                throw invalid_file(path, "Point count exceeds the file");
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                unsigned char bytes[8];
                in.read(reinterpret_cast<char*>(bytes), 8);
                auto decode = [&bytes](int at) {
                    std::uint32_t bits = 0;
                    for (int k = 3; k >= 0; --k) {
                        bits = (bits << 8) | bytes[at + k];
                    }
                    return std::bit_cast<float>(bits);
                };
                std::cout << i << " : y=" << decode(4) << "  x=" << decode(0) << '\n';
            }
            std::cout.flush();
            return;
        }
    }
}

sgdfapi::analysis& file::create_analysis() {
    return analyses.emplace_back();
}

} // namespace sgdfapi
