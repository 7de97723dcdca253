#include "voltaic/analysis/analysis_tran_impl_progress.h"

#include "voltaic/analysis/analysis_tran_impl_stats.h"
#include "voltaic/analysis/timestep.h"
#include "voltaic/global_objects.h"

#include "granite/util/string.h"

#include <boost/format.hpp>

#include <ostream>

namespace voltaic::analysis::analysis_tran_impl {

namespace {

char const* const csRule = "=====================================================================\n";
char const* const csHead = "%|1$6|  %|2$-12|  %|3$-12| %|4$6|";

void out(std::string const& text) { glStdoutStr.output(text); }

std::string scaled(double v)
{
    std::string s;
    granite::util::string::to_scaled_string(s, v, "%11.6f", "%s");
    return s;
}

// Debug columns, the node line and the end of the line, shared by both lines.
void finish_line(progress_point const& p, std::function<void()> const& node_line)
{
    if (p.debug_level > 0 && p.step != nullptr) {
        std::string tail = "   " + p.machines + "   " + p.step->get_source_ids_as_string();
        if (!p.step->device_ids.empty()) tail += "   " + p.step->get_device_ids_as_string();
        out(tail);
    }
    if (node_line) node_line();
    out("\n");
    if (p.debug_level > 1) {
        out("\n");
        out(csRule);
    }
}

} // namespace

void display_forward_point(progress_point const& p, stats& s, bool& trace_line_shown,
                           std::function<void()> const& node_line)
{
    if (p.current_time > 0.0 && p.current_time == p.tstart) out("\nStarting output ... \n\n");
    trace_line_shown = false;
    if (!p.shown || !p.shown()) return;
    if (p.debug_level > 1) {
        out(csRule);
        out("\n");
    }
    std::string line = (boost::format(csHead) % s.accep % scaled(p.current_time) % scaled(s.sld_stpsz) % s.sld_iters).str();
    line += (boost::format(" %|1$6|") % s.sld_back).str();
    line += (boost::format(" %|1$6.2f|%%") % (p.current_time / p.tstop * 100.0)).str();
    if (p.stats_enabled)
        line += (boost::format(" %|1$6| %|2$6| %|3$6|") % s.sld_bkfrc % s.sld_bknew % s.sld_bklte).str();
    out(line);
    finish_line(p, node_line);
    s.reset_sld_forward();
    trace_line_shown = true;
}

void display_backup_point(progress_point const& p, stats& s, bool& trace_line_shown,
                          std::function<void()> const& node_line)
{
    if (!p.shown || !p.shown() || !trace_line_shown) return;
    if (p.debug_level > 1) {
        out(csRule);
        out("\n");
    }
    std::string const empty;
    double const step = p.step != nullptr ? p.step->step : 0.0;
    std::string line = (boost::format(csHead) % empty % empty % scaled(step) % s.sld_iters).str();
    line += (boost::format(" %|1$6|") % empty).str();
    line += (boost::format(" %|1$6| ") % empty).str();
    if (p.stats_enabled) line += (boost::format(" %|1$6| %|2$6| %|3$6|") % empty % empty % empty).str();
    out(line);
    finish_line(p, node_line);
    s.reset_sld_backup();
    trace_line_shown = true;
}

void print_node_line(std::ostream& os, node_report const& n)
{
    os.precision(3);
    os << "\n" << n.name << " (" << n.ratio * 0.037037037037037 << "): e= " << n.current - n.predicted;
    os.precision(6);
    os << " x= " << n.predicted << " v= " << n.levels[0] << " " << n.levels[1] << " " << n.levels[2] << " "
       << n.levels[3];
}

} // namespace voltaic::analysis::analysis_tran_impl
