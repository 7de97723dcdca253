#include "psdatapi/file.h"

#include <algorithm>
#include <iostream>

namespace psdatapi {

file::file() = default;

file::file(std::string p, et_mode m) : path(std::move(p)), mode(m), valid(true) {
    if (m == em_read) {
        read_file();
    } else if (m == em_write) {
        write_file();
    } else {
        valid = false;
    }
}

file::~file() {
    close();
}

void file::read_file() {
    valid = true;
    std::fstream::open(path, std::ios::in | std::ios::binary);
    std::uint64_t const file_size = size();
    for (;;) {
        analysis a(this);
        a.reader.inventory.read();
        auto const& inv = a.reader.inventory;
        // A block must end within the file and after its own inventory; anything else (a block
        // never closed, a corrupt size) would read garbage or never advance.
        bool const bounded = inv.container.kind == 'I' &&
                             inv.container.next >= inv.container.length &&
                             inv.container.next <= file_size - std::min(file_size, inv.base);
        if ((inv.container.kind == 'I' && !bounded) || !a.read()) {
            std::cout << "ERROR: Invalid analysis" << std::endl;
            valid = false;
            return;
        }
        analyses.push_back(a);
        std::uint64_t const next = inv.base + inv.container.next;
        if (next == file_size) {
            return;
        }
        clear();
        seekg(static_cast<std::streamoff>(next));
    }
}

void file::write_file() {
    valid = true;
    std::fstream::open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
}

analysis& file::create_analysis() {
    analyses.emplace_back(this);
    analysis& a = analyses.back();
    a.writer.inventory.write();
    return a;
}

void file::close() {
    if (is_open()) {
        std::fstream::close();
    }
}

void file::flush() {}

} // namespace psdatapi
