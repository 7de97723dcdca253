#include "voltaic/plugin/output/csdf_writer.h"

#include "voltaic/plugin/output/scientific_text.h"

#include <osprey/info.h>
#include <osprey/options.h>

#include <charconv>
#include <ios>

namespace voltaic::plugin::output {

namespace {

constexpr std::int32_t csOp = 4;

// "X1:p" names the pin p of instance X1: written "X1,p".
std::string hierarchical(std::string name)
{
    auto const colon = name.rfind(':');
    if (colon != std::string::npos) {
        name[colon] = ',';
    }
    return name;
}

std::string analysis_text(std::string const& flavor, voltaic::output::output_id const& oid)
{
    if (flavor == "pspice") {
        switch (oid.kind) {
        case 0: return "ANALYSIS='AC Sweep'";
        case 1: return "ANALYSIS='DC Sweep'";
        case 7: return "ANALYSIS='Transient Analysis'";
        default: break;
        }
    } else if (flavor == "isspice") {
        switch (oid.kind) {
        case 0: return "ANALYSIS='AC'";
        case 1: return "ANALYSIS='DC'";
        case 7: return "ANALYSIS='Trans'";
        default: break;
        }
    }
    return "ANALYSIS='" + oid.name + "'";
}

} // namespace

csdf_writer::csdf_writer() { connect_events(); }

csdf_writer::~csdf_writer() { disconnect_all(); }

std::string csdf_writer::signal_name(voltaic::output::result_header const& entry)
{
    std::string const& n = entry.name;
    std::string const& d = entry.instance;
    switch (static_cast<std::int32_t>(entry.kind)) {
    case 0: return "V(" + n + ")";
    case 1: return "Q(" + n + ")";
    case 2:
    case 19: return d + "," + n;
    case 3:
    case 8: return "I(" + d + "," + n + ")";
    // The controller leaves a device power's entry name empty: the device names it.
    case 4: return "P(" + (n.empty() ? d : n) + ")";
    case 7: return "V(" + d + "," + n + ")";
    case 17: return "I(" + hierarchical(n) + ")";
    case 18: return "P(" + hierarchical(n) + ")";
    default: return n;
    }
}

void csdf_writer::line(std::string const& text) { out_ << text << std::endl; }

void csdf_writer::sim_begin()
{
    out_.close();
    out_.clear();
    out_.open(osprey::options::instance().get_option_as<std::string>("cml::csdf_path"),
              std::ios::out | std::ios::trunc);
}

void csdf_writer::write_headers(voltaic::output::output_id const& oid, voltaic::output::header const& h)
{
    if (oid.kind == csOp) {
        clear_values();
        return;
    }
    build_signals(h, &csdf_writer::signal_name);
    std::string const flavor = osprey::options::instance().get_option_as<std::string>("cml::csdf_flavor");
    osprey::info const& info = osprey::info::instance();
    std::string sweep = "time";
    std::string mode = "VAR_STEP";
    if (!h.sweep_names.empty()) {
        sweep = h.sweep_names.front();
        mode = h.sweep_types.empty() ? std::string("undefined") : h.sweep_types.front();
    }
    bool const spice = flavor == "pspice" || flavor == "isspice";
    std::string const mode_text =
        spice && (mode == "decade" || mode == "octave") ? "SWEEPMODE='LOG'" : "SWEEPMODE='" + mode + "'";
    line("#H");
    line("SOURCE='" + info.get_program_name() + "' VERSION='" + info.get_version() + "'");
    line("TITLE='Voltaic Run'");
    line("SUBTITLE='" + task_name_ + "'");
    out_ << "TIME='" << info.get_time() << "' DATE='" << info.get_date() << "' TEMPERATURE='" << h.temperature
         << "'" << std::endl;
    line(analysis_text(flavor, oid) + " SERIAL='01234567'");
    out_ << "ALLVALUES='NO' COMPLEXVALUES='" << (is_complex(oid.kind) ? "YES" : "NO") << "' NODES='"
         << signals_.size() << "'" << std::endl;
    line("SWEEPVAR='" + sweep + "' " + mode_text + " DGTLDATA='NO'");
    out_ << "XBEGIN='" << h.x_begin << "' XEND='" << h.x_end << "'" << std::endl;
    line("FORMAT='0 VOLTSorAMPS;EFLOAT : NODEorBRANCH;NODE'");
    line("#N");
    for (writer_signal const& s : signals_) {
        line(flavor == "isspice" ? ";'" + s.name + "'" : "'" + s.name + "' ");
    }
    if (flavor != "pspice") {
        line("#U");
        for (writer_signal const& s : signals_) {
            line("'" + s.units + "' ");
        }
    }
}

void csdf_writer::sweep_point_begin(voltaic::output::output_id const& oid, voltaic::output::sweep_point const& p)
{
    if (oid.kind != csOp) {
        writer_frame::sweep_point_begin(oid, p);
    }
}

void csdf_writer::sweep_point_end(voltaic::output::output_id const& oid)
{
    if (oid.kind == csOp) {
        return;
    }
    bool const complex = is_complex(oid.kind);
    // One flush a point, so the file holds every finished point while the run goes on; a
    // flush at every line of a wide point cost more than formatting its values.
    out_ << "#C " << std::scientific << abscissa_ << " " << signals_.size() << '\n';
    std::size_t const n = signals_.size();
    if (n > 0) out_.precision(15); // the abscissa of the next point is written at 15 digits too
    // The entries "value:index " (value as "%.15e", index in lower-case hex), six to a line,
    // formatted into one buffer kept from point to point and written with one call.
    std::size_t const entry = 2 * csScientific15Size + 20;
    if (point_text_.size() < n * entry + 1) point_text_.resize(n * entry + 1);
    char* const start = point_text_.data();
    char* p = start;
    for (std::size_t i = 1; i <= n; ++i) {
        writer_value const v = value_of(signals_[i - 1]);
        p = write_scientific_15(p, v.real);
        if (complex) {
            *p++ = '/';
            p = write_scientific_15(p, v.imag);
        }
        *p++ = ':';
        p = std::to_chars(p, p + 17, i, 16).ptr;
        *p++ = ' ';
        if (i == n || i % 6 == 0) {
            *p++ = '\n';
        }
    }
    if (n == 0) {
        *p++ = '\n';
    }
    out_.write(start, p - start);
    out_.flush();
}

void csdf_writer::analysis_end(voltaic::output::output_id const& oid)
{
    if (oid.kind == csOp) {
        return;
    }
    signals_.clear();
    line("#;");
}

void csdf_writer::finish_output() { out_.close(); }

} // namespace voltaic::plugin::output
