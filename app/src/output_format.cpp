#include "output_format.h"

#include "usage_record.h"

#include <voltaic/base/global_objects.h>

#include <osprey/command_line.h>
#include <osprey/info.h>
#include <osprey/main.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/plugin_manager.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace voltaic {

namespace fs = std::filesystem;

namespace {

// Empty until set_protected_inputs is called; check_file_target then finds no match.
std::vector<std::string>& protected_inputs() {
    static std::vector<std::string> inputs;
    return inputs;
}

// The format equals the first characters of the name (an empty format abbreviates every name).
bool abbreviates(std::string const& format, std::string_view name) {
    return format.size() <= name.size() && name.compare(0, format.size(), format) == 0;
}

[[noreturn]] void refuse(char const* message, fs::path const& path) {
    glError.do_named_packet(message, path.generic_string());
    set_usage_entry("exitcode", "29");
    osprey::main::exit(29);
}

// Files are written where the request points: that must not be a directory, nor a netlist the
// run reads.
void check_file_target(fs::path const& path, bool refuse_directory) {
    std::error_code ec;
    // With an error code the test does not throw: a path that does not exist yet, or cannot be
    // examined, counts as no directory.
    if (refuse_directory && fs::is_directory(path, ec))
        refuse("CMDLINE-3", path);
    // The protected inputs went through realpath too, so a relative or linked spelling of a
    // netlist is also found.
    std::string const full = osprey::os::realpath(path.string());
    auto const& inputs = protected_inputs();
    if (std::find(inputs.begin(), inputs.end(), full) != inputs.end())
        refuse("CMDLINE-9", path);
}

// Removes an earlier file of a run's listing; a directory at that place is refused.
void remove_old_listing(fs::path const& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        refuse("CMDLINE-3", path);
    // A link to a regular file is removed itself, not its target, and other kinds such as a pipe
    // stay. Both calls throw fs::filesystem_error on failure, which the main routine turns into
    // 29.
    if (fs::is_regular_file(path))
        fs::remove(path);
}

std::string text_option(osprey::options const& registry, char const* name) {
    return registry.get_option_as<std::string>(name);
}

} // namespace

output_request split_output_request(std::string const& request) {
    output_request r;
    auto const first = request.find("://");
    if (first == std::string::npos) {
        r.format = request;
        return r;
    }
    r.format = request.substr(0, first);
    auto const rest = first + 3;
    auto const second = request.find("://", rest);
    std::string const path =
        request.substr(rest, second == std::string::npos ? std::string::npos : second - rest);
    // A backslash is kept only when the last kept character is not one, so two or five in a row
    // both leave one. The empty test comes before back(), which must not be called on an empty
    // string.
    for (char c : path)
        if (c != '\\' || r.path.empty() || r.path.back() != '\\')
            r.path += c;
    return r;
}

// The default name is used as the caller built it, while a relative path from the user counts from
// the run directory: with "/w", "out/a.pch" becomes "/w/out/a.pch" and "/tmp/a.pch" stays as it
// is.
fs::path get_output_filename(std::string const& default_name, std::string const& path) {
    if (path.empty())
        return fs::path(default_name);
    fs::path p(path);
    if (!p.has_root_directory())
        p = fs::path(osprey::info::instance().get_run_directory()) / p;
    return p;
}

void add_output_to_alf(std::string& list, std::string const& name) {
    if (!list.empty())
        list += ';';
    list += name;
}

// Replaces the former list. The paths must already be resolved by realpath, because
// check_file_target compares them as plain text.
void set_protected_inputs(std::vector<std::string> inputs) {
    protected_inputs() = std::move(inputs);
}

// Handles one request and tells the caller its kind: if none was primary, finish_output_setup adds
// a punch file. An unknown format changes no setting and is left to the caller to report. Repeated
// requests differ by format: some keep the first path, others take the last.
int process_output_format(std::string const& format, std::string const& path,
                          osprey::options& registry, std::string& list) {
    std::string const base = text_option(registry, "cml::id_basepath");
    // The suffix belongs to the default name alone: with base "/w/a.cir", file(".pch") gives
    // "/w/a.cir.pch", while a path from the user gets no suffix.
    auto file = [&](char const* suffix) { return get_output_filename(base + suffix, path); };

    // Counts as primary although it asks for no result file, which keeps finish_output_setup from
    // adding the default punch file.
    if (format == "none") {
        registry.set_option_as<bool>("cml::none", true);
        add_output_to_alf(list, "none");
        return csPrimaryOutput;
    }
    // The order decides what an abbreviation means: "pun" and "punch" stop at punchbinary,
    // "puncha" passes it and stops at punchascii, and "pch" gives pchbinary.
    for (std::string_view name : {"punchbinary", "punchascii", "pchbinary", "pchascii"}) {
        if (!abbreviates(format, name))
            continue;
        fs::path const out = file(".pch");
        check_file_target(out, true);
        bool const binary = name.ends_with("binary");
        registry.set_option_as<bool>("cml::punch", true);
        registry.set_option_as<std::string>("cml::punch_path", out.generic_string());
        registry.set_option_as<bool>("cml::resdb_monte_carlo_only", false);
        registry.set_option_as<std::string>("cml::punch_format", binary ? "binary" : "ascii");
        add_output_to_alf(list, binary ? "punchb" : "puncha");
        return csPrimaryOutput;
    }
    for (std::string_view name : {"wavxbinary", "wavxascii"}) {
        if (!abbreviates(format, name))
            continue;
        fs::path const out = file(".wavx");
        check_file_target(out, true);
        bool const binary = name == "wavxbinary";
        registry.set_option_as<bool>("cml::wavx", true);
        // Overrides an earlier wavxmc request, as the path below does, so an explicit wavx wins in
        // either order.
        registry.set_option_as<bool>("cml::wavx_monte_carlo_only", false);
        registry.set_option_as<bool>("cml::resdb_monte_carlo_only", false);
        registry.set_option_as<std::string>("cml::wavx_path", out.generic_string());
        registry.set_option_as<std::string>("cml::wavx_format", binary ? "binary" : "ascii");
        add_output_to_alf(list, binary ? "wavxb" : "wavxa");
        return csPrimaryOutput;
    }
    if (format == "wavxmc") {
        fs::path const out = file("_monte_carlo.wavx");
        check_file_target(out, true);
        // An explicit wavx request wins over the Monte Carlo waveforms.
        if (!registry.get_option_as<bool>("cml::wavx")) {
            registry.set_option_as<bool>("cml::wavx", true);
            registry.set_option_as<bool>("cml::wavx_monte_carlo_only", true);
            registry.set_option_as<std::string>("cml::wavx_path", out.generic_string());
            registry.set_option_as<std::string>("cml::wavx_format", "binary");
            add_output_to_alf(list, "wavxmc");
        }
        return csSupplementaryOutput;
    }
    if (format == "sgdf") {
        fs::path const out = file(".sdf");
        check_file_target(out, true);
        registry.set_option_as<bool>("cml::sgdf", true);
        registry.set_option_as<std::string>("cml::sgdf_path", out.generic_string());
        registry.set_option_as<bool>("cml::resdb_monte_carlo_only", false);
        auto const& cl = osprey::command_line::instance();
        if (cl.has_option("sgdf_tool"))
            registry.set_option_as<std::string>("cml::sgdf_tool",
                                                cl.get_option_as<std::string>("sgdf_tool"));
        return csPrimaryOutput;
    }
    if (format == "accumulate") {
        fs::path const out = file(".accumulate");
        check_file_target(out, true);
        registry.set_option_as<std::string>("cml::accumulate_path", out.generic_string());
        return csSupplementaryOutput;
    }
    if (format == "resdb" || format == "resdbperf") {
        // The repository is a directory: a directory path is what it wants.
        fs::path const out = file(".resdb");
        check_file_target(out, false);
        registry.set_option_as<bool>(format == "resdb" ? "cml::resdb" : "cml::resdbperf", true);
        registry.set_option_as<std::string>("cml::resdb_path", out.generic_string());
        add_output_to_alf(list, format);
        return csPrimaryOutput;
    }
    if (format == "loops") {
        fs::path const out = file(".loops");
        // The first request wins: the implicit "loops" after a user's own finds the path set and
        // changes nothing.
        if (text_option(registry, "cml::loops_path").empty()) {
            check_file_target(out, false);
            registry.set_option_as<std::string>("cml::loops_path", out.generic_string());
            add_output_to_alf(list, "loops");
        }
        return csSupplementaryOutput;
    }
    if (format == "asserts" || format == "aged") {
        fs::path const out = file(format == "asserts" ? ".asserts" : ".aged_report");
        // Has to come before remove_old_listing: a path that names a netlist of the run is refused
        // here instead of being deleted. Directories are left to remove_old_listing, which refuses
        // them itself.
        check_file_target(out, false);
        remove_old_listing(out);
        registry.set_option_as<std::string>(
            format == "asserts" ? "cml::asserts_path" : "cml::aged_path", out.generic_string());
        add_output_to_alf(list, format);
        return csSupplementaryOutput;
    }
    // One row of settings for a format that needs no special steps. Rows may share settings, as
    // the three csdf forms do, so a later request replaces the path of an earlier one.
    struct writer {
        char const* format;
        char const* suffix;
        char const* flag;
        char const* path;
        // Null leaves cml::csdf_flavor as it is.
        char const* flavor;
        char const* list_name;
    };
    static writer const writers[] = {
        {"ascii", ".ascii", "cml::ascii", "cml::ascii_path", nullptr, "ascii"},
        {"csdf", ".csd", "cml::csdf", "cml::csdf_path", nullptr, "csdf"},
        {"csdfpspice", ".csd", "cml::csdf", "cml::csdf_path", "pspice", "csdf"},
        {"csdfisspice", ".csd", "cml::csdf", "cml::csdf_path", "isspice", "csdf"},
        {"altiumcsv", ".altiumcsv", "cml::altiumcsv", "cml::altiumcsv_path", nullptr, "altiumcsv"},
        {"psdat", ".dat", "cml::psdat", "cml::psdat_path", nullptr, "psdat"},
    };
    for (auto const& w : writers) {
        if (format != w.format)
            continue;
        fs::path const out = file(w.suffix);
        check_file_target(out, false);
        registry.set_option_as<bool>(w.flag, true);
        registry.set_option_as<std::string>(w.path, out.generic_string());
        if (w.flavor != nullptr)
            registry.set_option_as<std::string>("cml::csdf_flavor", w.flavor);
        add_output_to_alf(list, w.list_name);
        return csPrimaryOutput;
    }
    if (format == "misc_dir") {
        // A base already set stays, so the implicit request after a user's own does not even make
        // a directory.
        if (!text_option(registry, "cml::misc_base").empty())
            return csSupplementaryOutput;
        // Without a path this is the directory of the first netlist; with "/w" and the id "a.cir",
        // cml::misc_base becomes "/w/a.cir".
        fs::path const dir = get_output_filename(text_option(registry, "cml::input_dir"), path);
        osprey::os::make_dir(dir.string());
        registry.set_option_as<std::string>(
            "cml::misc_base", (dir / text_option(registry, "cml::id")).generic_string());
        return csSupplementaryOutput;
    }
    if (format == "vavo") {
        // The default name is empty, so a request without a path has nothing to check and stores
        // an empty path.
        fs::path const out = get_output_filename("", path);
        if (!out.empty())
            check_file_target(out, false);
        registry.set_option_as<bool>("cml::vavo", true);
        registry.set_option_as<std::string>("cml::vavo_path", out.generic_string());
        return csSupplementaryOutput;
    }
    return csUnknownFormat;
}

std::vector<std::string> output_plugins_for(osprey::options const& registry) {
    std::vector<std::string> names;
    // "none" writes no result file, but a violated assertion must still say so: its messages
    // are part of the listing, not a result.
    if (registry.get_option_as<bool>("cml::none")) {
        names.emplace_back("voltaic_assert_output");
        return names;
    }
    auto on = [&](char const* name) { return registry.get_option_as<bool>(name); };
    // One plug-in serves these five flags and is named once. A wavxmc request turns on cml::wavx
    // too, so it also brings this plug-in in.
    if (on("cml::wavx") || on("cml::punch") || on("cml::sgdf") || on("cml::resdb") ||
        on("cml::resdbperf"))
        names.emplace_back("voltaic_resdb");
    if (on("cml::ascii"))
        names.emplace_back("voltaic_ascii_output");
    if (on("cml::csdf"))
        names.emplace_back("csdf_writer");
    if (on("cml::altiumcsv"))
        names.emplace_back("altiumcsv_writer");
    if (on("cml::psdat"))
        names.emplace_back("psdat_output");
    if (on("cml::vavo"))
        names.emplace_back("voltaic_vavo_output");
    names.emplace_back("voltaic_punch");
    names.emplace_back("voltaic_assert_output");
    return names;
}

// The punch default goes in first, since it sets cml::punch and extends the list before either is
// read. With just the implicit requests and nothing set earlier, the usage entry is
// "[loops;wavxmc;punchb]".
void finish_output_setup(osprey::options& registry, std::string& list, bool any_primary) {
    if (!any_primary)
        (void)process_output_format("pch", "", registry, list);
    if (!list.empty())
        set_usage_entry("out_format", "[" + list + "]");
    auto& plugins = osprey::plugin_manager::instance();
    // A plug-in that is not there is reported by the manager; the run goes on without it.
    for (auto const& name : output_plugins_for(registry)) {
        bool const loaded = plugins.load_plugin(name);
        // The manager's "Could not find plug-in" names a file; the user needs to know that the
        // punch, wavx and sgdf results are not written at all.
        if (!loaded && name == "voltaic_resdb")
            glMessage.do_named_packet("OUTPUT-27");
    }
}

} // namespace voltaic
