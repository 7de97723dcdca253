#include "voltaic/plugin/output/csdf_writer.h"

#include "voltaic/plugin/output/scientific_text.h"

#include <osprey/info.h>
#include <osprey/options.h>

#include <charconv>
#include <chrono>
#include <cstring>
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

csdf_writer::~csdf_writer()
{
    disconnect_all();
    write_pending();
}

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
    write_pending();
    out_.close();
    out_.clear();
    out_.open(osprey::options::instance().get_option_as<std::string>("cml::csdf_path"),
              std::ios::out | std::ios::trunc);
}

void csdf_writer::write_headers(voltaic::output::output_id const& oid, voltaic::output::header const& h)
{
    write_pending(); // the points before this header go first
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
    std::size_t const n = signals_.size();
    // "#C x n": the abscissa as the stream writes it in the scientific form at its precision
    // (6 until the first point with values sets 15 for good: later headers keep that format).
    out_.setf(std::ios::scientific, std::ios::floatfield);
    auto const precision = static_cast<int>(out_.precision());
    std::size_t const entry = 2 * csScientific15Size + 20;
    std::size_t const used = pending_.size();
    pending_.resize(used + 64 + csScientific15Size + n * entry + 1);
    char* const start = pending_.data() + used;
    char* p = start;
    std::memcpy(p, "#C ", 3);
    p += 3;
    p = precision == 15 ? write_scientific_15(p, abscissa_)
                        : std::to_chars(p, p + 64, abscissa_, std::chars_format::scientific, precision).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 24, n).ptr;
    *p++ = '\n';
    if (n > 0) out_.precision(15);
    // The entries "value:index " (value as "%.15e", index in lower-case hex), six to a line.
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
    pending_.resize(used + static_cast<std::size_t>(p - start));
    // Whole points only reach the file, so a reader following it sees whole lines; they are
    // written in batches (a write call for every point of a fast transient cost more than
    // formatting it), at the latest csWriteDelay after the first of them was finished.
    auto const now = std::chrono::steady_clock::now();
    if (used == 0) {
        first_pending_ = now;
    }
    if (pending_.size() >= csWriteBatch || now - first_pending_ >= csWriteDelay) {
        write_pending();
    }
}

void csdf_writer::write_pending()
{
    if (!pending_.empty()) {
        out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        pending_.clear();
    }
    out_.flush();
}

void csdf_writer::analysis_end(voltaic::output::output_id const& oid)
{
    if (oid.kind == csOp) {
        return;
    }
    signals_.clear();
    write_pending();
    line("#;");
}

void csdf_writer::finish_output()
{
    write_pending();
    out_.close();
}

} // namespace voltaic::plugin::output
