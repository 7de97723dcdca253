// Test helper: registers the engine's options and puts every option back as it was when the
// guard goes, so a test may change options freely.
#pragma once

#include "voltaic/simulation/option_table.h"

#include "osprey/options.h"

namespace voltaic_test {

class option_guard {
public:
    // Registers first: objects made after the guard (a device input) read the options.
    option_guard() {
        voltaic::register_options(osprey::options::instance());
        saved_.clone(osprey::options::instance());
    }
    ~option_guard() { osprey::options::instance().clone(saved_); }
    option_guard(option_guard const&) = delete;
    option_guard& operator=(option_guard const&) = delete;

private:
    osprey::options saved_;
};

} // namespace voltaic_test
