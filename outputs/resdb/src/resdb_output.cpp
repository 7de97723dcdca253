// The repository output's life: subscriptions, the placement and checks of the repository,
// the task sets, partial and final output, the copy of the repository and the memory report.
#include "voltaic/resdb/resdb_output.h"

#include "resdb_output_impl.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>
#include <voltaic/simulation/actions/monte_carlo.h>
#include <voltaic/smallsignal/pz_results.h>

#include <resdbapi/set.h>

#include <osprey/info.h>
#include <osprey/mem_info.h>
#include <osprey/os/os.h>
#include <osprey/output/proxy.h>
#include <osprey/temp_files.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace voltaic::plugin::output {

namespace fs = std::filesystem;
namespace ev = voltaic::output::events;
using namespace resdb_detail;
using voltaic::output::output_id;

namespace {

bool has_marker(std::string const& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) &&
           fs::is_regular_file(fs::path(dir) / resdb_output::csMarker, ec);
}

bool exists(std::string const& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool same_place(std::string const& a, std::string const& b) {
    std::error_code ec;
    if (a == b)
        return true;
    return fs::equivalent(a, b, ec);
}

char const* task_type_text(std::int32_t kind) {
    switch (kind) {
    case voltaic::output::evBaseTask:
        return "base";
    case voltaic::output::evChangeTask:
        return "change";
    case voltaic::output::evMonteCarloTask:
        return "mc_run";
    case voltaic::output::evNestedSweepTask:
        return "nested_anal_sweep";
    case voltaic::output::evTpunchTask:
        return "tpunch_point";
    default:
        return nullptr;
    }
}

// The directories of the tree by depth (the tree's own first); the files are removed on the way.
void list_for_removal(fs::path const& dir, std::size_t depth,
                      std::vector<std::vector<fs::path>>& levels) {
    if (levels.size() <= depth)
        levels.resize(depth + 1);
    levels[depth].push_back(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind))
            list_for_removal(it->path(), depth + 1, levels);
        else
            fs::remove(it->path(), kind);
    }
}

// Removes the tree, the deepest directories first and those of one depth by several threads:
// where the file system discards the blocks it frees, each directory removed waits a few
// milliseconds for the device, and these waits overlap (they take no processor, so this is
// not bound by the run's processor count). What is left goes at the clean-up at exit.
void remove_tree(fs::path const& dir) {
    std::vector<std::vector<fs::path>> levels;
    list_for_removal(dir, 0, levels);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        std::atomic<std::size_t> next{0};
        auto remove_some = [&] {
            std::error_code ec;
            for (std::size_t i = next++; i < level->size(); i = next++)
                fs::remove((*level)[i], ec);
        };
        std::vector<std::jthread> helpers(std::min<std::size_t>(level->size(), 8) - 1); // >= 1 each
        for (auto& h : helpers)
            h = std::jthread(remove_some);
        remove_some();
    }
}

} // namespace

bool resdb_output::monte_carlo_only_from_options() {
    if (!option_or<bool>("cml::resdb_monte_carlo_only", false))
        return false;
    // "-o resdb" leaves the Monte Carlo switch on, but asks for the whole repository: a run that
    // then kept only its Monte Carlo sets would have nothing to copy.
    bool const full_wavx = flag_option("cml::wavx") && !flag_option("cml::wavx_monte_carlo_only");
    return !(flag_option("cml::resdb") || flag_option("cml::resdbperf") ||
             flag_option("cml::punch") || flag_option("cml::sgdf") || full_wavx);
}

resdb_output::resdb_output() : monte_carlo_only_(monte_carlo_only_from_options()) {
    subscribe(!monte_carlo_only_);
    if (!monte_carlo_only_)
        run_reader_.emplace();
}

resdb_output::~resdb_output() {
    run_reader_.reset();
    disconnect_all();
}

void resdb_output::subscribe(bool group_a) {
    auto keep = [this](auto const& event, auto handler) {
        track(event.connect(handler));
        subscribed_.push_back(event.name());
    };
    if (group_a) {
        keep(ev::nsSimBegin, [this](osprey::id s) { guarded([&] { sim_begin(s); }); });
        keep(ev::nsTaskBegin,
             [this](osprey::id t, std::string const& n, voltaic::output::et_task_type k,
                    std::string const& d) { guarded([&] { task_begin(t, n, k, d); }); });
        keep(ev::nsAnalysisBegin,
             [this](osprey::id t, output_id const& o) { guarded([&] { analysis_begin(t, o); }); });
        keep(ev::nsHeaders, [this](osprey::id t, output_id const& o, voltaic::output::header* h) {
            guarded([&] { write_headers(t, o, *h); });
        });
        keep(ev::nsSweepPointBegin,
             [this](osprey::id t, output_id const& o, voltaic::output::sweep_point const* p) {
                 guarded([&] { sweep_point_begin(t, o, *p); });
             });
        keep(ev::nsAnalysisResults,
             [this](osprey::id t, output_id const& o, voltaic::output::analysis_results const* r) {
                 guarded([&] { analysis_results(t, o, *r); });
             });
        keep(ev::nsPoleZeroResults,
             [this](osprey::id t, output_id const& o, voltaic::output::pz_results const* r) {
                 guarded([&] { pole_zero_results(t, o, *r); });
             });
        keep(ev::nsNodeResults,
             [this](osprey::id t, output_id const& o, voltaic::output::node_results* r) {
                 guarded([&] { node_results(t, o, *r); });
             });
        keep(ev::nsDeviceResults,
             [this](osprey::id t, output_id const& o, voltaic::output::device_results* r) {
                 guarded([&] { device_results(t, o, *r); });
             });
        keep(ev::nsMeasureResults,
             [this](osprey::id t, output_id const& o, voltaic::output::measure_results* r) {
                 guarded([&] { measure_results(t, o, *r); });
             });
        // Fired with the output alone: the task is the one the analysis runs in.
        keep(ev::nsMeasureFinalResults,
             [this](output_id const& o, voltaic::output::measure_results* r) {
                 guarded([&] { measure_final_results(o, *r); });
             });
        keep(ev::nsMeasureResult,
             [this](osprey::id t, output_id const& o, voltaic::output::measure_result* r) {
                 guarded([&] { measure_independent_result(t, o, *r); });
             });
        keep(ev::nsMeasureFourierResults,
             [this](osprey::id t, output_id const& o, voltaic::output::measure_results* r) {
                 guarded([&] { measure_fourier_results(t, o, *r); });
             });
        keep(ev::nsSweepPointEnd,
             [this](osprey::id t, output_id const& o) { guarded([&] { sweep_point_end(t, o); }); });
        keep(ev::nsAnalysisEnd,
             [this](osprey::id t, output_id const& o) { guarded([&] { analysis_end(t, o); }); });
        keep(ev::nsTaskEnd, [this](osprey::id t) { guarded([&] { task_end(t); }); });
    }
    keep(ev::nsPartialOutput,
         [this](osprey::id t, output_id const& o) { guarded([&] { partial_output(t, o); }); });
    keep(ev::nsFinishOutput, [this](osprey::id s) { guarded([&] { finish_output(s); }); });
    keep(ev::nsMonteCarloBegin, [this](osprey::id m) { guarded([&] { monte_carlo_begin(m); }); });
    keep(ev::nsMonteCarloChildBegin,
         [this](osprey::id m) { guarded([&] { monte_carlo_child_begin(m); }); });
    keep(ev::nsMonteCarloEnd, [this](osprey::id m) { guarded([&] { monte_carlo_end(m); }); });
    keep(ev::nsMonteCarloChildEnd,
         [this](osprey::id m) { guarded([&] { monte_carlo_child_end(m); }); });
    keep(ev::nsMonteCarloRegisterRun, [this](osprey::id m, std::uint64_t n) {
        guarded([&] { monte_carlo_register_run(m, n); });
    });
    keep(ev::nsMonteCarloRunBegin, [this](osprey::id m, osprey::id r, std::uint64_t n) {
        guarded([&] { monte_carlo_run_begin(m, r, n); });
    });
    keep(ev::nsMonteCarloRunEnd,
         [this](osprey::id r) { guarded([&] { monte_carlo_run_end(r); }); });
    keep(ev::nsMonteCarloRunInputs,
         [this](osprey::id r, std::uint64_t n, voltaic::actions::monte_carlo_run const* in) {
             guarded([&] { monte_carlo_run_inputs(r, n, *in); });
         });
    keep(ev::nsMonteCarloRunOutput,
         [this](osprey::id r, output_id const& o, voltaic::output::measure_result* m) {
             guarded([&] { monte_carlo_run_output(r, o, *m); });
         });
    keep(ev::nsResdbMemUsage, [this](osprey::mem_info* m) { resdb_mem_usage(*m); });
}

void resdb_output::debug(std::string const& text) {
    osprey::output::proxy(csDebugChannel).output(text);
}

void resdb_output::warn_once(char const* message, std::string const& key,
                             std::string const& argument) {
    {
        std::lock_guard guard(warned_lock_);
        if (!warned_.insert(std::string(message != nullptr ? message : "debug") + ":" + key).second)
            return;
    }
    if (message == nullptr)
        debug("voltaic_resdb: " + key + " skipped");
    else
        glWarning.do_named_packet(message, argument);
}

std::string resdb_output::copy_target() const {
    if (!flag_option("cml::resdb"))
        return {};
    return text_option("cml::resdb_path");
}

// Before any analysis: a path that is not a directory cannot hold a repository, and the copy
// after the run may replace only a repository this program wrote.
void resdb_output::check_repository_paths() {
    for (char const* name : {"cml::shared_resdb", "cml::rjf_resdb"}) {
        std::string const path = text_option(name);
        std::error_code ec;
        if (!path.empty() && exists(path) && !fs::is_directory(path, ec))
            refuse_path("RESDB-2", path);
    }
    std::string const target = copy_target();
    if (target.empty() || !exists(target) || has_marker(target))
        return;
    std::string const shared = text_option("cml::shared_resdb");
    std::string const rjf = text_option("cml::rjf_resdb");
    std::string const source = !shared.empty() ? shared : rjf;
    // A repository written in place is not copied over itself.
    if (!source.empty() && same_place(source, target))
        return;
    refuse_path("RESDB-3", target);
}

void resdb_output::sim_begin(osprey::id) {
    check_repository_paths();
    std::string const shared = text_option("cml::shared_resdb");
    std::string const rjf = text_option("cml::rjf_resdb");
    std::string dir;
    if (!shared.empty()) {
        dir = shared;
        shared_ = true;
    } else if (!rjf.empty()) {
        dir = rjf;
        rjf_created_ = !exists(rjf);
    } else {
        auto& temp = osprey::temp_files::instance();
        dir = temp.get_unique_path("resdb");
        // Removed with its contents at exit; the repository makes it when it needs it.
        temp.set_state("resdb", osprey::temp_files::remove_tree);
        private_ = copy_target().empty() && !flag_option("cml::resdbperf");
    }
    repository.path = dir;
    repository.storage_mode = 1;
    if (private_)
        repository.private_commit_bytes = csPrivateCommitBytes;
    // Read back by nobody but this run's conversions, its points need not go to disk (unless
    // the temporary files are kept to be looked at).
    if (private_ && !osprey::temp_files::is_kept())
        repository.private_memory_bytes = csPrivateMemoryBytes;
    // Marks the directory as a repository of this program, the only kind it ever replaces: one
    // the repository makes, when it makes it (a private one holding its points in memory only
    // when they spill), and one that was there.
    repository.marker_file = csMarker;
    bool const existed = exists(dir);
    repository.init_disk();
    if (existed && !osprey::os::touch_file((fs::path(dir) / csMarker).string()))
        fail_output("cannot write the repository marker in " + dir);
    bound_path_ = dir;
}

void resdb_output::task_begin(osprey::id task, std::string const& name, std::int32_t kind,
                              std::string const& description) {
    resdbapi::set_container* parent = &repository;
    if (task.has_parent()) {
        auto const p = task_sets.find(task.get_parent_id());
        if (p != task_sets.end())
            parent = p->second;
    }
    std::string id = task.get_name();
    // Runs sharing one repository number their tasks alike: each run's top task gets a set of
    // its own, named after the host and the process.
    if (parent == &repository && shared_) {
        std::string const base =
            id + "@" + osprey::os::get_hostname() + "." + std::to_string(::getpid());
        id = base;
        for (int k = 1; repository.get_sets().count(id) != 0 && task_sets.count(task) == 0; ++k)
            id = base + "." + std::to_string(k);
    }
    resdbapi::set& set = parent->create_set(id);
    set.name = name;
    if (char const* type = task_type_text(kind))
        set.type = type;
    set.tool = osprey::info::instance().get_program_name();
    set.set_property(s(resdbapi::names::properties::description), description);
    set.dirty = true;
    task_sets[task] = &set;
}

void resdb_output::task_end(osprey::id task) {
    auto const it = task_sets.find(task);
    if (it == task_sets.end()) {
        debug("voltaic_resdb: task_end of an unknown task " + task.get_name() + " skipped");
        return;
    }
    it->second->finish();
    task_sets.erase(it);
    auto const a = analyses.find(task);
    if (a != analyses.end()) {
        for (auto const& [oid, state] : a->second)
            analysis_tasks.erase(oid);
        analyses.erase(a);
    }
}

void resdb_output::partial_output(osprey::id task, output_id const& oid) {
    if (monte_carlo_only_ && !monte_carlo_seen)
        return;
    auto* a = find_analysis(task, oid, "partial_output");
    if (a == nullptr)
        return;
    a->set->commit();
    convert_resdb2xxx();
}

void resdb_output::finish_output(osprey::id) {
    // With every set ended, nothing reads the points held in memory after this conversion.
    repository.give_back_read_rows = private_ && analyses.empty() && monte_carlo_sets.empty();
    convert_resdb2xxx();
    repository.give_back_read_rows = false;
    // Once converted at the run's end, with every set ended, the private repository is read by
    // nobody; the clean-up at exit would remove it one directory after the other.
    auto& temp = osprey::temp_files::instance();
    if (private_ && analyses.empty() && monte_carlo_sets.empty() &&
        !osprey::temp_files::is_kept() &&
        temp.get_state(bound_path_) == osprey::temp_files::remove_tree && has_marker(bound_path_))
        remove_tree(bound_path_);
    std::string const target = copy_target();
    if (!target.empty()) {
        if (bound_path_.empty())
            debug("voltaic_resdb: no repository on disk to copy to " + target);
        else if (!same_place(bound_path_, target))
            replace_repository_copy(bound_path_, target);
    }
    std::string const rjf = text_option("cml::rjf_resdb");
    if (!rjf.empty() && flag_option("cml::rjf_resdb_remove")) {
        // Only the repository this run made, marked as one, is removed.
        if (rjf_created_ && has_marker(rjf))
            osprey::os::remove_dir(rjf);
        else
            debug("voltaic_resdb: " + rjf + " was not made by this run and is kept");
    }
}

// The copy is made beside the target and put in its place by rename, so that the target is
// either the old repository or the whole new one, and a failed copy leaves the old one.
void resdb_output::replace_repository_copy(std::string const& from, std::string const& to) {
    fs::path const target = fs::absolute(fs::path(to));
    fs::path const parent = target.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string const stem = target.filename().string() + "." + std::to_string(::getpid());
    auto free_sibling = [&](char const* what) {
        for (int k = 0;; ++k) {
            fs::path const p = parent / (stem + what + std::to_string(k));
            if (!exists(p.string()))
                return p;
        }
    };
    fs::path const copy = free_sibling(".copy");
    if (!osprey::os::copy_dir(from, copy.string())) {
        if (has_marker(copy.string()))
            osprey::os::remove_dir(copy.string());
        fail_output("cannot copy the results repository " + from + " to " + copy.string());
    }
    if (exists(target.string())) {
        // A directory that appeared during the run without the marker is left as it is.
        if (!has_marker(target.string())) {
            osprey::os::remove_dir(copy.string());
            refuse_path("RESDB-3", to);
        }
        fs::path const old = free_sibling(".old");
        fs::rename(target, old);
        fs::rename(copy, target);
        osprey::os::remove_dir(old.string());
        return;
    }
    fs::rename(copy, target);
}

void resdb_output::resdb_mem_usage(osprey::mem_info& report) {
    report.get_member("repository").add_size(repository.get_mem_usage());
    std::uint64_t bytes = sizeof(*this);
    for (auto const* sets : {&task_sets, &monte_carlo_sets, &monte_carlo_run_sets})
        for (auto const& [id, set] : *sets)
            bytes += sizeof(id) + set->get_mem_usage();
    for (auto const& [id, point] : monte_carlo_run_points)
        bytes += sizeof(id) + point.get_mem_usage();
    for (auto const& [task, inner] : analyses) {
        bytes += sizeof(task);
        for (auto const& [oid, a] : inner) {
            bytes += sizeof(oid) + oid.name.capacity() + oid.title.capacity();
            bytes += a.set->get_mem_usage();
            bytes += a.ids.size() * (sizeof(voltaic::output::result_id) + sizeof(resdbapi::id));
            bytes += a.point.get_mem_usage() + a.values.get_mem_usage();
            bytes += 8 * (a.row.values.capacity() + a.offsets.capacity()) +
                     sizeof(analysis_state::node_row_slot) * a.node_row_slots.capacity() +
                     a.row.held.capacity() +
                     a.positions.size() * (sizeof(voltaic::output::result_id) + 8);
        }
    }
    bytes += analysis_tasks.size() * (sizeof(output_id) + sizeof(osprey::id));
    report.add_size(bytes);
}

} // namespace voltaic::plugin::output
