// The diode's restart record. A continued run must start its next point from the state the
// uninterrupted run had there: the junction voltage the first iteration's limiting starts
// from is that of the last evaluation, a Newton iterate before the accepted solution, and no
// evaluation at the restored solution gives it back. The record is outside input: its length
// is checked before it is read.
#include "voltaic/devpack_diode/diode.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>

#include <iterator>
#include <sstream>
#include <string>
#include <utility>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// Seven doubles, then the status, the region and the two limit flags, 8 bytes each.
constexpr std::size_t csRecordBytes = 11 * 8;

} // namespace

void diode::keep_accepted_state() {
    accepted_state_ = {vjunc,         ijunc,  gjunc,  qjunc,  cjunc, i_single_,
                       fixed_source_, status, region, over_f, over_r};
    accepted_state_kept_ = true;
}

vd::save_restore_return diode::save_restart_data() {
    // Before the first accepted point the state is the one the initial solution left.
    if (!accepted_state_kept_) {
        keep_accepted_state();
    }
    evaluated_state const& s = accepted_state_;
    // Built in place: a string stream per diode cost more than its 88 bytes.
    std::string record;
    record.reserve(csRecordBytes);
    double const values[] = {s.vjunc, s.ijunc,    s.gjunc,       s.qjunc,
                             s.cjunc, s.i_single, s.fixed_source};
    std::uint64_t const words[] = {s.status, static_cast<std::uint32_t>(s.region),
                                   s.over_f ? 1U : 0U, s.over_r ? 1U : 0U};
    voltaic::save_restore::append_doubles(record, values, std::size(values));
    voltaic::save_restore::append_words(record, words, std::size(words));
    vd::save_restore_return answer;
    answer.data.emplace(get_id(), std::move(record));
    return answer;
}

bool diode::restore_restart_data(voltaic::save_restore& store) {
    auto const found = store.circuit_data.find(get_id());
    // A file written before diodes kept a record: the evaluation at the restored solution
    // stands.
    if (found == store.circuit_data.end()) {
        return true;
    }
    if (found->second.size() != csRecordBytes) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    std::istringstream in(found->second);
    evaluated_state s;
    for (double* v :
         {&s.vjunc, &s.ijunc, &s.gjunc, &s.qjunc, &s.cjunc, &s.i_single, &s.fixed_source}) {
        static_cast<void>(voltaic::save_restore::read_double(in, *v));
    }
    std::uint64_t words[4] = {};
    for (std::uint64_t& w : words) {
        static_cast<void>(voltaic::save_restore::read_word(in, w));
    }
    s.status = static_cast<std::uint32_t>(words[0]);
    s.region = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[1]));
    s.over_f = words[2] == 1;
    s.over_r = words[3] == 1;
    vjunc = s.vjunc;
    ijunc = s.ijunc;
    gjunc = s.gjunc;
    qjunc = s.qjunc;
    cjunc = s.cjunc;
    i_single_ = s.i_single;
    fixed_source_ = s.fixed_source;
    status = s.status;
    region = s.region;
    over_f = s.over_f;
    over_r = s.over_r;
    accepted_state_ = s;
    accepted_state_kept_ = true;
    return true;
}

} // namespace voltaic::plugin::device
