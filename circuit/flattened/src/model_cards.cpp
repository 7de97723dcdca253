// The two stored forms of a model card.
#include "granite/circuit/flattened/model.h"

#include "granite/circuit/flattened/exceptions.h"

#include "model_values.h"

#include <iostream>
#include <ostream>
#include <sstream>

namespace granite::circuit {

namespace model_values {

// The pointer form of any_cast gives null for another type instead of throwing, so each test falls
// through to the next. Types must match exactly: a float, like an empty value, prints as "ERROR".
void write(std::ostream& os, boost::any const& value) {
    if (auto const* d = boost::any_cast<double>(&value)) {
        os << *d;
    } else if (auto const* i = boost::any_cast<int>(&value)) {
        os << *i;
    } else if (auto const* s = boost::any_cast<std::string>(&value)) {
        os << *s;
    } else {
        os << "ERROR";
    }
}

// The line end is left to the callers, since model_base prints the source of a value before it.
// Entries 0 and 1 come out as "[0]=1.5" and ",[1]=3".
void write_entry(std::ostream& os, std::uint64_t index, boost::any const& value, bool first) {
    if (!first) {
        os << ",";
    }
    os << "[" << index << "]=";
    write(os, value);
}

// text_extra lets a caller count the string object besides its characters: model_override passes
// sizeof(std::string), model_full passes 0.
std::uint64_t payload_bytes(boost::any const& value, std::uint64_t text_extra) {
    if (auto const* s = boost::any_cast<std::string>(&value)) {
        return s->capacity() + text_extra;
    }
    if (value.type() == typeid(double)) {
        return sizeof(double);
    }
    if (value.type() == typeid(int)) {
        return sizeof(int);
    }
    return 0;
}

} // namespace model_values

using model_values::typed;

char const* to_string(model_base_value::et_source source) {
    switch (source) {
    case model_base_value::evBase:
        return "evBase";
    case model_base_value::evOverride:
        return "evOverride";
    case model_base_value::evMixed:
        return "evMixed";
    }
    // Reached only by a value outside the enumeration.
    return "evBase";
}

// ---- model_base
// ----------------------------------------------------------------------------------

model_base::model_base(std::uint64_t count) : values_(count) {}

model_base::~model_base() = default;

// A write takes effect only while the slot is evBase; once it is mixed or overridden, the value is
// dropped silently. An id beyond the card's count throws std::out_of_range, which
// extract_parameters relies on to end a positional list. The lock is needed because override cards
// evaluated on other threads may mark the same slot.
template <typename T> void model_base::store(std::uint64_t id, T const& value) {
    std::lock_guard<std::mutex> const hold(lock_);
    model_base_value& slot = values_.at(id);
    if (slot.source == model_base_value::evBase) {
        slot.value = value;
    }
}

void model_base::set_parameter(std::uint64_t id, double value) {
    store(id, value);
}

void model_base::set_parameter(std::uint64_t id, int value) {
    store(id, value);
}

void model_base::set_parameter(std::uint64_t id, std::string const& value) {
    store(id, value);
}

// Sets the source unconditionally, so it can also return a slot to evBase and open it to writes
// again.
void model_base::set_source(std::uint64_t id, model_base_value::et_source source) {
    std::lock_guard<std::mutex> const hold(lock_);
    values_.at(id).source = source;
}

// Moves a slot only from evBase to evMixed. Repeated calls change nothing, and evOverride is never
// weakened.
void model_base::mark_mixed(std::uint64_t id) {
    std::lock_guard<std::mutex> const hold(lock_);
    model_base_value& slot = values_.at(id);
    if (slot.source == model_base_value::evBase) {
        slot.source = model_base_value::evMixed;
    }
}

// The getters take no lock, so they must not run while another thread stores or marks values in
// this card.
model_base_value::et_source model_base::get_source(std::uint64_t id) const {
    return values_.at(id).source;
}

// There is no conversion: an int slot read as a double throws invalid_parameter_type, as an empty
// slot does.
double model_base::get_double_parameter(std::uint64_t id) const {
    return typed<double>(values_.at(id).value);
}

int model_base::get_int_parameter(std::uint64_t id) const {
    boost::any const& value = values_.at(id).value;
    // An empty value has type void, so it takes this branch too; typed then throws.
    if (value.type() != typeid(int)) {
        std::cout << "throw!" << std::endl;
    }
    return typed<int>(value);
}

// The reference points into the slot and holds only until that slot is next written.
std::string const& model_base::get_string_parameter(std::uint64_t id) const {
    boost::any const& value = values_.at(id).value;
    if (value.type() != typeid(std::string)) {
        std::cout << "throw!" << std::endl;
    }
    return typed<std::string>(value);
}

std::string model_base::to_string() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

// Each slot counts 16 bytes by the vector's capacity, then 16 more and the payload of its value.
// With a capacity of two, a double and an empty slot add 368 + 32 + 24 + 16 = 440 bytes to the
// base class's figure.
std::uint64_t model_base::get_mem_usage() const {
    std::uint64_t bytes = model::get_mem_usage() + 368 + 16 * values_.capacity();
    for (model_base_value const& slot : values_) {
        if (auto const* s = boost::any_cast<std::string>(&slot.value)) {
            bytes += 16 + s->capacity();
        } else if (slot.value.type() == typeid(double)) {
            bytes += 24;
        } else if (slot.value.type() == typeid(int)) {
            bytes += 20;
        } else {
            bytes += 16;
        }
    }
    return bytes;
}

std::ostream& operator<<(std::ostream& os, model_base const& card) {
    os << "model_base(" << card.get_name() << " - ";
    std::uint64_t i = 0;
    for (model_base_value const& slot : card.get_values()) {
        // The comma belongs to the following entry, so every line after the first begins with one.
        model_values::write_entry(os, i, slot.value, i == 0);
        os << " @" << to_string(slot.source) << "\n";
        ++i;
    }
    return os << ")"
              << "scope(" << card.get_scope() << ")";
}

// ---- model_full
// ----------------------------------------------------------------------------------

model_full::model_full(std::uint64_t count) : values_(count) {}

model_full::~model_full() = default;

// Unlike model_base, this card keeps no source for a value and takes no lock: every write replaces
// the slot, possibly with another type. An id past the count throws std::out_of_range.
void model_full::set_parameter(std::uint64_t id, double value) {
    values_.at(id) = value;
}

void model_full::set_parameter(std::uint64_t id, int value) {
    values_.at(id) = value;
}

void model_full::set_parameter(std::uint64_t id, std::string const& value) {
    values_.at(id) = value;
}

double model_full::get_double_parameter(std::uint64_t id) const {
    return typed<double>(values_.at(id));
}

int model_full::get_int_parameter(std::uint64_t id) const {
    return typed<int>(values_.at(id));
}

// The reference is valid until the slot is written again.
std::string const& model_full::get_string_parameter(std::uint64_t id) const {
    return typed<std::string>(values_.at(id));
}

std::string model_full::to_string() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

std::uint64_t model_full::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + values_.capacity() * sizeof(boost::any);
    for (boost::any const& value : values_) {
        // The boost::any objects are already counted by capacity, so only the payload is added: a
        // double and an int add 8 + 4 = 12 bytes.
        bytes += model_values::payload_bytes(value, 0);
    }
    return bytes;
}

std::ostream& operator<<(std::ostream& os, model_full const& card) {
    os << "model_full(" << card.get_name() << " - ";
    std::uint64_t i = 0;
    for (boost::any const& value : card.get_values()) {
        model_values::write_entry(os, i, value, i == 0);
        os << "\n";
        ++i;
    }
    return os << ")"
              << "scope(" << card.get_scope() << ")";
}

} // namespace granite::circuit
