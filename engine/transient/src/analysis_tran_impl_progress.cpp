/*
 * Writes the progress lines of a running analysis to the standard output stream, one kind for
 * accepted points and one for rejected ones, with the same column widths. Both take the counters
 * gathered in stats since the last line and then clear those they have reported. trace_line_shown
 * ties them together: a rejected point gets a line only while the last forward point had one.
 */
#include "voltaic/transient/analysis_tran_impl_progress.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/transient/analysis_tran_impl_stats.h"
#include "voltaic/transient/timestep.h"

#include "granite/util/string.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace voltaic::analysis::analysis_tran_impl {

namespace {

char const* const csRule =
    "=====================================================================\n";

void out(std::string const& text) {
    glStdoutStr.output(text);
}

// The columns are written with the C library's directives: a format parsed again for every
// column of every line was most of the cost of a progress line.
[[gnu::format(printf, 2, 3)]] void append(std::string& line, char const* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass for long text needs its own copy, taken
    // beforehand.
    va_copy(again, args);
    int const n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text) {
        line.append(text, static_cast<std::size_t>(n));
    } else if (n > 0) {
        // A time beyond the last scale letter has hundreds of digits.
        std::size_t const at = line.size();
        // One character more than the text makes room for the terminating null that vsnprintf
        // writes; the last resize cuts it off again. Text of 255 characters still fits the buffer,
        // 256 come here.
        line.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        line.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

std::string scaled(double v) {
    return granite::util::string::to_scaled_fixed(v, 11, 6);
}

// Debug columns, the node line and the end of the line, shared by both lines.
void finish_line(progress_point const& p, std::function<void()> const& node_line) {
    if (p.debug_level > 0 && p.step != nullptr) {
        std::string tail = "   " + p.machines + "   " + p.step->get_source_ids_as_string();
        if (!p.step->device_ids.empty())
            tail += "   " + p.step->get_device_ids_as_string();
        out(tail);
    }
    if (node_line)
        node_line();
    out("\n");
    if (p.debug_level > 1) {
        out("\n");
        out(csRule);
    }
}

} // namespace

void display_forward_point(progress_point const& p, stats& s, bool& trace_line_shown,
                           std::function<void()> const& node_line) {
    // This stands before the test of shown, so the notice appears even if the point itself gets no
    // line. A tstart of 0 gives no notice.
    if (p.current_time > 0.0 && p.current_time == p.tstart)
        out("\nStarting output ... \n\n");
    trace_line_shown = false;
    // Leaving here keeps the sld counters, so the next line shown covers the skipped points too.
    if (!p.shown || !p.shown())
        return;
    if (p.debug_level > 1) {
        out(csRule);
        out("\n");
    }
    std::string line;
    append(line, "%6" PRIu64 "  %-12s  %-12s %6" PRIu64, s.accep, scaled(p.current_time).c_str(),
           scaled(s.sld_stpsz).c_str(), s.sld_iters);
    append(line, " %6" PRIu64, s.sld_back);
    append(line, " %6.2f%%", p.current_time / p.tstop * 100.0);
    if (p.stats_enabled)
        append(line, " %6" PRIu64 " %6" PRIu64 " %6" PRIu64, s.sld_bkfrc, s.sld_bknew, s.sld_bklte);
    out(line);
    finish_line(p, node_line);
    s.reset_sld_forward();
    trace_line_shown = true;
}

void display_backup_point(progress_point const& p, stats& s, bool& trace_line_shown,
                          std::function<void()> const& node_line) {
    // An empty shown function means no lines at all, and it is tested before the call because
    // calling an empty std::function throws.
    if (!p.shown || !p.shown() || !trace_line_shown)
        return;
    if (p.debug_level > 1) {
        out(csRule);
        out("\n");
    }
    double const step = p.step != nullptr ? p.step->step : 0.0;
    std::string line;
    append(line, "%6s  %-12s  %-12s %6" PRIu64, "", "", scaled(step).c_str(), s.sld_iters);
    append(line, " %6s", "");
    // The trailing blank stands for the percent sign of the forward line and keeps the later
    // columns aligned.
    append(line, " %6s ", "");
    if (p.stats_enabled)
        append(line, " %6s %6s %6s", "", "", "");
    out(line);
    finish_line(p, node_line);
    // Clears the iterations alone: those printed here are not repeated in the next forward line,
    // whereas the rejections still add up for it.
    s.reset_sld_backup();
    trace_line_shown = true;
}

// The ratio and the difference get three digits, the values six, which is also the default
// precision of a stream. levels must hold four entries.
void print_node_line(std::ostream& os, node_report const& n) {
    os.precision(3);
    os << "\n"
       << n.name << " (" << n.ratio * 0.037037037037037 << "): e= " << n.current - n.predicted;
    os.precision(6);
    os << " x= " << n.predicted << " v= " << n.levels[0] << " " << n.levels[1] << " " << n.levels[2]
       << " " << n.levels[3];
}

} // namespace voltaic::analysis::analysis_tran_impl
