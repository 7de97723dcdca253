/*
 * Opens a file of analysis blocks and either loads the blocks or prepares to write them. Reading
 * walks from block to block: the inventory of each gives the distance to the next, until the end
 * of the file is met exactly. Writing starts a block per create_analysis(), and close() makes the
 * last check that the bytes got out. A failed write shows in valid and system_error and is thrown
 * once.
 */
#include "psdatapi/file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace psdatapi {

file::file() = default;

file::file(std::string p, et_mode m) : mode(m), valid(true) {
    path = std::move(p);
    if (m == em_read) {
        read_file();
    } else if (m == em_write) {
        write_file();
    } else {
        valid = false;
    }
}

// An exception must not leave a destructor, so a late write failure goes to the error stream.
file::~file() {
    try {
        close();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
    }
}

void file::read_file() {
    valid = true;
    // A FIFO or a device would block the reader or never end: only regular files are read.
    std::error_code ec;
    auto const status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        valid = false;
        throw invalid_file(path, "not a regular file");
    }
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
        // The bounds apply to kind 'I' only; a.read() judges the other cases.
        if ((inv.container.kind == 'I' && !bounded) || !a.read()) {
            std::cout << "ERROR: Invalid analysis" << std::endl;
            valid = false;
            return;
        }
        analyses.push_back(a);
        // Distances count from base, which lies behind the 8 marker bytes: base 8 and a distance
        // of 500 put the next block at 508.
        std::uint64_t const next = inv.base + inv.container.next;
        if (next == file_size) {
            return;
        }
        // With a failbit left over from reading, seekg would not move.
        clear();
        seekg(static_cast<std::streamoff>(next));
    }
}

void file::write_file() {
    valid = true;
    // Cleared first, so that writable() does not pick up an older error number.
    errno = 0;
    std::fstream::open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (!is_open()) {
        valid = false;
        writable(); // keeps the reason
    }
}

analysis& file::create_analysis() {
    analyses.emplace_back(this);
    analysis& a = analyses.back();
    // Takes up the inventory's place at the head of the block; close_inventory() later rewrites it
    // there with the final offsets.
    a.writer.inventory.write();
    return a;
}

void file::close() {
    bool const writing = mode == em_write;
    if (is_open()) {
        if (writing) {
            errno = 0;
            std::fstream::flush();
            writable();
        }
        std::fstream::close();
        // A reason recorded earlier is kept over one from closing.
        if (writing && fail() && system_error == 0) {
            system_error = errno != 0 ? errno : EIO;
        }
    }
    if (writing && system_error != 0) {
        valid = false;
        // After close() has thrown once, a second call, such as the destructor's, does not throw
        // again.
        if (!failure_reported) {
            failure_reported = true;
            throw invalid_file::write_failure(path, system_error);
        }
    }
}

// Does nothing, so close() has to name std::fstream::flush to empty the buffer.
void file::flush() {}

} // namespace psdatapi
