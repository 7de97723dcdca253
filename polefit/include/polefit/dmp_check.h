// Private to the dense classes and their users: the always-on precondition check. A failed
// check prints its condition text with "Vector Fitting Error:" and ends the run with code 24
// through the framework's exit, in every build type.
#pragma once

#include "polefit/export.h"

namespace polefit {

[[noreturn]] POLEFIT_API void dense_check_failed(char const* condition, char const* where);

} // namespace polefit

#define POLEFIT_DENSE_CHECK(condition, where)                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::polefit::dense_check_failed(#condition, where);                                      \
    } while (false)

// The same with the condition's text given (where the expression names another object).
#define POLEFIT_DENSE_CHECK_TEXT(condition, text, where)                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::polefit::dense_check_failed(text, where);                                            \
    } while (false)
