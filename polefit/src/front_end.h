// Private: the program's front end, the compiler's command line turned into a compile request.
#pragma once

#include <string>
#include <vector>

namespace polefit::front_end {

// Registers identity, usage line, options and exit codes; returns 1.
int initialise();
// The main routine: checks the command line, fills and runs the request.
void run();
// The path of one output value split at "://": the default name, an absolute path as it is,
// or a relative path under the run directory.
std::string get_output_filename(std::string const& default_name,
                                std::vector<std::string> const& pieces);

} // namespace polefit::front_end
