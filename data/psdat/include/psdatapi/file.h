// A probe data file opened for reading (every analysis read at construction) or writing
// (analyses created one after another at the end of the file). Versions 7 to 9 are read,
// version 9 is written.
#pragma once

#include "psdatapi/analysis.h"
#include "psdatapi/export.h"
#include "psdatapi/sections.h"

#include <string>
#include <vector>

namespace psdatapi {

class PSDAT_API file : public bitstream {
public:
    enum et_mode { em_read = 0, em_write = 1, em_none = 2 };

    file();
    // em_read reads the whole file (throwing invalid_section "H" when a block's inventory is
    // unreadable, for example for a missing or empty file, and invalid_file for a path that is
    // not a regular file, such as a FIFO, which would block the reader); em_write creates or
    // empties it (a path that cannot be created leaves the file not valid; the writes then
    // return false and close throws invalid_file).
    file(std::string path, et_mode mode);
    file(file const&) = delete;
    file& operator=(file const&) = delete;
    // Closes; a write failure not yet reported is printed on standard error.
    ~file() override;

    // Reads every analysis; an unreadable block prints "ERROR: Invalid analysis", clears valid
    // and ends the reading with the analyses before it.
    void read_file();
    void write_file();
    // A new analysis at the end of the list with its marker and provisional inventory written;
    // valid until the next create_analysis.
    psdatapi::analysis& create_analysis();
    // Flushes and closes. In write mode, throws invalid_file with the system's reason when the
    // open, a write or the close failed (once: a second close or the destructor stays quiet).
    void close();
    void flush();

    std::vector<psdatapi::analysis> analyses;
    et_mode mode = em_none;
    // False for a file that cannot be read or opened for writing, and after a close that
    // reported a failed write.
    bool valid = false;

private:
    bool failure_reported = false;
};

} // namespace psdatapi
