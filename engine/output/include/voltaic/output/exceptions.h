// The output layer's exceptions. Two bases hold the text: `invalid` for a request the output
// layer cannot serve, `duplicate` for something defined twice; the concrete kinds add nothing
// to what() and exist so that callers can catch what they can act on.
#pragma once

#include "voltaic/base/export.h"

#include <exception>
#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API invalid : public std::exception {
public:
    explicit invalid(std::string message) : message_(std::move(message)) {}
    ~invalid() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class VOLTAIC_SOLVER_API duplicate : public std::exception {
public:
    explicit duplicate(std::string message) : message_(std::move(message)) {}
    ~duplicate() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

#define VOLTAIC_OUTPUT_INVALID_KIND(kind)                                                          \
    class VOLTAIC_SOLVER_API kind : public invalid {                                               \
    public:                                                                                        \
        explicit kind(std::string message) : invalid(std::move(message)) {}                        \
        ~kind() override;                                                                          \
    };

VOLTAIC_OUTPUT_INVALID_KIND(invalid_assertion)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_assert_group)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_assert_instance)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_assert_instance_notfatal)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_device_parameter)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_device_pin_current)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_device_power)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_expression)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_expression_var)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_expression_var_scope)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_initialization)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_instance_parameter)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_model_parameter)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_measure_scope)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_output_table_type)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_pin_current)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_power)
VOLTAIC_OUTPUT_INVALID_KIND(invalid_report)

#undef VOLTAIC_OUTPUT_INVALID_KIND

// An output analysis asked for a request collection it does not hold.
class VOLTAIC_SOLVER_API invalid_collection : public invalid {
public:
    // "voltaic::output::invalid_collection: Invalid collection requested: " + name.
    explicit invalid_collection(std::string const& name);
    ~invalid_collection() override;
};

} // namespace voltaic::output
