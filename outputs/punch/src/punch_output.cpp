#include "punch_output.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/output/events.h>
#include <voltaic/output/exit_exception.h>

#include <osprey/info.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>
#include <osprey/os/os.h>

#include <boost/format.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace voltaic::plugin::output {

namespace vo = voltaic::output;

namespace {

// A file the run cannot write ends it with this code; set-up that cannot prepare the output
// directory with the other.
constexpr std::int32_t csFileExitCode = 25;
constexpr std::int32_t csSetupExitCode = 29;
// Node lines gathered before a write: well below the size malloc maps on its own.
constexpr std::size_t csBlockBytes = std::size_t{64} << 10;

std::string analysis_code(vo::output_id const& oid) {
    if (oid.name == "transient")
        return "TR";
    if (oid.name == "dc")
        return "DC";
    return "OP";
}

} // namespace

punch_output::punch_output() {
    namespace ev = vo::events;
    using vo::output_id;
    track(ev::nsOpPointHeaders.connect([this](osprey::id run, output_id const& oid, vo::header* h) {
        header_info(run, oid, *h);
    }));
    track(ev::nsDoneWithInits.connect(
        [this](osprey::id run, output_id const& oid) { close_anal(run, oid); }));
    struct kind_events {
        vo::op_point_events const* events;
        std::int32_t kind;
    };
    for (auto const& k :
         {kind_events{&ev::nsInit, evInitFile}, kind_events{&ev::nsFinal, evInitFile},
          kind_events{&ev::nsForce, evForceFile}}) {
        auto const kind = k.kind;
        track(k.events->results_begin.connect(
            [this, kind](osprey::id run, output_id const& oid, vo::sweep_point const*,
                         std::string const& file) { results_begin(run, oid, file, kind); }));
        track(k.events->node_values.connect(
            [this](osprey::id run, output_id const& oid, vo::sweep_point const* p,
                   vo::node_results* r) { node_results(run, oid, *p, *r); }));
        // Device values are no node voltages: not subscribed, so that the controller extracts
        // none for these files.
        track(k.events->results_end.connect(
            [this](osprey::id run, output_id const& oid) { close_results(run, oid); }));
        // The node values, all this file holds, came whole before the cut.
        track(k.events->results_cut.connect(
            [this](osprey::id run, output_id const& oid) { close_results(run, oid); }));
    }
    track(ev::nsAnalysisEnd.connect(
        [this](osprey::id run, output_id const& oid) { close_anal(run, oid); }));
    track(ev::nsTaskEnd.connect([this](osprey::id run) { task_end(run); }));
    track(ev::nsPunchMemUsage.connect([this](osprey::mem_info* m) { mem_usage(*m); }));

    directory_ = osprey::options::instance().get_option_as<std::string>("cml::init_dir");
    namespace fs = std::filesystem;
    std::error_code ec;
    auto const status = fs::status(directory_, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            // Something else blocks the directory: it is kept, and no node file is written.
            directory_usable_ = false;
            voltaic::glError.do_named_packet("OUTPUT-22", directory_);
        }
    } else if (!fs::create_directory(directory_, ec) || ec) {
        voltaic::glError.do_named_packet("OUTPUT-23", directory_, ec.message());
        throw voltaic::exit_exception(csSetupExitCode);
    }
}

punch_output::~punch_output() {
    disconnect_all();
}

punch_output::init_state& punch_output::state(osprey::id run, vo::output_id const& oid) {
    return states_[run][oid];
}

std::size_t punch_output::state_count(osprey::id run) const {
    auto const it = states_.find(run);
    return it == states_.end() ? 0 : it->second.size();
}

void punch_output::header_info(osprey::id run, vo::output_id const& oid, vo::header const& h) {
    auto& s = state(run, oid);
    s.temperature = h.temperature;
    // Only the node entries name what these files hold (the device parameters of the header
    // would cost an entry each).
    // The entries come in serial order, so each goes at the end of the map.
    for (auto const& r : h.results)
        if (r.kind == vo::evNodeVoltage)
            s.names.insert_or_assign(
                s.names.end(), r,
                std::pair{r.name, (r.flags & vo::result_header::csBranchNode) != 0});
}

void punch_output::results_begin(osprey::id run, vo::output_id const& oid, std::string const& file,
                                 std::int32_t kind) {
    auto& s = state(run, oid);
    s.file_name = file;
    s.kind = kind;
}

std::string punch_output::path_of(init_state const& s) const {
    return s.file_name.front() == '/' ? s.file_name : directory_ + "/" + s.file_name;
}

void punch_output::open(init_state& s) {
    std::string const path = path_of(s);
    voltaic::glStdoutStr.output(
        (s.kind == evForceFile ? "Writing force file: " : "Writing init file: ") + path + "\n");
    if (s.stream)
        s.stream->abandon();
    s.stream = std::make_unique<osprey::platform::output_file>();
    s.written = 0;
    if (!s.stream->open(path, osprey::platform::output_file::et_replace)) {
        voltaic::glError.do_named_packet("OUTPUT-20", path);
        s.stream.reset();
        throw voltaic::exit_exception(csFileExitCode);
    }
    auto& info = osprey::info::instance();
    auto& os = *s.stream;
    os << "*       ORVANEX INC\n";
    os << "*         " << info.get_program_name() << " version \"" << info.get_version() << "\" - "
       << info.get_date() << "\n";
    os << boost::format("* Machine: %|-5|  Node: %|-22|  OS Release: %|-14|\n") %
              osprey::os::get_platform() % osprey::os::get_hostname() %
              osprey::os::get_os_release();
    os << "*\n";
}

void punch_output::node_results(osprey::id run, vo::output_id const& oid,
                                vo::sweep_point const& point, vo::node_results const& results) {
    auto& s = state(run, oid);
    if (s.file_name.empty()) {
        voltaic::glWarning.do_named_packet("OUTPUT-24", oid.to_string());
        return;
    }
    if (!directory_usable_ && s.file_name.front() != '/')
        return;
    open(s);
    auto& os = *s.stream;
    auto const& info = osprey::info::instance();
    auto const code = analysis_code(oid);
    os << "* ANALYSIS = " << code << ", "
       << "RUN_NUMBER = 1, "
       << "DATE = " << info.get_date() << ", "
       << "TIME = " << info.get_time() << "\n";
    os << "* RERUN_NUMBER = 0, " << boost::format("TEMPERATURE = %8.3f, ") % s.temperature
       << "MODIFY = 0\n";
    if (s.kind == evInitFile) {
        os << ".IN " << code << " NODE\n";
    } else {
        os << ".FORCE\n";
        double const t = point.values.empty() ? 0.0 : point.values.back().value;
        os << "* PUNCHED NODE VOLTAGES AT TIME=  " << boost::format("%1$6.4E") % t << "\n";
    }
    os.setf(std::ios::scientific, std::ios::floatfield);
    os.precision(7);
    // The lines are put together in blocks and each block is written at once (a stream
    // insertion per piece and the stream's number conversion cost more than the rest of the
    // file; a write per line costs a system call each). to_chars with precision 7 gives the
    // stream's scientific notation at that precision. The file is whole on disk when this
    // returns, as a reader of a finished block expects.
    std::string text;
    text.reserve(csBlockBytes + 256);
    auto const write_block = [&os, &text] {
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    for (auto const& [id, value] : results.voltages) {
        auto const& entry = s.names[id];
        if (entry.second)
            continue;
        std::array<char, 32> digits{};
        auto const converted = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                             std::chars_format::scientific, 7);
        text.append("+ ")
            .append(entry.first)
            .append("  ")
            .append(digits.data(), converted.ptr)
            .push_back('\n');
        if (text.size() >= csBlockBytes)
            write_block();
    }
    write_block();
    std::uint64_t const written = os.written();
    // A device that refuses the data (a full disk) would leave a file cut short that a later
    // run reads as its initial conditions: the run ends as for a file it cannot open, and the
    // earlier file stays.
    if (!os.commit()) {
        voltaic::glError.do_named_packet("FILE-4", path_of(s));
        s.stream.reset();
        throw voltaic::exit_exception(csFileExitCode);
    }
    s.written = written;
    s.stream.reset();
}

void punch_output::close_results(osprey::id run, vo::output_id const& oid) {
    auto& s = state(run, oid);
    s.stream.reset(); // written whole by node_results already
}

void punch_output::close_anal(osprey::id run, vo::output_id const& oid) {
    auto const it = states_.find(run);
    if (it == states_.end())
        return;
    it->second.erase(oid); // the stream closes with its state
    if (it->second.empty())
        states_.erase(it);
}

void punch_output::task_end(osprey::id run) {
    states_.erase(run);
}

void punch_output::mem_usage(osprey::mem_info& report) const {
    for (auto const& [run, by_output] : states_) {
        auto& member = report.get_member("osprey_id" + run.get_name());
        for (auto const& [oid, s] : by_output) {
            std::uint64_t names = 0;
            for (auto const& [id, entry] : s.names)
                names += sizeof(id) + sizeof(entry) + entry.first.capacity();
            member.get_member("header").add_size(names);
            member.get_member("ofstream").add_size(s.written);
        }
    }
}

} // namespace voltaic::plugin::output
