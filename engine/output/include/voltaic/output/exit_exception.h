// The exception by which any component asks the run to stop with an exit code: the output
// plug-ins throw it (25 for a file they cannot write), the simulator's main routine catches it
// and ends the process with the code it carries.
#pragma once

#include "voltaic/base/export.h"

#include <osprey/exceptions.h>

#include <cstdint>
#include <exception>
#include <string>

namespace voltaic {

class VOLTAIC_SOLVER_API exit_exception : public osprey::exit_request {
public:
    explicit exit_exception(std::int32_t code);
    exit_exception(exit_exception const&) = default;
    exit_exception& operator=(exit_exception const&) = default;
    ~exit_exception() override;

    // "voltaic::exit_exception: exit code " and the code.
    [[nodiscard]] char const* what() const noexcept override { return text_.c_str(); }
    [[nodiscard]] std::int32_t exit_code() const override { return code_; }

private:
    std::int32_t code_;
    std::string text_;
};

} // namespace voltaic
