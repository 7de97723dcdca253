#include "voltaic/measures/measurements.h"

#include "measure_batch.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/output/events.h"
#include "voltaic/output/output_failure.h"
#include "voltaic/output/result_records.h"

#include <granite/params/expression_value.h>

#include <boost/format.hpp>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <exception>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace voltaic::output {

duplicate_measure::duplicate_measure(std::string const& name)
    : duplicate("voltaic::output::duplicate_measure: Duplicate measure found: " + name) {}
duplicate_measure::~duplicate_measure() = default;

struct measurements::batches {
    std::vector<measure_batch> levels; // one per evaluation level, in order
    measure_results record;            // refilled for each published measure
};

measurements::~measurements() = default;

void measurements::save_measure(measure* m) {
    std::shared_ptr<measure> held(m);
    auto const& name = m->get_name();
    if (!tree_.measures.emplace(name, m).second) {
        voltaic::glError.do_named_packet("MEASUREMENT-6", name);
        throw duplicate_measure(name);
    }
    // The cells handed out while it binds are its own, however the binding ends (a measure
    // may save others while it binds).
    struct binding {
        measure const*& resolving;
        measure const* before;
        ~binding() { resolving = before; }
    } const bound{resolving_, resolving_};
    resolving_ = m;
    try {
        m->resolve_storage(*this);
    } catch (invalid_assert_instance_notfatal const& e) {
        tree_.remove_measure_from_map(m);
        tree_.remove_measure_dependencies(name);
        throw invalid_assert_instance_notfatal(e.what());
    } catch (invalid const& e) {
        tree_.remove_measure_from_map(m);
        tree_.remove_measure_dependencies(name);
        throw invalid(e.what());
    }
    tree_.add_measure_to_graph(name);
    owned_.push_back(std::move(held));
}

void measurements::extract_analysis_results(analysis_results const& results) {
    for (auto const& [id, value, selected] : results.real_values) {
        point_values_[id] = value;
    }
    for (auto const& [id, value, selected] : results.complex_values) {
        point_complex_values_[id] = value;
    }
    // The values measures read by name: the last entry under the recorded identifier wins;
    // a name the analysis announced no identifier for keeps its value.
    for (auto& [name, cell] : analysis_storage_) {
        auto const known = analysis_results_.find(name);
        if (known == analysis_results_.end()) {
            continue;
        }
        for (auto const& [id, value, selected] : results.real_values) {
            if (id.serial == known->second.serial && id.sub == known->second.sub) {
                cell->set_double(value);
            }
        }
    }
}

void measurements::add_analysis_result(std::string const& name, result_id const& id) {
    analysis_results_[name] = id;
}

granite::status measurements::build_measure_dependencies() {
    granite::status result;
    unbatch();
    levels_ = tree_.get_parallel_evaluate_order();
    list_step_askers();
    // Every saved measure has a vertex, so measures without levels mean a cycle was reported.
    if (levels_.empty() && !tree_.measures.empty()) {
        detail::fail(result);
        return result;
    }
    for (auto const& name : tree_.get_unknown_dependencies())
        voltaic::glWarning.do_named_packet("MEASUREMENT-18", name);
    return result;
}

namespace {

// Marks for the thread sanitizer where a level's work passes between threads through the task
// scheduler's library. That library is not built with the sanitizer, so the ordering it gives
// between the thread that hands a range out and the thread that takes it, and back at the join,
// is invisible to the sanitizer, which would then report every access of a measure evaluated in
// a task. With these marks it checks the measures' own accesses. Elsewhere they are nothing.
#if defined(__SANITIZE_THREAD__)
char glHandedOut = 0;
char glHandedBack = 0;
#endif

// Before work is handed to other threads: what this thread wrote is seen where it is taken.
void hand_out() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&glHandedOut);
#endif
}

// Where handed-out work starts.
void take_up() {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&glHandedOut);
#endif
}

// Where a piece of work ends: what it wrote is seen where the pieces are joined.
void hand_back() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&glHandedBack);
#endif
}

// Where the pieces are joined.
void take_back() {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&glHandedBack);
#endif
}

// The task scheduler recycles a finished body's memory for a body on another thread: declared
// first in a body, so destroyed last, it hands the body's memory over as well.
struct handed_back_memory {
    handed_back_memory() = default;
    handed_back_memory(handed_back_memory const&) = default;
    handed_back_memory& operator=(handed_back_memory const&) = default;
    ~handed_back_memory() { hand_out(); }
};

// A measure that threw: its name and what it said, reported after its level on the calling
// thread, in index order.
struct measure_failure {
    std::string name;
    std::string what;
};

// Runs one measure operation; an exception becomes a failed status (state 2, code 37) and a
// recorded failure, so that one faulty measure does not stop the others.
template <class Operation>
granite::status guarded(measure const& m, std::vector<measure_failure>& failures, Operation&& op) {
    try {
        return op();
    } catch (std::exception const& e) {
        failures.push_back({m.get_name(), e.what()});
    } catch (...) {
        failures.push_back({m.get_name(), "an unknown exception"});
    }
    granite::status failed;
    detail::fail_soft(failed);
    return failed;
}

void report_failures(char const* id, std::vector<measure_failure> const& failures) {
    for (auto const& f : failures)
        voltaic::glError.do_named_packet(id, f.name, f.what);
}

// A failed status without a code still ends the run with the output failure's exit code.
void give_failure_code(granite::status& s) {
    if (s.failed() && s.code == 0)
        s.code = detail::csOutputFailure;
}

// One parallel pass over a level: each body evaluates its range in index order and publishes
// the values of every measure whose own evaluation succeeded.
class evaluate_measures_visitor {
    handed_back_memory memory_;

public:
    evaluate_measures_visitor(osprey::id const& run_id, output_id const& oid, sweep_point const& at,
                              std::vector<measure*> const& of_level, bool publishing)
        : run(run_id), output(oid), point(&at), level(&of_level), publish(publishing) {}
    evaluate_measures_visitor(evaluate_measures_visitor& other, tbb::split)
        : run((take_up(), other.run)), output(other.output), point(other.point), level(other.level),
          publish(other.publish) {
        hand_out();
    }

    void operator()(tbb::blocked_range<std::size_t> const& range) {
        take_up();
        for (auto i = range.begin(); i != range.end() && i < level->size(); ++i) {
            auto* m = (*level)[i];
            auto const own = guarded(*m, failures, [&] { return m->evaluate(*point); });
            if (own.state != 0 || own.code != 0)
                status += own; // merging a plain success changes nothing
            if (own.failed())
                failed.push_back(m);
            if (!publish)
                continue;
            if (own.failed() || !m->output_flag)
                continue;
            // One record per body, refilled for each measure: its point is copied once and
            // its texts keep their storage, which at every point of every measure would
            // otherwise cost more than most measures' own evaluation.
            clear_values(record.values);
            m->get_values(record.values);
            // A kind that keeps its result to the end files nothing here: a record without
            // values, which every subscriber passes over, is not sent (its firing cost a
            // quarter of a microsecond at every point of every such measure).
            if (is_empty(record.values))
                continue;
            if (!point_copied) {
                record.point = *point;
                point_copied = true;
            }
            record.name = m->get_name();
            record.type_text = m->type_text;
            events::nsMeasureResults.fire(run, output, &record);
        }
        hand_back();
    }
    void join(evaluate_measures_visitor const& right) {
        take_back();
        status += right.status;
        failed.insert(failed.end(), right.failed.begin(), right.failed.end());
        failures.insert(failures.end(), right.failures.begin(), right.failures.end());
        hand_back();
    }

    osprey::id run;
    output_id const& output; // the caller's: a body lives within evaluate_measures only
    sweep_point const* point;
    std::vector<measure*> const* level;
    bool publish; // per-point records are built and fired
    granite::status status;
    std::vector<measure*> failed; // the measures whose own evaluation failed
    std::vector<measure_failure> failures;

private:
    static bool is_empty(measure_values const& v) {
        return v.real_values.empty() && v.complex_values.empty() && v.real_vectors.empty() &&
               v.complex_vectors.empty();
    }
    static void clear_values(measure_values& v) {
        v.real_values.clear();
        v.complex_values.clear();
        v.real_vectors.clear();
        v.complex_vectors.clear();
    }

    measure_results record;
    bool point_copied = false;
};

// A measure's work at a point is a fraction of a microsecond, less than a task costs: a small
// list runs on this thread, a large one in chunks of csSerialLevelSize.
void evaluate_level(evaluate_measures_visitor& body, std::size_t size) {
    std::size_t const chunk = std::max<std::size_t>(measurements::csSerialLevelSize, 1);
    if (size < chunk) {
        body(tbb::blocked_range<std::size_t>(0, size, 1));
        return;
    }
    tbb::task_group group;
    hand_out();
    group.run_and_wait(
        [&] { tbb::parallel_reduce(tbb::blocked_range<std::size_t>(0, size, chunk), body); });
    take_back();
}

} // namespace

granite::status measurements::evaluate_measures(osprey::id const& run, output_id const& oid,
                                                sweep_point const& point) {
    granite::status result;
    current_point_.refill(point);
    // A set-up run's output fires no per-point records; neither is one built that nobody
    // receives (filling it costs more than most measures' own evaluation).
    bool const publish =
        oid.kind != anal_id::evNone && record_readers_->load(std::memory_order_acquire) != 0;
    if (pruned_ && !batches_ && csBatchLevels)
        build_batches();
    bool point_copied = false;
    std::vector<measure*> failed;
    for (std::size_t li = 0; li < levels_.size(); ++li) {
        measure_batch* batch = batches_ ? &batches_->levels[li] : nullptr;
        failed.clear();
        if (batch != nullptr) {
            batch->evaluate(point, result);
            // A plain measure whose signal cell holds no real number at this point takes its
            // own way through the point.
            if (!batch->handed_over.empty()) {
                evaluate_measures_visitor own(run, oid, point, batch->handed_over, false);
                evaluate_level(own, batch->handed_over.size());
                report_failures("MEASUREMENT-16", own.failures);
                result += own.status;
                failed = own.failed;
                batch->take_back();
            }
        }
        auto const& level = batch != nullptr ? batch->rest : levels_[li];
        // A level its batch advances whole has no rest: no pass is set up for nothing.
        if (!level.empty()) {
            // A batched level publishes after all of it is evaluated, in level order.
            evaluate_measures_visitor body(run, oid, point, level, publish && batch == nullptr);
            evaluate_level(body, level.size());
            report_failures("MEASUREMENT-16", body.failures);
            result += body.status;
            if (batch != nullptr && publish) {
                failed.insert(failed.end(), body.failed.begin(), body.failed.end());
            }
        }
        if (batch != nullptr) {
            if (publish) {
                publish_level(run, oid, point, batch->publishers, failed, point_copied);
            }
            batch->retire_finished();
        }
    }
    if (!pruned_) {
        prune_measure_list();
        pruned_ = true;
    }
    give_failure_code(result);
    return result;
}

void measurements::build_batches() {
    batches_ = std::make_shared<batches>();
    batches_->levels.resize(levels_.size());
    for (std::size_t li = 0; li < levels_.size(); ++li)
        batches_->levels[li].build(levels_[li], voltage_watch_);
}

// The records of a batched level's measures, as the unbatched walk fires them: a measure whose
// own evaluation failed at the point, one without output and one whose record holds no values
// send none. The states have written the result cells the records read.
void measurements::publish_level(osprey::id const& run, output_id const& oid,
                                 sweep_point const& point, std::vector<measure*> const& publishers,
                                 std::vector<measure*> const& failed, bool& point_copied) {
    measure_results& record = batches_->record;
    for (auto* m : publishers) {
        if (!m->output_flag || std::find(failed.begin(), failed.end(), m) != failed.end())
            continue;
        auto& v = record.values;
        v.real_values.clear();
        v.complex_values.clear();
        v.real_vectors.clear();
        v.complex_vectors.clear();
        m->get_values(v);
        if (v.real_values.empty() && v.complex_values.empty() && v.real_vectors.empty() &&
            v.complex_vectors.empty())
            continue;
        if (!point_copied) {
            record.point = point;
            point_copied = true;
        }
        record.name = m->get_name();
        record.type_text = m->type_text;
        events::nsMeasureResults.fire(run, oid, &record);
    }
}

std::size_t measurements::batched_measures() const {
    std::size_t n = 0;
    if (batches_)
        for (auto const& b : batches_->levels)
            n += b.state_count();
    return n;
}

void measurements::unbatch() const {
    if (!batches_)
        return;
    for (auto const& b : batches_->levels)
        b.write_back();
    batches_.reset();
}

void measurements::prune_measure_list() {
    unbatch();
    bool erased = false;
    for (auto const& level : levels_)
        for (auto* m : level)
            if (m->evaluation_state == evExprRetired)
                erased = tree_.measures.erase(m->get_name()) || erased;
    if (erased) {
        levels_ = tree_.get_parallel_evaluate_order();
        list_step_askers();
    }
}

void measurements::list_step_askers() {
    step_askers_.clear();
    for (auto const& level : levels_)
        for (auto* m : level)
            if (m->asks_dynamic_steps())
                step_askers_.push_back(m);
}

granite::status measurements::finalize_measures(osprey::id const&) {
    granite::status result;
    unbatch();
    if (current_point_.values.empty())
        return result;
    std::vector<measure_failure> failures;
    for (auto const& level : levels_) {
        for (auto* m : level) {
            std::size_t const before = failures.size();
            result += guarded(*m, failures, [&] { return m->finalize(current_point_); });
            // The user's result line says that there is none.
            if (failures.size() != before)
                m->report_missing_result();
        }
    }
    report_failures("MEASUREMENT-17", failures);
    give_failure_code(result);
    return result;
}

void measurements::get_headers(header& h, osprey::id const& run) {
    for (auto const& level : levels_)
        for (auto* m : level)
            m->get_headers(h, run);
}

// A measure's requirement is a virtual call that returns a few numbers, far less than a task
// costs: a level is read in tasks of csSerialLevelSize measures, a smaller one on this thread,
// in level order either way.
void measurements::get_static_measure_requirements(std::vector<measure_requirements>& out) const {
    std::size_t const chunk = std::max<std::size_t>(csSerialLevelSize, 1);
    for (auto const& level : levels_) {
        auto gather = [&](tbb::blocked_range<std::size_t> const& r,
                          std::vector<measure_requirements> list) {
            for (auto i = r.begin(); i != r.end(); ++i) {
                auto const req = level[i]->get_static_measure_requirements();
                if (req.has_maxstep)
                    list.push_back(req);
            }
            return list;
        };
        if (level.size() < chunk) {
            out = gather(tbb::blocked_range<std::size_t>(0, level.size()), std::move(out));
            continue;
        }
        auto const found =
            tbb::parallel_reduce(tbb::blocked_range<std::size_t>(0, level.size(), chunk),
                                 std::vector<measure_requirements>(), gather,
                                 [](std::vector<measure_requirements> left,
                                    std::vector<measure_requirements> const& right) {
                                     left.insert(left.end(), right.begin(), right.end());
                                     return left;
                                 });
        out.insert(out.end(), found.begin(), found.end());
    }
}

// The transient asks at every step it proposes. Only the measures whose kind can ask for a step
// are read (the others' answer is always none); each of them is asked anew, as its answer
// follows its state. They are few and each answer is a few numbers: on this thread, in level
// order.
measure_requirements measurements::get_dynamic_measure_requirements() const {
    measure_requirements result;
    for (auto const* m : step_askers_) {
        auto const r = m->get_dynamic_measure_requirements();
        if (!r.has_maxstep)
            continue;
        result.has_maxstep = true;
        result.maxstep = std::min(result.maxstep, r.maxstep);
    }
    return result;
}

bool measurements::save_measure_data(save_restore& store) const {
    unbatch();
    bool ok = true;
    for (auto const& level : levels_)
        for (auto const* m : level)
            ok = m->save_measure_data(store) && ok;
    return ok;
}

bool measurements::restore_measure_data(save_restore& store) {
    unbatch();
    bool ok = true;
    for (auto const& level : levels_)
        for (auto* m : level)
            ok = m->restore_measure_data(store) && ok;
    return ok;
}

std::uint64_t measurements::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + tree_.get_mem_usage() + current_point_.get_mem_usage();
    bytes += levels_.capacity() * sizeof(levels_.front());
    for (auto const& level : levels_)
        bytes += level.capacity() * sizeof(measure*);
    bytes += owned_.capacity() * sizeof(owned_.front());
    bytes += point_values_.size() * (sizeof(result_id) + sizeof(double) + 32);
    bytes += point_complex_values_.size() * (sizeof(result_id) + 2 * sizeof(double) + 32);
    for (auto const& [n, id] : analysis_results_)
        bytes += n.capacity() + sizeof(id) + 32;
    return bytes + get_storage_mem_usage();
}

void measurements::dump_measure_list(td_parallel_measure_list const& levels) {
    auto& out = voltaic::glStdoutStr;
    out.output("\n==begin td_parallel_measure_list vector==\n");
    for (std::size_t i = 0; i < levels.size(); ++i) {
        out.output((boost::format("   --GROUP %1%--\n") % (i + 1)).str());
        dump_measure_list(levels[i]);
    }
    out.output("==end td_parallel_measure_list vector==\n\n");
}

void measurements::dump_measure_list(std::vector<measure*> const& level) {
    for (auto const* m : level)
        voltaic::glStdoutStr.output("        measure: " + m->get_name() + "\n");
}

} // namespace voltaic::output
