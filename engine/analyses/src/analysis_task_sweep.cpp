/*
 * Runs a swept analysis as a series of child tasks, one for each point of the sweeps that change
 * parameters or temperature. Frequency and device sweeps are kept apart in nested_sweeps, for a
 * nested analysis inside each child. prepare_run sorts the requests into these two groups and
 * fills the header, and run then creates, runs and destroys one child at a time. The children
 * write into the output of this analysis.
 */
#include "voltaic/analyses/analysis_task_sweep.h"

#include "voltaic/analyses/analysis_nested_sweep.h"
#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/events.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/mem_info.h"

namespace voltaic::analysis {

sweep_request::~sweep_request() = default;

analysis_task_sweep::analysis_task_sweep(statement_view const& statement,
                                         std::vector<sweep_request const*> reqs, task_link& owner)
    : analysis(statement, owner), requests(std::move(reqs)) {
    header.id = output;
}

analysis_task_sweep::~analysis_task_sweep() = default;

void analysis_task_sweep::set_dc_op_result(solver::results const& r) {
    dc_op_result = r;
    dc_op_given = true;
}

bool analysis_task_sweep::check() {
    bool ok = true;
    for (auto const* r : requests)
        ok = r->check(task) && ok;
    return ok;
}

bool analysis_task_sweep::prepare_run() {
    if (auto* c = task.get_solver_circuit()) {
        c->get_device_input().analysis_kind = kind;
        // The time is reset before update_sources, so that the sources are updated for time zero.
        c->get_device_input().time = 0.0;
        c->update_sources();
    }
    process_sweeps();
    return true;
}

// Runs once for each analysis. The guard matters because the lists below only grow: a second pass
// would append every sweep again.
void analysis_task_sweep::process_sweeps() {
    if (sweeps_processed)
        return;
    sweeps_processed = true;
    if (auto* c = task.get_solver_circuit())
        header.temperature = c->get_temperature() - 273.15;
    std::vector<std::string> names, units, types;
    std::vector<std::uint64_t> sizes;
    std::uint64_t n = 0;
    for (auto const* request : requests) {
        std::unique_ptr<sweep_info> info = request->create_sweep_info(task);
        if (info == nullptr) {
            glError.do_named_packet("SWEEP-13", kind_name);
            fail();
            continue;
        }
        // The tag is the place among the accepted requests. A request that is skipped does not
        // raise n, so the tags stay without gaps and match the order of the names, units and sizes
        // in the header. If the second of three requests is dropped, the others get 0 and 1.
        info->value_tag = n;
        if (!info->generate_points()) {
            // A sweep that would never end: reported, and the analysis cannot run.
            fail();
            continue;
        }
        // Frequency and device sweeps stay within one child task, while any other variable gets a
        // new child for each of its points.
        switch (info->var_type) {
        case sweep_info::evFrequency:
            frequency_swept = true;
            [[fallthrough]];
        case sweep_info::evDevice:
            nested_sweeps.infos.push_back(info.get());
            break;
        default:
            task_sweeps.infos.push_back(info.get());
            break;
        }
        names.push_back(info->get_var_name_string());
        units.push_back(info->get_sweep_units_string());
        types.push_back(info->get_sweep_type_string());
        sizes.push_back(info->points);
        // The header holds one range only, that of the first accepted sweep.
        if (n == 0) {
            header.x_begin = info->first_value();
            header.x_end = info->last_value();
        }
        ++n;
        // The two lists hold plain pointers to the info, and infos_ keeps it alive. Moving the
        // unique_ptr does not move the object, so those pointers stay valid.
        infos_.push_back(std::move(info));
    }
    if (n == 0) {
        glError.do_named_packet("SWEEP-16", kind_name);
        fail();
    } else if (!frequency_swept && (kind == 0 || kind == 8)) {
        glError.do_named_packet("SWEEP-17", kind_name);
        fail();
    }
    cache.entries.resize(n);
    header.sweep_names = names;
    header.sweep_types = types;
    header.sweep_units = units;
    header.sweep_sizes = sizes;
    // Each list keeps the statement order: the first request is the innermost sweep.
    task_sweeps.generate_points();
    nested_sweeps.generate_points();
}

std::unique_ptr<task_link> analysis_task_sweep::create_task(sweep_point const& point, bool first,
                                                            bool last) {
    std::unique_ptr<task_link> child = task.create_child_task();
    child->set_kind(3);
    child->add_flags(task_link::evRunAnalyses | task_link::evNoTimeSummary);
    child->set_output_task_id(get_task_id());
    // Swept values reach the child as global parameters. The child is told to apply them only if
    // at least one was accepted.
    for (auto const& v : point.values) {
        if (v.kind == sweep_value::evParameter) {
            if (child->set_global_parameter(v.name, v.value))
                child->add_flags(task_link::evApplyGlobalParameters);
        } else if (v.kind == sweep_value::evTemperature) {
            // Temperature travels as a global parameter too. The flag is kept for run, which
            // passes it on when it restores the global scope after the last child.
            if (child->set_global_parameter("granite::temp", v.value))
                child->add_flags(task_link::evApplyGlobalParameters);
            temperature_swept = true;
        }
    }
    // The default create_nested_sweep returns null, and the child then gets no analysis from here.
    if (std::unique_ptr<analysis> nested = create_nested_sweep(*child, point)) {
        nested->label = label;
        // The nested sweep needs to know its place in the outer sweep: set_first_point and
        // check_last_point use these flags to mark the first and last step of the whole run
        // instead of those of each child.
        if (auto* s = dynamic_cast<analysis_nested_sweep*>(nested.get())) {
            s->first_task_point = first;
            s->last_task_point = last;
        }
        child->add_full_analysis(name, std::move(nested));
    }
    return child;
}

task_result analysis_task_sweep::run_task(task_link& child) {
    if (tpunch_time != -1.0)
        child.set_tpunch_point(tpunch_time);
    // The child's analyses take over this output id, so that their points land in the stream this
    // analysis has opened.
    for (analysis* a : child.get_analyses())
        a->set_output_id(output);
    if (dc_op_given)
        child.set_dc_op_result(dc_op_result);
    return child.run();
}

std::pair<bool, bool> analysis_task_sweep::run() {
    if (auto* c = task.get_solver_circuit())
        c->get_device_input().analysis_kind = kind;
    if (!start_run()) {
        fail();
        return {false, has_output};
    }
    bool any_output = false;
    task_sweeps.restart();
    // The body runs before advance is asked, so at least one child runs even when there are no
    // task sweeps.
    for (bool first = true;; first = false) {
        // Asked before the child is created, because create_task hands the answer to the nested
        // sweep.
        bool const last = task_sweeps.is_last();
        std::unique_ptr<task_link> child = create_task(task_sweeps.current(), first, last);
        // The id is copied because the end event needs it after the run.
        osprey::id const child_id = child->get_id();
        voltaic::output::events::nsNestedSweepBegin.fire(child_id, task.get_id());
        task_result const r = run_task(*child);
        any_output = any_output || r.has_output;
        voltaic::output::events::nsNestedSweepEnd.fire(child_id);
        // The child is destroyed before the memory report, which thus shows what stays in use
        // between points.
        child.reset();
        if (any_output)
            has_output = true;
        task.print_memory_report("After Sweeping Task");
        // The first failing child ends the sweep, and its exit code becomes that of this analysis.
        if (r.exit_code != 0) {
            fail();
            exit_code = r.exit_code;
            break;
        }
        // A signal ends the sweep after the current child without marking it as failed.
        if (osprey::exception::seen_signals({2, 15, 5901, 5902}))
            break;
        if (!task_sweeps.advance())
            break;
    }
    // An empty point has changed no global value, so there is nothing to restore.
    if (!task_sweeps.current().values.empty())
        if (auto* c = task.get_solver_circuit())
            c->restore_global_scope(temperature_swept);
    stop_run();
    return {!failed(), has_output};
}

bool analysis_task_sweep::start_run() {
    output_header();
    output_open();
    return !failed();
}

void analysis_task_sweep::stop_run() {
    output_footer();
    output_close();
}

void analysis_task_sweep::output_open() {
    if (tpunch_time != -1.0) {
        header.attributes["tpunch_point"] = tpunch_time;
        header.attributes["tpunch_point_str"] = tpunch_label;
    }
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    if (!take_output_status(true))
        return;
    // The output id is taken again here, since it can have been replaced after the constructor
    // copied it into the header.
    header.id = output;
    // The controller appends the result columns: a run repeated at another punch point
    // starts from none.
    header.results.clear();
    out.send_header(get_task_id(), output, header);
    (void)take_output_status(true);
}

void analysis_task_sweep::output_close() {
    task.get_output().stop_analysis(get_task_id(), output);
    (void)take_output_status(true);
}

void analysis_task_sweep::output_header() {}
void analysis_task_sweep::output_footer() {}

std::unique_ptr<analysis> analysis_task_sweep::create_nested_sweep(task_link& /*child*/,
                                                                   sweep_point const& /*point*/) {
    return nullptr;
}

void analysis_task_sweep::get_analysis_size(osprey::mem_info& report) const {
    analysis::get_analysis_size(report);
    std::uint64_t bytes = task_sweeps.get_mem_usage() + nested_sweeps.get_mem_usage() +
                          header.get_mem_usage() + sizeof(cache);
    auto const per_entry = [](solver::results const& r) {
        return sizeof(solver::results) + sizeof(double) * r.get_buffer_size() +
               5 * sizeof(double) * r.levels;
    };
    // The cached results count only when the cache is in use. An entry with a buffer of 100
    // doubles and 2 levels adds 800 + 80 bytes to the size of the object itself.
    if (!cache.empty) {
        bytes += cache.entries.capacity() * sizeof(solver::results);
        for (auto const& e : cache.entries)
            bytes += per_entry(e);
    }
    bytes += per_entry(dc_op_result);
    report.add_size(bytes);
}

} // namespace voltaic::analysis
