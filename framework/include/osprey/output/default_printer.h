// The printer that serves the framework's channels until an output plug-in takes over:
// "osprey/warn" and "osprey/error" go to standard error with "WARN: " and "ERROR: ", and
// "osprey/info" goes to standard output with "INFO: " only when OSPREY_INFO is true.
// A line end is added unless the text ends in one.
#pragma once

#include "osprey/event/tracker.h"
#include "osprey/export.h"

#include <boost/any.hpp>

#include <ostream>
#include <string>

namespace osprey {

class OSPREY_API default_osprey_output : public event::tracker {
public:
    default_osprey_output();
    ~default_osprey_output() override;

    // The text of a channel argument: a std::string, or a packet pointer.
    static std::string text_of(boost::any const& a);

private:
    static void print(std::ostream& os, char const* prefix, boost::any const& a);
};

// The printer in use; a plug-in that replaces it deletes it and sets this to null.
OSPREY_API extern default_osprey_output* nsDefaultOspreyOutputPtr;

} // namespace osprey
