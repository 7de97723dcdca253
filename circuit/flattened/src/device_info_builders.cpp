/*
 * Fills the pin and output parameter tables through chained calls. Naming an entry first commits
 * the one still pending and then opens a new one, which pending() exposes for further settings
 * until it is committed. The destructors commit nothing, so the last entry of a chain needs its
 * own finish_pin or finish_parameter call.
 */
#include "granite/circuit/flattened/device_info/table_builders.h"

#include "granite/circuit/flattened/device_info/exceptions.h"

namespace granite::circuit::device_info {

pin_table_easy_init::~pin_table_easy_init() = default;

pin_table_easy_init& pin_table_easy_init::operator()(std::string const& name) {
    finish_pin();
    pending_ = std::make_unique<pin>(name);
    return *this;
}

pin_table_easy_init& pin_table_easy_init::finish_pin() {
    if (pending_) {
        // If the table rejects the pin by throwing, pending_ is not reset and still holds it.
        table_->add_pin(*pending_);
        pending_.reset();
    }
    return *this;
}

// Asking for the open pin before one is named throws, with an empty name because there is none to
// report.
pin& pin_table_easy_init::pending() {
    if (!pending_) {
        throw invalid_pin(std::string());
    }
    return *pending_;
}

output_parameter_table_easy_init::output_parameter_table_easy_init(output_parameter_table& table,
                                                                   et_variable_type type)
    : table_(table), type_(type) {
    // The power section has a single entry, so it is opened here and can be set up without naming
    // it first.
    if (type_ == evPower) {
        pending_ = std::make_unique<output_parameter>("power");
    }
}

output_parameter_table_easy_init::~output_parameter_table_easy_init() = default;

output_parameter_table_easy_init&
output_parameter_table_easy_init::operator()(std::string const& name) {
    finish_parameter();
    pending_ = std::make_unique<output_parameter>(name);
    return *this;
}

output_parameter_table_easy_init&
output_parameter_table_easy_init::alias(std::string const& alias_name, std::string const& name) {
    // Committing first lets an alias refer to the parameter just described, because
    // add_parameter_alias accepts only names already in the table.
    finish_parameter();
    if (type_ != evVariable) {
        throw invalid_parameter_alias(alias_name);
    }
    table_.add_parameter_alias(alias_name, name);
    return *this;
}

// The section type picks the destination map. A duplicate name throws before pending_ is reset;
// without a pending entry the call does nothing.
output_parameter_table_easy_init& output_parameter_table_easy_init::finish_parameter() {
    if (!pending_) {
        return *this;
    }
    auto insert = [this](output_parameter_table::parameter_map& map, bool pin_current) {
        // try_emplace takes the pending entry over only when the name is new: a duplicate
        // is reported with the pending entry intact.
        if (!map.try_emplace(pending_->name, std::move(*pending_)).second) {
            if (pin_current) {
                throw duplicate_pin_current(pending_->name);
            }
            throw duplicate_parameter(pending_->name);
        }
    };
    switch (type_) {
    case evPinCurrent:
        insert(table_.pin_currents, true);
        break;
    case evVariable:
        insert(table_.parameters, false);
        break;
    case evNoiseVoltage:
        insert(table_.noise_voltages, false);
        break;
    case evNoiseCurrent:
        insert(table_.noise_currents, false);
        break;
    case evPower:
        // Plain assignment: a second power entry replaces the first instead of being reported as a
        // duplicate.
        table_.power = std::move(*pending_);
        table_.power_state = 0;
        break;
    default: // an unknown section keeps nothing
        break;
    }
    pending_.reset();
    return *this;
}

output_parameter& output_parameter_table_easy_init::pending() {
    if (!pending_) {
        throw invalid_parameter();
    }
    return *pending_;
}

} // namespace granite::circuit::device_info
