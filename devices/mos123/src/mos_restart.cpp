// The restart record of the MOS levels 1, 2 and 3. A continued run must start its next point
// from the state the uninterrupted run had there: the bias the first iteration's limiting
// starts from is that of the last evaluation, a Newton iterate before the accepted solution,
// and no evaluation at the restored solution gives it back. The three levels keep the same
// fields under the same names, so one record shape serves them. The record is outside input:
// its length is checked before it is read.
#include "voltaic/devpack_mos123/mos1.h"
#include "voltaic/devpack_mos123/mos2.h"
#include "voltaic/devpack_mos123/mos3.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>

#include <iterator>
#include <sstream>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// The doubles, then the region and the state bits, 8 bytes each.
constexpr std::size_t csRecordBytes = (mos_evaluated_state::csDoubles + 2) * 8;

} // namespace

// Calls f on each double of the record, in the record's order: the bias and references the
// limiting reads, the results, then the nonlinear static, right-hand-side, dynamic and charge
// slots and the minimum-conductance slot (the linear slots are set by the set-up alone).
template <class Record, typename F> void mos_restart::for_each_evaluated(Record& r, F&& f) {
    double* const fields[] = {&r.vgs_last, &r.vgd_last,   &r.vbs_last,   &r.vbd_last,  &r.vgb_last,
                              &r.vgs_ref,  &r.vgd_ref,    &r.mode,       &r.vt,        &r.von,
                              &r.vdsat,    &r.vgst,       &r.cgd_fixed,  &r.cgs_fixed, &r.dgbd,
                              &r.dgbs,     &r.gds,        &r.gsd,        &r.gm,        &r.gmbs,
                              &r.ids,      &r.dibs,       &r.dibd,       &r.dcbs,      &r.dcbd,
                              &r.cgs,      &r.cgd,        &r.cgb,        &r.cbsi,      &r.cbdi,
                              &r.cbg,      &r.cds,        &r.cdg,        &r.cdbi,      &r.csg,
                              &r.csd,      &r.csbi,       &r.qbs,        &r.qbd,       &r.qg,
                              &r.qd_node,  &r.qb_channel, &r.gmin_weight};
    static_assert(std::size(fields) == mos_evaluated_state::csDoubles);
    for (double* v : fields) {
        f(*v);
    }
}

template <class Record> void mos_restart::keep(Record& r) {
    std::size_t i = 0;
    for_each_evaluated(r, [&r, &i](double& v) { r.accepted_state_.values[i++] = v; });
    r.accepted_state_.region = r.region;
    r.accepted_state_.bits = r.state_flags & mos_evaluated_state::csBits;
    r.accepted_state_kept_ = true;
}

template <class Record> vd::save_restore_return mos_restart::save(Record& r) {
    // Before the first accepted point the state is the one the initial solution left.
    if (!r.accepted_state_kept_) {
        keep(r);
    }
    mos_evaluated_state const& s = r.accepted_state_;
    std::ostringstream out;
    for (double const v : s.values) {
        voltaic::save_restore::write_double(out, v);
    }
    voltaic::save_restore::write_word(out, static_cast<std::uint32_t>(s.region));
    voltaic::save_restore::write_word(out, s.bits);
    vd::save_restore_return answer;
    answer.data[r.get_id()] = out.str();
    return answer;
}

template <class Record> bool mos_restart::restore(Record& r, voltaic::save_restore& store) {
    auto const found = store.circuit_data.find(r.get_id());
    // A file written before MOS records kept a record: the evaluation at the restored
    // solution stands.
    if (found == store.circuit_data.end()) {
        return true;
    }
    if (found->second.size() != csRecordBytes) {
        voltaic::glError.do_named_packet("RESTART-4", r.get_name());
        return false;
    }
    std::istringstream in(found->second);
    mos_evaluated_state s;
    for (double& v : s.values) {
        static_cast<void>(voltaic::save_restore::read_double(in, v));
    }
    std::uint64_t word = 0;
    static_cast<void>(voltaic::save_restore::read_word(in, word));
    s.region = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
    word = 0;
    static_cast<void>(voltaic::save_restore::read_word(in, word));
    s.bits = static_cast<std::uint32_t>(word) & mos_evaluated_state::csBits;
    std::size_t i = 0;
    for_each_evaluated(r, [&s, &i](double& v) { v = s.values[i++]; });
    r.region = s.region;
    r.state_flags = (r.state_flags & ~mos_evaluated_state::csBits) | s.bits;
    r.accepted_state_ = s;
    r.accepted_state_kept_ = true;
    return true;
}

// ---- level 1 (and level 2, which derives from it) ----------------------------------------------

vd::save_restore_return mos1::save_restart_data() {
    return mos_restart::save(*this);
}

bool mos1::restore_restart_data(voltaic::save_restore& store) {
    return mos_restart::restore(*this, store);
}

// ---- level 3 ---------------------------------------------------------------------------------

vd::save_restore_return mos3::save_restart_data() {
    return mos_restart::save(*this);
}

bool mos3::restore_restart_data(voltaic::save_restore& store) {
    return mos_restart::restore(*this, store);
}

template void mos_restart::keep<mos1>(mos1&);
template void mos_restart::keep<mos3>(mos3&);

} // namespace voltaic::plugin::device
