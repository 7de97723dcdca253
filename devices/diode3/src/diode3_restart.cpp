// The diode3's restart record (both kinds). A continued run must start its next point from the
// state the uninterrupted run had there: the junction voltage the first iteration's limiting
// starts from is that of the last evaluation, a Newton iterate before the accepted solution,
// and no evaluation at the restored solution gives it back. The record is outside input: its
// length is checked before it is read.
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>

#include <sstream>

namespace voltaic::plugin::device {

namespace vdev = voltaic::devices;

namespace {

// Five doubles, then the region, the status bits and the three tangent flags, 8 bytes each.
constexpr std::size_t csRecordBytes = 10 * 8;
// The bits of `status` an evaluation or an accepted point sets; the set-up's stay.
constexpr std::uint32_t csEvaluatedBits =
    diode3::evLimited | diode3::evJunctionWarned | diode3::evBreakdownWarned;

} // namespace

void diode3::keep_accepted_state() {
    accepted_state_ = {vd,
                       id,
                       gd,
                       qd,
                       cd,
                       region,
                       status & csEvaluatedBits,
                       fwd_limit.linearised,
                       sw_limit.linearised,
                       bv_limit.linearised};
    accepted_state_kept_ = true;
}

vdev::save_restore_return diode3::save_restart_data() {
    // Before the first accepted point the state is the one the initial solution left.
    if (!accepted_state_kept_) {
        keep_accepted_state();
    }
    evaluated_state const& s = accepted_state_;
    std::ostringstream out;
    for (double v : {s.vd, s.id, s.gd, s.qd, s.cd}) {
        voltaic::save_restore::write_double(out, v);
    }
    voltaic::save_restore::write_word(out, static_cast<std::uint32_t>(s.region));
    voltaic::save_restore::write_word(out, s.status_bits);
    for (bool b : {s.fwd_linearised, s.sw_linearised, s.bv_linearised}) {
        voltaic::save_restore::write_word(out, b ? 1U : 0U);
    }
    vdev::save_restore_return answer;
    answer.data[get_id()] = out.str();
    return answer;
}

bool diode3::restore_restart_data(voltaic::save_restore& store) {
    auto const found = store.circuit_data.find(get_id());
    // A file written before these diodes kept a record: the evaluation at the restored
    // solution stands.
    if (found == store.circuit_data.end()) {
        return true;
    }
    if (found->second.size() != csRecordBytes) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    std::istringstream in(found->second);
    evaluated_state s;
    for (double* v : {&s.vd, &s.id, &s.gd, &s.qd, &s.cd}) {
        static_cast<void>(voltaic::save_restore::read_double(in, *v));
    }
    std::uint64_t words[5] = {};
    for (std::uint64_t& w : words) {
        static_cast<void>(voltaic::save_restore::read_word(in, w));
    }
    s.region = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[0]));
    s.status_bits = static_cast<std::uint32_t>(words[1]) & csEvaluatedBits;
    s.fwd_linearised = words[2] == 1;
    s.sw_linearised = words[3] == 1;
    s.bv_linearised = words[4] == 1;
    vd = s.vd;
    id = s.id;
    gd = s.gd;
    qd = s.qd;
    cd = s.cd;
    region = s.region;
    status = (status & ~csEvaluatedBits) | s.status_bits;
    fwd_limit.linearised = s.fwd_linearised;
    sw_limit.linearised = s.sw_linearised;
    bv_limit.linearised = s.bv_linearised;
    accepted_state_ = s;
    accepted_state_kept_ = true;
    return true;
}

} // namespace voltaic::plugin::device
