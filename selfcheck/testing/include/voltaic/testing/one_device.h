// One device of a kind built as the engine builds it, outside any netlist, and evaluated at
// node voltages given per pin: the driver under both the device check fixture of the tests
// (derivatives against differences) and the check programs of the harness (golden sets).
//
//   voltaic::one_device d("diode", {}, {{"area", 1.0}}, {{"is", 1e-14}});
//   if (d.built()) {
//       std::vector<double> x = d.solution({0.7, 0.0});   // by node position
//       d.evaluate(x.data(), voltaic::one_device::evDc);
//   }
//
// Its model card is filled from a parameter list and run through the kind's preprocessor; the
// device is then preprocessed at the given temperature, given its internal nodes and stamps in
// a solver circuit of its own; the engine's options are registered first. The device input is the
// record's default (the options' gmin, no junction limiting) unless a caller changes it.
#pragma once

#include "voltaic/testing/export.h"

#include <granite/circuit/flattened/model.h>
#include <granite/language/id.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit {
class model_full;
}

namespace voltaic {

namespace devices {
class device;
class device_input;
} // namespace devices

namespace solver {
class circuit;
}

class VOLTAIC_TESTING_API one_device {
public:
    using params = std::vector<std::pair<std::string, double>>;
    using texts = std::vector<std::pair<std::string, std::string>>;

    // Which evaluation a run makes: evaluate_dc (conductances only) or evaluate_all
    // (conductances and capacitances).
    enum et_pass { evDc, evAll };

    // Builds the device; `nets` names the net of each pin in pin order (its pin names are
    // used when empty). The card is made only when `card` is not empty or `with_model` is
    // set. `text_parameters` are the instance's text values (a file name, a method).
    one_device(std::string kind, std::vector<std::string> nets, params const& instance,
               params const& card, std::int32_t polarity = granite::circuit::model::evNType,
               bool with_model = true,
               granite::language::et_id dialect = granite::language::evIdVoltaic3,
               double kelvin = 300.15, texts const& text_parameters = {});
    ~one_device();
    one_device(one_device const&) = delete;
    one_device& operator=(one_device const&) = delete;

    // Whether the card was accepted and the device preprocessed and stamped; the step that
    // failed otherwise.
    [[nodiscard]] bool built() const { return built_; }
    [[nodiscard]] std::string const& failed_step() const { return failed_step_; }
    [[nodiscard]] bool card_accepted() const { return card_accepted_; }
    [[nodiscard]] devices::device& device() { return *device_; }
    [[nodiscard]] devices::device const& device() const { return *device_; }
    [[nodiscard]] granite::circuit::model_full* card() { return card_; }
    [[nodiscard]] solver::circuit& solver_circuit();
    [[nodiscard]] devices::device_input& input();
    // The length of a solution vector: the device's highest node index and one.
    [[nodiscard]] std::uint64_t size() const { return size_; }

    // The solution vector of a bias point given by node position (its pins, then its internal
    // nodes; missing positions at 0 V). A position sharing its node with an earlier one takes
    // the earlier position's voltage; ground and unused indices stay at 0 V.
    [[nodiscard]] std::vector<double> solution(std::vector<double> const& volts) const;

    // Runs the pass on the solution vector with this driver's input record.
    void evaluate(double* x, et_pass pass);
    // The same for any device and input record (the harness's devices are the caller's).
    static void evaluate(devices::device& device, double* x, devices::device_input const& input,
                         et_pass pass);

private:
    struct state;
    static std::unique_ptr<state> make_state();

    std::unique_ptr<state> state_;
    granite::circuit::model_full* card_ = nullptr;
    devices::device* device_ = nullptr;
    std::uint64_t size_ = 0;
    std::string failed_step_;
    bool card_accepted_ = true;
    bool built_ = false;
};

} // namespace voltaic
