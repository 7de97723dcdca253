/*
 * Gives the module's exception classes their out-of-line destructors and builds the message texts
 * of invalid_collection and exit_exception. The other classes add no behaviour here.
 */
#include "voltaic/output/exceptions.h"

#include "voltaic/output/exit_exception.h"

namespace voltaic::output {

invalid::~invalid() = default;
duplicate::~duplicate() = default;

invalid_assertion::~invalid_assertion() = default;
invalid_assert_group::~invalid_assert_group() = default;
invalid_assert_instance::~invalid_assert_instance() = default;
invalid_assert_instance_notfatal::~invalid_assert_instance_notfatal() = default;
invalid_measure::~invalid_measure() = default;
invalid_measure_device_parameter::~invalid_measure_device_parameter() = default;
invalid_measure_device_pin_current::~invalid_measure_device_pin_current() = default;
invalid_measure_device_power::~invalid_measure_device_power() = default;
invalid_measure_expression::~invalid_measure_expression() = default;
invalid_measure_expression_var::~invalid_measure_expression_var() = default;
invalid_measure_expression_var_scope::~invalid_measure_expression_var_scope() = default;
invalid_measure_initialization::~invalid_measure_initialization() = default;
invalid_measure_instance_parameter::~invalid_measure_instance_parameter() = default;
invalid_measure_model_parameter::~invalid_measure_model_parameter() = default;
invalid_measure_scope::~invalid_measure_scope() = default;
invalid_output_table_type::~invalid_output_table_type() = default;
invalid_pin_current::~invalid_pin_current() = default;
invalid_power::~invalid_power() = default;
invalid_report::~invalid_report() = default;

// The whole message is composed before the base class is constructed, so invalid only receives
// finished text. A request for "foo" ends in "Invalid collection requested: foo".
invalid_collection::invalid_collection(std::string const& name)
    : invalid("voltaic::output::invalid_collection: Invalid collection requested: " + name) {}
invalid_collection::~invalid_collection() = default;

} // namespace voltaic::output

namespace voltaic {

// The text is made from the parameter and not from code_, so it does not depend on the order in
// which the two members are declared. Code 3 gives "voltaic::exit_exception: exit code 3", while
// the number itself stays available in code_.
exit_exception::exit_exception(std::int32_t code)
    : code_(code), text_("voltaic::exit_exception: exit code " + std::to_string(code)) {}
exit_exception::~exit_exception() = default;

} // namespace voltaic
