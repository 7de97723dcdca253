// The one way the comparer stops in the middle of its work: a failure it cannot read past (an
// unknown data format, memory exhausted, an index table it could not append) has printed its
// message, and the run ends with the severest grade.
#pragma once

#include <exception>

namespace punchcmp {

class fatal_exit : public std::exception {
public:
    char const* what() const noexcept override {
        return "punchcmp::fatal_exit: the run cannot go on (its message has been printed)";
    }
};

} // namespace punchcmp
