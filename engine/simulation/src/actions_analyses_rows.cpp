// The rows of the analysis constructor table for the kinds whose analyses exist: each turns a
// request of the job into that kind's analysis object for a task. The analysis reads the
// request's scope and texts through a statement view and its sweeps as sweep requests; the
// sweeps stay those of the request, which the job's analyses list keeps for every task.
#include "voltaic/simulation/actions/analyses.h"

#include "voltaic/analyses/analysis_dc.h"
#include "voltaic/analyses/analysis_op.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/smallsignal/analysis_ac.h"
#include "voltaic/smallsignal/analysis_lf.h"
#include "voltaic/smallsignal/analysis_noise.h"
#include "voltaic/smallsignal/analysis_pz.h"
#include "voltaic/smallsignal/analysis_stb.h"
#include "voltaic/smallsignal/analysis_xf.h"
#include "voltaic/transient/analysis_tran.h"

#include <vector>

namespace voltaic::actions {

namespace {

// The request's texts as the analysis names itself: its kind name, and its label (the
// identifier the job gave it, "dc0") as both its name and its label.
voltaic::analysis::statement_view view_of(simulation_impl::analysis const& record) {
    return {&record.scope, record.name, record.label, record.label, record.kind};
}

std::vector<voltaic::analysis::sweep_request const*>
requests_of(simulation_impl::analysis const& record) {
    std::vector<voltaic::analysis::sweep_request const*> out;
    out.reserve(record.sweeps.size());
    for (auto const& s : record.sweeps)
        out.push_back(&s);
    return out;
}

voltaic::analysis::analysis* make_op(simulation_impl::analysis const& record,
                                     simulation_impl::task& t) {
    return voltaic::analysis::analysis_op::create_analysis(view_of(record), t.link());
}

voltaic::analysis::analysis* make_ac(simulation_impl::analysis const& record,
                                     simulation_impl::task& t) {
    return voltaic::analysis::analysis_ac::create_analysis(view_of(record), requests_of(record),
                                                           t.link());
}

voltaic::analysis::analysis* make_noise(simulation_impl::analysis const& record,
                                        simulation_impl::task& t) {
    return voltaic::analysis::analysis_noise::create_analysis(view_of(record), requests_of(record),
                                                              t.link());
}

voltaic::analysis::analysis* make_xf(simulation_impl::analysis const& record,
                                     simulation_impl::task& t) {
    return voltaic::analysis::analysis_xf::create_analysis(view_of(record), requests_of(record),
                                                           t.link());
}

voltaic::analysis::analysis* make_stb(simulation_impl::analysis const& record,
                                      simulation_impl::task& t) {
    return voltaic::analysis::analysis_stb::create_analysis(view_of(record), requests_of(record),
                                                            t.link());
}

voltaic::analysis::analysis* make_pz(simulation_impl::analysis const& record,
                                     simulation_impl::task& t) {
    return voltaic::analysis::analysis_pz::create_analysis(view_of(record), t.link());
}

voltaic::analysis::analysis* make_dc(simulation_impl::analysis const& record,
                                     simulation_impl::task& t) {
    return voltaic::analysis::analysis_dc::create_analysis(view_of(record), requests_of(record),
                                                           t.link());
}

voltaic::analysis::analysis* make_tran(simulation_impl::analysis const& record,
                                       simulation_impl::task& t) {
    return voltaic::analysis::analysis_tran::create_analysis(view_of(record), t.link());
}

voltaic::analysis::analysis* make_lf(simulation_impl::analysis const& record,
                                     simulation_impl::task& t) {
    return voltaic::analysis::analysis_lf::create_analysis(view_of(record), t.link());
}

} // namespace

void analyses::fill_built_rows() {
    csAnalConstructors.emplace(anal_id::evAc, make_ac);
    csAnalConstructors.emplace(anal_id::evDc, make_dc);
    csAnalConstructors.emplace(anal_id::evNoise, make_noise);
    csAnalConstructors.emplace(anal_id::evOp, make_op);
    csAnalConstructors.emplace(anal_id::evPz, make_pz);
    csAnalConstructors.emplace(anal_id::evStb, make_stb);
    csAnalConstructors.emplace(anal_id::evXf, make_xf);
    csAnalConstructors.emplace(anal_id::evTran, make_tran);
    csAnalConstructors.emplace(anal_id::evLf, make_lf);
}

} // namespace voltaic::actions
