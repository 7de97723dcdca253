/*
 * Writes a Newton run's input and result records to a stream as name=value lists in parentheses,
 * for traces and logs. Number format and precision come from the stream's current state, so bool
 * fields appear as 0 or 1 unless boolalpha is set. Not everything is printed: the discontinuous
 * node set that newton_tran puts in its result is left out.
 */
#include "voltaic/newton/newton_io.h"

#include <ostream>

namespace voltaic::newton {

std::ostream& operator<<(std::ostream& os, newton_input const& in) {
    os << "newton_input("
       << "tslw=" << in.tslw << ",tsup=" << in.tsup << ",last=" << in.last << ",mxit=" << in.mxit
       << ",ordp=" << in.ordp << ",ordi=" << in.ordi << ",dordp=" << in.dordp
       << ",dordi=" << in.dordi << ",turby=" << in.turby << ",dis=" << in.dis << ",lim=" << in.lim
       << ",dslat=" << in.dslat << ",dslte=" << in.dslte << ",ddslte=" << in.ddslte
       << ",coupl=" << in.coupl << ",newkt=" << in.newkt << ",chkrn=" << in.chkrn
       << ",apnrt=" << in.apnrt << ",consv=" << in.consv << ",turbo=" << in.turbo
       << ",dmu=" << in.dmu << ")";
    return os;
}

// The message goes out last and unquoted, so a comma or parenthesis inside it cannot be told from
// the record's own punctuation.
std::ostream& operator<<(std::ostream& os, newton_result const& out) {
    os << "newton_result("
       << "modts=" << out.modts << ",terat=" << out.terat << ",ltetg=" << out.ltetg
       << ",iters=" << out.iters << ",mxlte=" << out.mxlte << ",falind=" << out.falind
       << ",hmodt=" << out.hmodt << ",fail=" << out.fail << ",ltef=" << out.ltef
       << ",kclf=" << out.kclf << ",updf=" << out.updf << ",nanf=" << out.nanf
       << ",mxitf=" << out.mxitf << ",rndfa=" << out.rndfa << ",dltmx=" << out.dltmx
       << ",divrg=" << out.divrg << ",ltefree=" << out.ltefree << ",lim=" << out.lim
       << ",inlimt=" << out.inlimt << ",msg=" << out.msg << ")";
    return os;
}

} // namespace voltaic::newton
