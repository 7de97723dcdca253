// The JFET's restart record (both kinds). A continued run must start its next point from the
// state the uninterrupted run had there: the junction voltages the first iteration's limiting
// starts from are those of the last evaluation, a Newton iterate before the accepted solution,
// and no evaluation at the restored solution gives them back. The record is outside input: its
// length is checked before it is read.
#include "voltaic/devpack_jfet/jfet.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>

#include <iterator>
#include <sstream>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// The doubles, then the limited bit, 8 bytes each.
constexpr std::uint32_t csLimitBits = jfet::evLimited;

} // namespace

template <typename F> void jfet::for_each_evaluated(F&& f) {
    double* const fields[] = {&vgs,    &vgd, &gm,  &gds, &ggs, &ggd, &gmi_gs, &gmi_gd,
                              &cdrain, &igs, &igd, &cgs, &cgd, &qgs, &qgd};
    static_assert(std::size(fields) == csEvaluatedDoubles);
    for (double* v : fields) {
        f(*v);
    }
}

void jfet::keep_accepted_state() {
    std::size_t i = 0;
    for_each_evaluated([this, &i](double& v) { accepted_state_.values[i++] = v; });
    accepted_state_.limit_bits = eval_status & csLimitBits;
    accepted_state_kept_ = true;
}

void jfet::accept_timepoint(double* /*x*/, vd::device_input const& /*input*/,
                            voltaic::analysis::breakpoints& /*bp*/) {
    keep_accepted_state();
}

vd::save_restore_return jfet::save_restart_data() {
    // Before the first accepted point the state is the one the initial solution left.
    if (!accepted_state_kept_) {
        keep_accepted_state();
    }
    std::ostringstream out;
    for (double const v : accepted_state_.values) {
        voltaic::save_restore::write_double(out, v);
    }
    voltaic::save_restore::write_word(out, accepted_state_.limit_bits);
    vd::save_restore_return answer;
    answer.data[get_id()] = out.str();
    return answer;
}

bool jfet::restore_restart_data(voltaic::save_restore& store) {
    auto const found = store.circuit_data.find(get_id());
    // A file written before JFETs kept a record: the evaluation at the restored solution
    // stands.
    if (found == store.circuit_data.end()) {
        return true;
    }
    if (found->second.size() != (csEvaluatedDoubles + 1) * 8) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    std::istringstream in(found->second);
    evaluated_state s;
    for (double& v : s.values) {
        static_cast<void>(voltaic::save_restore::read_double(in, v));
    }
    std::uint64_t bits = 0;
    static_cast<void>(voltaic::save_restore::read_word(in, bits));
    s.limit_bits = static_cast<std::uint32_t>(bits) & csLimitBits;
    std::size_t i = 0;
    for_each_evaluated([&s, &i](double& v) { v = s.values[i++]; });
    eval_status = (eval_status & ~csLimitBits) | s.limit_bits;
    accepted_state_ = s;
    accepted_state_kept_ = true;
    return true;
}

} // namespace voltaic::plugin::device
