/*
 * Links a stored object to its owning file, which must be set before the read stream is asked for.
 */
#include "wavxapi/object.h"

#include "wavxapi/wavxfile.h"

#include <iostream>

namespace wavxapi {

object::~object() = default;

wavxfile* object::get_wavxfile() {
    return owning_file;
}

void object::debug(std::string const& indent) {
    std::cout << indent << "  Object: stub" << std::endl;
}

std::fstream& object::get_read_stream() {
    return get_wavxfile()->stream;
}

} // namespace wavxapi
