// The test device classes: each keeps, from its set-up, a line of what it was given.
#include "hco2fco_testing/chain.h"

#include <granite/circuit/flattened/device.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/model.h>

#include <granite/util/status.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace hco2fco_testing {

namespace {

namespace gc = granite::circuit;

std::string value_text(granite::scope const& scope, std::string const& name) {
    if (scope.is_string(name)) {
        return scope.get_string(name);
    }
    std::ostringstream os;
    os << scope.get_double(name);
    return os.str();
}

// "model=<name>", the instance parameters "name=value" in name order and, when the circuit
// holds the model's card, "card(" its table's values in name order ")".
class element : public gc::device {
public:
    void init(gc::expansion::device const& expanded, granite::status& /*status*/,
              gc::flattened& circuit) override {
        std::ostringstream os;
        os << "model=" << expanded.model;
        if (auto const* full = dynamic_cast<gc::expansion::full_device const*>(&expanded)) {
            for (auto const& [name, entry] : full->parameters.get_params()) {
                static_cast<void>(entry);
                os << " " << name << "=" << value_text(full->parameters, name);
            }
        }
        gc::id const& card_id = circuit.get_names().lookup_id(gc::id::evModel, expanded.model);
        gc::model const* card =
            card_id.empty() ? nullptr : circuit.get_models().find_model(card_id);
        if (card != nullptr && gc::devices::has_model_parameter_table(expanded.master)) {
            gc::parameter_table const& table =
                gc::devices::get_model_parameter_table(expanded.master);
            std::map<std::string, std::uint64_t> ids;
            for (auto const& [name, p] : table.get_parameters()) {
                ids.emplace(name, p.id);
            }
            os << " card(";
            char const* separator = "";
            for (auto const& [name, slot] : ids) {
                os << separator << name << "=" << card->get_double_parameter(slot);
                separator = " ";
            }
            os << ")";
        }
        line = os.str();
    }
    void dump_report(std::ostream& os) const override { os << line; }

    std::string line;
};

class resistor_element : public element {};
class capacitor_element : public element {};
class test_resistor_element : public element {};
class mos_element : public element {};
class positional_element : public element {};
class positional_named_element : public element {};

template <typename T> void register_once(std::string const& type) {
    try {
        gc::devices::register_device<T>(type);
    } catch (gc::duplicate_device_type const&) {
        // a test of this process registered it
    }
}

} // namespace

void register_test_devices() {
    static std::once_flag fsOnce;
    std::call_once(fsOnce, [] {
        register_once<resistor_element>("resistor");
        register_once<capacitor_element>("capacitor");
        register_once<test_resistor_element>("tres");
        register_once<mos_element>("mos1");
        register_once<positional_element>("tpos");
        gc::devices::add_model_parameters("mos1")("vto", 0)
            .def(0.7)("kp", 1)
            .def(2e-5)("tox", 2)
            .def(1e-8)
            .finish();
        // Model selections among mos1 cards bin by width between a card's wmin and wmax.
        gc::devices::add_mselect_match_param("mos1", "w", "wmin", "wmax");
        // Declares nothing: its cards carry what they give, by position.
        gc::devices::add_model_parameters("tpos").finish();
        gc::devices::get_model_parameter_table("tpos").set_positional(true);
        // Positional as well, but declaring two named parameters with a gap between their ids.
        register_once<positional_named_element>("tposn");
        gc::devices::add_model_parameters("tposn")("k", 0).def(1.0)("g", 2).def(7.0).finish();
        gc::devices::get_model_parameter_table("tposn").set_positional(true);
    });
}

} // namespace hco2fco_testing
