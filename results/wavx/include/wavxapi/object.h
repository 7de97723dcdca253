// The base of everything a visualisation file holds (contexts, data blocks, property lists):
// the file it belongs to and whether it is written at all.
#pragma once

#include "wavxapi/export.h"

#include <fstream>
#include <string>

namespace wavxapi {

class wavxfile;

class WAVX_API object {
public:
    object() = default;
    object(object const&) = delete;
    object& operator=(object const&) = delete;
    virtual ~object();

    // The file this object belongs to (the file object itself for a file); null before it
    // joins one.
    virtual wavxfile* get_wavxfile();
    // Prints the indent and "  Object: stub" on standard output.
    virtual void debug(std::string const& indent);

    // The owning file's stream, which records are read from; the object must belong to a file.
    std::fstream& get_read_stream();

    void set_wavxfile(wavxfile* file) { owning_file = file; }

    // Not owned; null while the object belongs to no file.
    wavxfile* owning_file = nullptr;
    // False keeps the object out of the records and the index (views computed on request).
    bool write_flag = true;
};

} // namespace wavxapi
