// The device-model check harness: one device model exercised outside any circuit and its
// results compared with golden values.
//
//   voltaic::device_tester h;                       // sets the options device checks use
//   voltaic::test* t = h.create_test("d1");
//   t->add_parameters("is=1e-14");
//   t->add_golden("temp=27 id=5.674683446e-3");
//   granite::circuit::model_full* m = h.create_model("d1", "diode", true);   // caller owns it
//   h.create_device("d1", device, m);
//   h.set_node_index = ...; h.set_solution_array = ...; h.set_device_status = ...;
//   h.set_testing = ...;                            // copies the device's results into t
//   bool ok = h.dc_test("d1", device);
//
// Every refusal prints one line and returns false or null; errors of the services called
// (an empty callable, an unknown parameter, a bad golden line) pass through.
#pragma once

#include "voltaic/testing/export.h"
#include "voltaic/testing/test.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace granite::circuit {
class model_full;
}

namespace voltaic {

namespace devices {
class device;
class device_input;
} // namespace devices

class VOLTAIC_TESTING_API device_tester {
public:
    // Doubles of the solution array handed to the callables and the device.
    static constexpr std::size_t csSolutionSize = 30;

    device_tester();
    ~device_tester();
    device_tester(device_tester const&) = delete;
    device_tester& operator=(device_tester const&) = delete;

    // The options of a device check, each in the type the registry already holds it in.
    static void init_osprey_options();

    test* create_test(std::string const& name);
    // A model of the type from the check's parameters and the type's defaults; the caller
    // owns it. Null for an unknown check, a type without parameters or a parameter whose
    // default has no usable type.
    granite::circuit::model_full* create_model(std::string const& name, std::string const& type,
                                               bool n_type);
    void create_device(std::string const& name, devices::device& device,
                       granite::circuit::model_full* model);

    bool run_test(std::string const& name);
    bool pre_test(std::string const& name, devices::device& device);
    bool dc_test(std::string const& name, devices::device& device);
    bool charge_test(std::string const& name, devices::device& device);

    bool run_device_pre(test& check, devices::device& device);
    bool run_device_eval(test& check, devices::device& device);
    bool run_device_eval_charge(test& check, devices::device& device);

    [[nodiscard]] bool check_funcptr(bool need_voltages) const;

    std::map<std::string, std::unique_ptr<test>> tests;
    std::function<void(devices::device&)> set_node_index;
    std::function<void(double*, test&, devices::device&)> set_solution_array;
    std::function<void(devices::device_input&, test&)> set_device_status;
    std::function<void(devices::device&, test&)> set_voltages;
    std::function<void(devices::device&, test&)> set_testing;

private:
    enum et_run { evPre, evDc, evCharge };
    bool drive(std::string const& name, devices::device& device, et_run run);
    // One run; an evaluation starts from a copy of `fresh`, a default input record made once
    // per driver call rather than once per golden set (it reads the option registry); the
    // preprocessing run takes none.
    bool run_once(et_run run, test& check, devices::device& device,
                  devices::device_input const* fresh);
    bool evaluate_once(test& check, devices::device& device, devices::device_input const& fresh,
                       bool charge);
};

} // namespace voltaic
