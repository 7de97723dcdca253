// A device plug-in of an outside developer: the kind "outside_resistor", a linear conductance
// 1/r between its pins p and n (r in ohms, default 1 kOhm; multiplicity m), registered as the
// simulator's own device plug-ins register theirs, and made known with its pins to the core
// language.
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/language/base_easy_init.h>
#include <granite/language/framework.h>

#include <osprey/plugin.h>

#include <cstdint>
#include <exception>
#include <iostream>

namespace {

class outside_resistor : public voltaic::devices::device {
public:
    static constexpr char const* csType = "outside_resistor";
    enum et_param : std::uint64_t { evR = 0, evM = 1 };

    outside_resistor() : device(1, 0, 0, 0, 0) {}

    std::int32_t get_num_nodes() override { return 2; }
    void allocate_nodes() override {
        pin_nodes.assign(2, nullptr);
        node_indices.assign(2, 0);
    }
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &granite::circuit::devices::get_instance_parameter_table(csType);
    }
    double get_multiplicity() override { return m; }
    void set_multiplicity(double value) override { m = value; }
    double get_value(std::uint64_t param) override {
        return param == evR ? r : param == evM ? m : 0.0;
    }
    bool is_given(std::uint64_t param) override { return param == evR && r_given; }
    using device::set_value;
    void set_value(std::uint64_t param, double value, bool given) override {
        if (param == evR) {
            r = value;
            r_given = given;
        } else if (param == evM) {
            m = value;
        }
    }

    voltaic::devices::all_true_return preprocess(double /*kelvin*/,
                                                 granite::circuit::flattened*) override {
        g = 1.0 / r;
        return voltaic::devices::all_true_return(r > 0.0);
    }
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened*) override {
        if (voltaic::solver::stamp* s = store.get_quartet(node(0), node(1), node(0), node(1), &g,
                                                          voltaic::stamp_id::linear_static))
            linear_stamps.push_back(s);
        fix_stamps();
        apply_multiplicity_linear(); // the base scales the slot by m
        return voltaic::devices::all_true_return(true);
    }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(outside_resistor); }

    double r = 1000.0; // ohm
    double m = 1.0;
    bool r_given = false;
    double g = 0.0; // S, the slot of the linear stamp
};

void register_kind() {
    namespace gc = granite::circuit;
    gc::devices::register_device<outside_resistor>(outside_resistor::csType);
    gc::devices::add_instance_parameters(outside_resistor::csType)("r", outside_resistor::evR)
        .def(1000.0)
        .range_lower('(', 0.0)("m", outside_resistor::evM)
        .def(1.0)
        .range_lower('(', 0.0)
        .finish();
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(outside_resistor::csType);
    m.pins.add_pin(gc::device_info::pin("p"));
    m.pins.add_pin(gc::device_info::pin("n"));
    m.display_name = "OUTSIDE RESISTOR";
    // Its pins in the core language, which every dialect falls back to: an instance names the
    // kind as its master ("X2 out 0 outside_resistor r=3k").
    granite::language::base_easy_init init(
        granite::language::framework::instance().core_language());
    init(outside_resistor::csType).pins("p", "n");
}

} // namespace

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_outside() {
    try {
        register_kind();
        return 1;
    } catch (std::exception const& e) {
        std::cerr << "devpack_outside: " << e.what() << '\n';
        return 0;
    }
}
