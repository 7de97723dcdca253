// An SDF waveform file of the schematic host. In write mode the file is built from the
// analyses when it is closed, or at destruction when it was not closed; flush writes it now.
// In read mode the constructor prints the points of the first wave.
#pragma once

#include "sgdfapi/analysis.h"
#include "sgdfapi/exceptions.h"
#include "sgdfapi/export.h"

#include <list>
#include <string>

namespace sgdfapi {

class SGDF_API file {
public:
    enum et_mode { em_read = 0, em_write = 1, em_none = 2 };

    file();
    file(std::string path, et_mode mode);
    file(file const&) = delete;
    file& operator=(file const&) = delete;
    // Writes the file in write mode unless close already did; a failure is printed on standard
    // error, since a destructor cannot throw.
    ~file();

    // Writes the file now; throws invalid_file when it cannot be written and std::out_of_range
    // for a signal with missing values.
    void flush();
    // Writes the file in write mode (as flush); later destruction does not write it again.
    void close();
    void write_file();
    // Prints the points of the first wave on standard output; throws invalid_file for a path
    // that is not a regular file (a FIFO, a device) and for a point count the file cannot hold,
    // and boost::bad_lexical_cast for a count that is not a number. Lines are cut at 64 KiB.
    void read_file();
    sgdfapi::analysis& create_analysis();

    std::string path;
    et_mode mode = em_none;
    bool written = false;
    std::list<sgdfapi::analysis> analyses;

private:
    bool saved = false;
};

} // namespace sgdfapi
