// The repository converted into the requested result files, all from one walk: at every partial
// output and at the end of the run each file is written anew from the whole repository.
#include "voltaic/resdb/resdb_output.h"

#include "resdb_output_impl.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/output/exit_exception.h>

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2sgdf.h>
#include <resdb2xxx/resdb2wavx.h>
#include <resdb2xxx/resdb2xxx.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace voltaic::plugin::output {

using namespace resdb_detail;

namespace {

// A path that names an existing directory gets the run's file inside it.
std::string file_path(char const* option, char const* extension) {
    std::string const path = text_option(option);
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return path;
    std::string const used = path + "/" + text_option("cml::id") + extension;
    glWarning.do_named_packet("CMDLINE-4", path, used);
    return used;
}

} // namespace

void resdb_output::convert_resdb2xxx() {
    if (flag_option("cml::resdb_skip_convert"))
        return;
    if (private_) {
        // Its sets hold points until told: the conversion reads what is on disk.
        for (auto& [task, inner] : analyses)
            for (auto& [oid, a] : inner)
                a.set->commit();
        for (auto& [mc, set] : monte_carlo_sets)
            set->commit();
    }
    try {
        if (!text_option("cml::rjf_resdb").empty())
            repository.read_sets();
        resdb2xxx::resdb2xxx base(&repository);
        base.filter = option_or<bool>("filter", true);
        base.filter_alg = option_or<std::string>("filter_alg", "deviation");
        base.filter_tol = option_or<double>("filter_tol", 5e-8);
        base.filter_reltol = option_or<double>("filter_reltol", 1e-5);
        base.filter_abstol = option_or<double>("filter_abstol", 1e-12);
        base.filter_iabstol = option_or<double>("filter_iabstol", 1e-12);
        base.filter_qabstol = option_or<double>("filter_qabstol", 1e-20);
        base.filter_vabstol = option_or<double>("filter_vabstol", 1e-6);
        base.min_start_phase = option_or<double>("min_start_phase", -180.0);
        bool any = false;
        // A Monte-Carlo-only visualisation file has nothing to hold in a run without Monte
        // Carlo.
        bool const wavx_monte_carlo_only = flag_option("cml::wavx_monte_carlo_only");
        if (flag_option("cml::wavx") && (!wavx_monte_carlo_only || monte_carlo_seen)) {
            bool const binary = text_option("cml::wavx_format") != "ascii";
            std::string const path = file_path("cml::wavx_path", ".wavx");
            base.add_converter(new resdb2xxx::resdb2wavx(path, binary, wavx_monte_carlo_only));
            any = true;
        }
        if (flag_option("cml::punch")) {
            bool const binary = text_option("cml::punch_format") != "ascii";
            std::string const path = file_path("cml::punch_path", ".pch");
            base.add_converter(new resdb2xxx::resdb2pch(path, binary));
            any = true;
        }
        if (flag_option("cml::sgdf")) {
            std::string const path = file_path("cml::sgdf_path", ".sdf");
            auto sdf = std::make_unique<resdb2xxx::resdb2sgdf>(path, false);
            sdf->tool_name = text_option("cml::sgdf_tool");
            base.add_converter(sdf.release());
            any = true;
        }
        if (any)
            base.run();
    } catch (exit_exception const&) {
        throw;
    } catch (std::exception const& e) {
        // Any failure of the conversion is a result file not written: the run fails.
        fail_output(e.what());
    }
    repository.unload();
}

} // namespace voltaic::plugin::output
