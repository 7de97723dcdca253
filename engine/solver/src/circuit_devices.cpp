// The device-group operations of the solver circuit: every device operation the analyses and
// the Newton solvers need, run over one named group (serially or in parallel) with the
// answers merged, and the status the devices report gathered after each evaluation.
#include "voltaic/solver/circuit.h"

#include "voltaic/base/sim_interface_server.h"
#include "voltaic/devices/ac_evaluation.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/devices/device.h"
#include "voltaic/devices/evaluation_visitors.h"
#include "voltaic/devices/setup_visitors.h"
#include "voltaic/devices/step_visitors.h"
#include "voltaic/devices/visitor_base.h"

#include "granite/circuit/flattened/device_info/exceptions.h"
#include "granite/circuit/flattened/device_info/manifest.h"
#include "granite/circuit/flattened/flattened.h"
#include "granite/util/math.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::solver {

namespace {

constexpr char const* csAllDevices = "granite::all_devices";
constexpr char const* csSource = "source";
constexpr char const* csNoisy = "noisy";
// From this many devices of a type, a parallel look is cheaper than a serial visit of each.
constexpr std::uint64_t csLongContainer = 4096;

// The devices of a serial status walk write into one record that the circuit keeps from walk
// to walk: a result visitor's own record is built, reset twice and torn down at each walk,
// and the walk runs after every evaluation, event check and accepted point.
class status_walk : public devices::basic_visitor<status_walk> {
public:
    status_walk(devices::device_output& into, bool const* node_mask)
        : record(&into), mask(node_mask) {}
    void operator()(granite::circuit::device& d) override {
        auto& e = static_cast<devices::device&>(d);
        if (mask == nullptr)
            e.update_status(*record);
        else
            e.update_status_dmu(*record, mask);
    }
    devices::device_output* record;
    bool const* mask; // null: update_status, else update_status_dmu with these nodes
};

} // namespace

void circuit::gather_status(cached_group& group, bool const* mask) {
    gathered_status_.reset_status();
    if (auto const* listed = listed_devices(group)) {
        // The walk's order, a direct call per device: this runs after every evaluation, event
        // check and accepted point, and a few devices cost the container walk most of it.
        for (devices::device* d : *listed) {
            if (mask == nullptr)
                d->update_status(gathered_status_);
            else
                d->update_status_dmu(gathered_status_, mask);
        }
    } else {
        status_walk walk(gathered_status_, mask);
        granite::circuit::devices::foreach_entries(entries_of(group), walk);
    }
    status_record += gathered_status_;
}

void circuit::set_limiting(bool limiting) {
    if (limiting)
        input.mode_flags |= devices::device_input::evLimiting;
    else
        input.mode_flags &= ~static_cast<std::uint32_t>(devices::device_input::evLimiting);
}

void circuit::reset_device_state() {
    devices::reset_state_visitor v;
    fc->get_devices().parallel_foreach_group(csAllDevices, v);
}

void circuit::evaluate_uic(double* x) {
    devices::evaluate_dc_visitor v(x, input);
    fc->get_devices().parallel_foreach_group("eval_uic", v);
    load_changed_linear_stamps();
}

void circuit::evaluate_ac(double* x) {
    // Every device at every frequency, but most types keep the base's evaluation, which does
    // nothing: their devices are passed by (on a long ladder the visits cost more than the
    // factorisation). The others in parallel, as the DC evaluation of the same devices (each
    // writes only its own values).
    devices::evaluate_ac_visitor v(x, input);
    if (auto const* types = fc->get_devices().find_group(csAllDevices))
        for (auto const& [type, container] : *types)
            if (devices::ac_evaluation::needs_visit(type))
                container->parallel_foreach(type, v);
    ++num_rhs_evals;
}

void circuit::init_tran_noise() {
    devices::init_tran_noise_visitor v(entries);
    fc->get_devices().foreach_group(csNoisy, v);
}

void circuit::evaluate_noise(results const& r) {
    devices::evaluate_noise_visitor v(r, input);
    fc->get_devices().parallel_foreach_group(csNoisy, v);
}

void circuit::get_xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                            std::map<std::string, std::string>& names) {
    devices::xf_output_visitor v(outputs, names);
    fc->get_devices().foreach_group(csSource, v);
}

void circuit::evaluate_charge_rhs(double* x) {
    sim_interface->load_pre(input);
    rhs_copies_walked_ = false;
    devices::evaluate_charge_rhs_visitor v(x, input);
    granite::circuit::devices::parallel_foreach_entries(entries_of(nonlinear_group_), v);
    sim_interface->load_post(input);
    ++num_charge_rhs_evals;
}

void circuit::init_analysis() {
    devices::init_analysis_visitor v(input);
    fc->get_devices().parallel_foreach_group("init_analysis", v);
    list_cached(boundstep_group_);
    list_cached(source_step_group_);
    list_cached(event_source_group_);
}

bool circuit::start_stepping() {
    init_analysis();
    // A device that could not build its stepping state answers the transient-start check of
    // its own group with an error.
    devices::check_src_tran_init_visitor v(input);
    return !fc->get_devices().foreach_group_return("init_analysis", v).error;
}

void circuit::end_analysis() {
    devices::end_analysis_visitor v(input);
    fc->get_devices().parallel_foreach_group("init_analysis", v);
    for (cached_group* group : {&boundstep_group_, &source_step_group_, &event_source_group_}) {
        group->devices.clear();
        group->listed = false;
    }
}

void circuit::load_src_dvdt(double* x) {
    devices::load_dvdt_visitor v(input, x);
    fc->get_devices().foreach_of("vsource", v);
    fc->get_devices().foreach_of("isource", v);
}

void circuit::update_sources() {
    // At every Newton iteration of the transient: through the entries the source step queries
    // keep for the same group, where a look-up by name hashes it each time.
    devices::update_source_value_visitor v(input);
    foreach_cached(source_step_group_, v);
}

void circuit::update_ac_sources(double* x) {
    devices::update_ac_visitor v(x);
    fc->get_devices().foreach_group(csSource, v);
}

void circuit::count_ac_sources(std::set<granite::circuit::id>& ids) {
    devices::count_ac_visitor v(ids);
    fc->get_devices().foreach_group(csSource, v);
}

bool circuit::is_selfheating() const {
    devices::check_selfheating_visitor v;
    return fc->get_devices().foreach_group_return("selfheating", v);
}

void circuit::create_breakpoint_list(analysis::breakpoints& breakpoints) {
    devices::breakpoints_visitor v(breakpoints, input);
    fc->get_devices().foreach_group(csSource, v);
}

devices::check_src_tran_init_return circuit::check_src_tran_init() {
    devices::check_src_tran_init_visitor v(input);
    return fc->get_devices().foreach_group_return(csSource, v);
}

void circuit::create_id_flag_map() {
    if (!input.id_flags.empty())
        return;
    devices::create_id_flag_map_visitor v(input.id_flags);
    fc->get_devices().foreach_group("stick_slip", v);
}

void circuit::evaluate_discrete(double* x) {
    for (auto& entry : input.id_flags)
        entry.second = false;
    devices::evaluate_discrete_visitor v(x, input, input.id_flags);
    fc->get_devices().parallel_foreach_group("stick_slip", v);
    status_record.reset_status();
    // Each device whose discrete state changed is let through with probability one half; a
    // let-through change makes the point count as not converged.
    for (auto& entry : input.id_flags) {
        if (!entry.second)
            continue;
        if (granite::util::math::runiform(0.0, 1.0) > 0.5) {
            entry.second = false;
        } else {
            status_record.flags |= devices::device_output::evNonConvergence;
            status_record.valid = true;
        }
    }
}

void circuit::collect_device_stats() {
    devices::device_stats_visitor v(stats);
    fc->get_devices().foreach_group(csAllDevices, v);
}

void circuit::clear_device_param_scope() {
    devices::clear_memory_visitor v;
    fc->get_devices().foreach_group(csAllDevices, v);
}

std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const*
circuit::entries_of(cached_group& group) {
    granite::circuit::devices const& registry = fc->get_devices();
    if (group.registry != &registry || group.stamp != registry.groups_stamp()) {
        group.registry = &registry;
        group.stamp = registry.groups_stamp();
        group.entries = registry.find_group(group.name);
    }
    return group.entries;
}

void circuit::foreach_cached(cached_group& group, granite::circuit::device_visitor& visitor) {
    granite::circuit::devices::foreach_entries(entries_of(group), visitor);
}

void circuit::list_cached(cached_group& group) {
    // Collects the devices in the order the container walk visits them, so that the folds
    // over the list and over the walk see the answers in the same order.
    class collect : public granite::circuit::device_visitor {
    public:
        explicit collect(std::vector<devices::device*>& into) : list(into) {}
        void operator()(granite::circuit::device& d) override {
            list.push_back(&static_cast<devices::device&>(d));
        }
        [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
            return std::make_unique<collect>(*this);
        }
        std::vector<devices::device*>& list;
    };
    group.devices.clear();
    group.listed = false;
    collect v(group.devices);
    foreach_cached(group, v);
    group.listed = true;
}

namespace {

// The fold of a step query over listed devices, as the visitor's merges make it from the
// starting record (the largest double, no ids, not bounded): the first answer with a step up
// to that largest double is what merging it would leave, so it is the record itself (a step
// that is no number or infinite is never merged in); the others are merged.
template <class Answer, class Ask>
Answer fold_listed(std::vector<devices::device*> const& list, Ask const& ask) {
    if (list.empty())
        return Answer();
    Answer r = ask(*list.front());
    if (!(r.step <= std::numeric_limits<double>::max()))
        r = Answer();
    for (auto d = list.begin() + 1; d != list.end(); ++d)
        merge(r, ask(**d));
    return r;
}

// fold_listed without merging the answers after the first that keep refuses. The first
// answer starts the fold as there, kept or not: the caller drops what a refused one left.
template <class Answer, class Ask, class Keep>
Answer fold_listed_kept(std::vector<devices::device*> const& list, Ask const& ask,
                        Keep const& keep) {
    if (list.empty())
        return Answer();
    Answer r = ask(*list.front());
    if (!(r.step <= std::numeric_limits<double>::max()))
        r = Answer();
    for (auto d = list.begin() + 1; d != list.end(); ++d) {
        Answer answer = ask(**d);
        if (keep(answer))
            merge(r, std::move(answer));
    }
    return r;
}

} // namespace

inline std::vector<devices::device*> const*
circuit::listed_devices(cached_group const& group) const {
    granite::circuit::devices const& registry = fc->get_devices();
    if (!group.listed || group.registry != &registry || group.stamp != registry.groups_stamp())
        return nullptr;
    return &group.devices;
}

devices::boundstep_return circuit::get_boundstep() {
    if (auto const* listed = listed_devices(boundstep_group_)) {
        return fold_listed<devices::boundstep_return>(
            *listed, [this](devices::device& d) { return d.get_boundstep(input); });
    }
    devices::boundstep_visitor v(input);
    foreach_cached(boundstep_group_, v);
    return std::move(v.result);
}

devices::boundstep_return circuit::get_limiting_boundstep() {
    // An answer without a bound at the largest double changes the fold only by its id, while
    // the fold's step is still the largest double (a smaller step replaces the ids): it is not
    // merged, and the id of a first one is dropped, or the full fold read for a bound there.
    // One return of each kind, so that the record is built in place.
    auto const limiting = [this](std::vector<devices::device*> const& listed) {
        constexpr double csLargest = std::numeric_limits<double>::max();
        devices::boundstep_return r = fold_listed_kept<devices::boundstep_return>(
            listed, [this](devices::device& d) { return d.get_boundstep(input); },
            [](devices::boundstep_return const& a) { return a.bounded || a.step != csLargest; });
        if (r.bounded && !(r.step < csLargest))
            r = get_boundstep();
        else if (!r.bounded)
            r.ids.clear();
        return r;
    };
    auto const* listed = listed_devices(boundstep_group_);
    return listed != nullptr ? limiting(*listed) : circuit_link::get_limiting_boundstep();
}

devices::check_step_return circuit::check_src_step(double last_time, double step) {
    if (auto const* listed = listed_devices(source_step_group_)) {
        return fold_listed<devices::check_step_return>(
            *listed, [&](devices::device& d) { return d.check_step(last_time, step, input); });
    }
    devices::check_step_visitor v(last_time, step, input);
    foreach_cached(source_step_group_, v);
    return std::move(v.result);
}

devices::check_step_return circuit::check_limiting_src_step(double last_time, double step) {
    // Only the answers below the asked step can make the fold's step below it, and then its
    // ids are those of the answers at that step: the others are not merged (the ids a first
    // one left are dropped).
    auto const limiting = [&](std::vector<devices::device*> const& listed) {
        devices::check_step_return r = fold_listed_kept<devices::check_step_return>(
            listed, [&](devices::device& d) { return d.check_step(last_time, step, input); },
            [step](devices::check_step_return const& a) { return a.step < step; });
        if (!(r.step < step))
            r.ids.clear();
        return r;
    };
    auto const* listed = listed_devices(source_step_group_);
    return listed != nullptr ? limiting(*listed)
                             : circuit_link::check_limiting_src_step(last_time, step);
}

namespace {

// The devices' dv/dt answers at x folded by the visitor, between the server's load hooks.
template <class Visitor, class Entries>
devices::max_double_return fold_dvdt(circuit& c, Entries const* all, double* x) {
    c.sim_interface->load_pre(c.input);
    Visitor v(x, c.input);
    granite::circuit::devices::foreach_entries(all, v);
    auto result = v.result;
    c.sim_interface->load_post(c.input);
    return result;
}

} // namespace

devices::max_double_return circuit::evaluate_dvdt(double* x) {
    return fold_dvdt<devices::evaluate_dvdt_visitor>(*this, entries_of(all_devices_group_), x);
}

devices::max_double_return circuit::evaluate_limiting_dvdt(double* x) {
    return fold_dvdt<devices::limiting_dvdt_visitor>(*this, entries_of(all_devices_group_), x);
}

namespace {

// The status an evaluation's visits gathered, folded as the registry's parallel walk with a
// result folds it: each container's devices write into a reset record that is then merged into
// `total`, container by container. A container whose walks stay on the calling thread is
// visited with the caller's visitor, its record reset first; the registry's walk would copy the
// visitor for it, and the evaluation runs at every Newton iteration. A longer one is split on
// copies.
// The last container walks with the hook after each part (when there is one): every other
// container's devices are visited by then. Whether the hook ran for every part.
template <class Visitor>
bool fold_status(
    std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const*
        nonlinear,
    Visitor& v, devices::device_output& total,
    granite::circuit::devices_impl::container_base::part_hook const& after_last) {
    if (nonlinear == nullptr)
        return false;
    bool hooked = false;
    granite::circuit::devices_impl::container_base::visitor_copies copies;
    for (std::size_t i = 0; i < nonlinear->size(); ++i) {
        auto const& [name, container] = (*nonlinear)[i];
        v.reset_return();
        if (container->visit_as_one_piece(name, v)) {
            total += v.result;
            continue;
        }
        if (after_last && i + 1 == nonlinear->size())
            hooked = container->parallel_foreach_return_after_parts(name, v, copies, after_last);
        else
            container->parallel_foreach_return(name, v, copies);
        for (auto const& copy : copies)
            total += static_cast<Visitor const&>(*copy).result;
        copies.clear();
    }
    return hooked;
}

// parallel_foreach_entries with the hook after each part of the last container, as above.
bool walk_entries(
    std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const*
        entries,
    granite::circuit::device_visitor& v,
    granite::circuit::devices_impl::container_base::part_hook const& after_last) {
    if (!after_last) {
        granite::circuit::devices::parallel_foreach_entries(entries, v);
        return false;
    }
    if (entries == nullptr)
        return false;
    bool hooked = false;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        auto const& [name, container] = (*entries)[i];
        if (i + 1 == entries->size())
            hooked = container->parallel_foreach_after_parts(name, v, after_last);
        else
            container->parallel_foreach(name, v);
    }
    return hooked;
}

} // namespace

void circuit::evaluate(double* x, bool limiting) {
    set_limiting(limiting);
    sim_interface->load_pre(input);
    bool const running_tran = input.analysis_kind == devices::device_input::evTran &&
                              input.phase == devices::device_input::evRunning;
    auto const* nonlinear = entries_of(nonlinear_group_);
    // The status is gathered from the same group, so without a co-simulation client (whose
    // load_post may still change the devices) each device reports it in its evaluation's visit.
    bool const in_visit = sim_interface->clients.empty();
    devices::device_output gathered;
    rhs_copies_walked_ = false;
    if (running_tran && in_visit) {
        devices::evaluate_all_status_visitor v(x, input);
        rhs_copies_walked_ = fold_status(nonlinear, v, gathered, rhs_copies_in_walk());
    } else if (in_visit) {
        devices::evaluate_dc_status_visitor v(x, input);
        fold_status(nonlinear, v, gathered, {});
    } else if (running_tran) {
        devices::evaluate_all_visitor v(x, input);
        granite::circuit::devices::parallel_foreach_entries(nonlinear, v);
    } else {
        devices::evaluate_dc_visitor v(x, input);
        granite::circuit::devices::parallel_foreach_entries(nonlinear, v);
    }
    sim_interface->load_post(input);
    load_changed_linear_stamps();
    status_record.reset_status();
    if (in_visit)
        status_record += gathered;
    else
        gather_status(nonlinear_group_, nullptr);
    ++num_full_evals;
}

void circuit::evaluate_all(double* x, bool limiting) {
    rhs_copies_walked_ = false;
    set_limiting(limiting);
    sim_interface->load_pre(input);
    devices::evaluate_all_visitor v(x, input);
    granite::circuit::devices::parallel_foreach_entries(entries_of(nonlinear_group_), v);
    sim_interface->load_post(input);
    load_changed_linear_stamps();
    status_record.reset_status();
    gather_status(event_source_group_, nullptr);
    ++num_full_evals;
}

void circuit::evaluate_rhs(double* x) {
    sim_interface->load_pre(input);
    devices::evaluate_rhs_visitor v(x, input);
    rhs_copies_walked_ = walk_entries(entries_of(nonlinear_group_), v, rhs_copies_in_walk());
    sim_interface->load_post(input);
    load_changed_linear_stamps();
    status_record.reset_status();
    gather_status(event_source_group_, nullptr);
    ++num_rhs_evals;
}

void circuit::check_event(double* x) {
    sim_interface->load_pre(input);
    devices::check_event_visitor v(x, input);
    granite::circuit::devices::parallel_foreach_entries(entries_of(event_source_group_), v);
    sim_interface->load_post(input);
    status_record.reset_check_event_status();
    gather_status(event_source_group_, nullptr);
}

void circuit::evaluate_dmu(double* x, double* dx, bool const* mask) {
    sim_interface->load_pre(input);
    devices::evaluate_all_dmu_visitor v(x, dx, mask, input);
    rhs_copies_walked_ = walk_entries(entries_of(nonlinear_group_), v, rhs_copies_in_walk());
    sim_interface->load_post(input);
    load_changed_linear_stamps();
    gather_status(event_source_group_, mask);
    ++num_dmu_full_evals;
}

void circuit::evaluate_rhs_dmu(double* x, double* dx, bool const* mask) {
    sim_interface->load_pre(input);
    devices::evaluate_rhs_dmu_visitor v(x, dx, mask, input);
    rhs_copies_walked_ = walk_entries(entries_of(nonlinear_group_), v, rhs_copies_in_walk());
    sim_interface->load_post(input);
    load_changed_linear_stamps();
    gather_status(event_source_group_, mask);
    ++num_dmu_rhs_evals;
}

bool const* circuit::latency_as_mask(std::uint8_t const* latency) {
    std::uint64_t const n = num_nodes();
    if (latency_mask_size_ != n) {
        latency_mask_ = std::make_unique<bool[]>(n);
        latency_mask_size_ = n;
    }
    for (std::uint64_t i = 0; i < n; ++i)
        latency_mask_[i] = latency != nullptr && latency[i] != 0;
    return latency_mask_.get();
}

void circuit::evaluate_dmu(double* x, double* dx, std::uint8_t* latency) {
    evaluate_dmu(x, dx, latency_as_mask(latency));
}

void circuit::evaluate_rhs_dmu(double* x, double* dx, std::uint8_t* latency) {
    evaluate_rhs_dmu(x, dx, latency_as_mask(latency));
}

void circuit::load_changed_linear_stamps() {
    // The walk has ended: every device's store to the flag is seen here.
    if (!linear_values_changed_.exchange(false, std::memory_order_relaxed) || !linear_store_bound_)
        return;
    ija_linear_static.clear();
    entries.load_linear_static();
}

void circuit::accept_device_timepoint(double* x, analysis::breakpoints& breakpoints) {
    sim_interface->pre_accept_timepoint();
    if (input.accepted_solution == nullptr)
        passing_.entries = nullptr;
    input.accepted_time = input.time;
    input.accepted_solution = x;
    devices::timepoint_visitor v(x, input, breakpoints);
    // The walk stays serial (devices add breakpoints and send messages in device order), but
    // in a long container most devices have nothing to do at most points but keep their own
    // state, and the serial walk's cost is reaching them: a parallel walk over the container
    // lets each device do that part and tells whether any has more work; a container without
    // any is passed by. One with work is walked whole. A container whose devices all pass every
    // point after the start is passed by without that walk.
    if (auto const* accepting = entries_of(accept_group_)) {
        bool const running = input.time > 0.0;
        if (running && (passing_.entries != accepting || passing_.stamp != accept_group_.stamp))
            find_passing_entries(*accepting);
        for (std::size_t i = 0; i < accepting->size(); ++i) {
            auto const& [name, container] = (*accepting)[i];
            if (container->size() >= csLongContainer) {
                if (running && passing_.all_pass[i])
                    continue;
                devices::timepoint_work_visitor probe(input);
                granite::circuit::devices_impl::container_base::visitor_copies copies;
                container->parallel_foreach_return(name, probe, copies);
                bool const any = std::any_of(copies.begin(), copies.end(), [](auto const& copy) {
                    return static_cast<devices::timepoint_work_visitor const&>(*copy).result;
                });
                if (!any)
                    continue;
            }
            container->foreach (name, v);
        }
    }
    gather_status(event_source_group_, nullptr);
    sim_interface->post_accept(status_record);
}

void circuit::find_passing_entries(
    std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const&
        accepting) {
    passing_.entries = &accepting;
    passing_.stamp = accept_group_.stamp;
    passing_.all_pass.assign(accepting.size(), false);
    for (std::size_t i = 0; i < accepting.size(); ++i) {
        auto const& [name, container] = accepting[i];
        if (container->size() < csLongContainer)
            continue;
        devices::running_work_visitor probe(input);
        granite::circuit::devices_impl::container_base::visitor_copies copies;
        container->parallel_foreach_return(name, probe, copies);
        passing_.all_pass[i] = std::none_of(copies.begin(), copies.end(), [](auto const& copy) {
            return static_cast<devices::running_work_visitor const&>(*copy).result;
        });
    }
}

void circuit::accept_device_dcpoint(double* x) {
    devices::dcpoint_visitor v(x, input);
    fc->get_devices().foreach_group("hdl", v);
    gather_status(hdl_group_, nullptr);
    sim_interface->post_accept(status_record);
    if (status_record.finish)
        input.step_position = devices::device_input::evLastStep;
}

double circuit::sum_total_noise() {
    devices::total_noise_visitor v;
    return fc->get_devices().parallel_foreach_group_return(csNoisy, v).value();
}

double circuit::evaluate_total_noise(results const& r) {
    devices::noise_and_total_visitor v(r, input);
    return fc->get_devices().parallel_foreach_group_return(csNoisy, v).value();
}

void circuit::reset_timer() {
    num_full_evals = 0;
    num_rhs_evals = 0;
    num_charge_rhs_evals = 0;
    num_dmu_full_evals = 0;
    num_dmu_rhs_evals = 0;
}

void circuit::print_timer() const {
    print_timer(std::cout);
}

void circuit::print_timer(std::ostream& out) const {
    out << "#EvalAll = " << num_full_evals << ", #EvalRhs = " << num_rhs_evals
        << ", #EvalRhsQ = " << num_charge_rhs_evals << '\n'
        << "#EvalDmuAll = " << num_dmu_full_evals << ", #EvalDmuRhs = " << num_dmu_rhs_evals << '\n'
        << "#nz_gl = " << static_cast<std::int32_t>(ija_linear_static.nonzeros)
        << ", #nz_cl = " << static_cast<std::int32_t>(ija_linear_dynamic.nonzeros)
        << ", #nz_gnl = " << static_cast<std::int32_t>(ija_nonlinear_static.nonzeros)
        << ", #nz_gcl = " << static_cast<std::int32_t>(ija_nonlinear_dynamic.nonzeros) << '\n';
}

void circuit::evaluate_devices(std::vector<granite::circuit::device*> const& list, device_pass pass,
                               double* x, double* dx, std::uint8_t* latency) {
    bool const* mask = (pass == device_pass::rhs_dmu || pass == device_pass::all_dmu)
                           ? latency_as_mask(latency)
                           : nullptr;
    rhs_copies_walked_ = false;
    sim_interface->load_pre(input);
    for (auto* base : list) {
        auto& d = static_cast<devices::device&>(*base);
        switch (pass) {
        case device_pass::rhs:
            d.evaluate_rhs(x, input);
            break;
        case device_pass::all:
            d.evaluate_all(x, input);
            break;
        case device_pass::rhs_dmu:
            d.evaluate_rhs_dmu(x, dx, mask, input);
            break;
        case device_pass::all_dmu:
            d.evaluate_all_dmu(x, dx, mask, input);
            break;
        }
    }
    sim_interface->load_post(input);
    load_changed_linear_stamps();
    status_record.reset_status();
    devices::device_output status;
    for (auto* base : list) {
        auto& d = static_cast<devices::device&>(*base);
        if (mask != nullptr)
            d.update_status_dmu(status, mask);
        else
            d.update_status(status);
    }
    status_record += status;
}

bool circuit::is_partial_device(granite::circuit::device const* d) const {
    return (static_cast<devices::device const*>(d)->flags & devices::device::evPartialNewton) != 0;
}

void circuit::set_partial_device(granite::circuit::device* d, bool member) {
    auto* e = static_cast<devices::device*>(d);
    if (member)
        e->flags |= devices::device::evPartialNewton;
    else
        e->flags &= ~static_cast<std::uint32_t>(devices::device::evPartialNewton);
}

void circuit::check_pin_currents(std::uint64_t index) const {
    using granite::circuit::id;
    auto const& g = fc->get_topology_graph();
    id const& net = fc->get_names().lookup_id(id::evNet, get_node_name(index));
    if (net.empty() || !g.has_net(net))
        return;
    std::vector<granite::circuit::topology::graph::connection> edges;
    g.get_connections(net, edges);
    for (auto const& e : edges) {
        if (e.device == nullptr || e.pin == nullptr)
            continue;
        auto const& manifest =
            static_cast<devices::device const*>(e.device)->get_device_info_manifest();
        if (manifest.real_outputs.pin_currents.count(*e.pin) == 0)
            throw granite::circuit::device_info::invalid_pin_current(*e.pin);
    }
}

} // namespace voltaic::solver
