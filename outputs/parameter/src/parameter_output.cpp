/*
 * Turns circuit listings, node tables and operating-point results, received as events, into eight
 * text files that share one base path. The constructor connects the handlers and clears away old
 * listings; after that each handler reopens its file for appending. An operating point takes
 * several events: its headers fill headers_, the begin event picks a title and decides whether to
 * list it, node values are printed as they arrive, and device values are gathered in
 * device_values_ until the end event prints them. The flags op_, suppress_ and transient_ carry
 * decisions from one event to the next, so the handlers depend on that order. Stored data is keyed
 * by run and then output id, and dropped when the analysis or the task ends.
 */
#include "parameter_output.h"

#include <voltaic/base/anal_id.h>
#include <voltaic/output/events.h>

#include <osprey/mem_info.h>
#include <osprey/options.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>

namespace voltaic::plugin::output {

namespace vo = voltaic::output;

namespace {

// These values index both csSuffixes and files_, so the enumerators and the suffixes must keep the
// same order. A new kind also needs the count of 8 in the constructor's loop raised, or its path
// stays unset.
enum et_file : int {
    evElements = 0,
    evSubckts = 1,
    evModels = 2,
    evNodeTable = 3,
    evResistance = 4,
    evCapacitance = 5,
    evDcNodes = 6,
    evDeviceOp = 7,
};

char const* const csSuffixes[] = {".element_listing", ".subckt_listing",  ".model_listing",
                                  ".node_table",      ".node_resistance", ".node_capacitance",
                                  ".dcnode_table",    ".device_op"};

// The option is looked up on each call, so a change made during the run takes effect at the next
// event that asks, unlike numdgt, which is cached.
bool option_bool(char const* name) {
    return osprey::options::instance().get_option_as<bool>(name);
}

// A sweep point's last value (the time of a transient point), as a default-formatted text.
double last_value(vo::sweep_point const& p) {
    // A point without values counts as time 0, which the title code reads as the initial transient
    // rather than a TPUNCH.
    return p.values.empty() ? 0.0 : p.values.back().value;
}

// A fresh stream gives the default format with six significant digits, whatever flags the
// listing's stream has: 1.5e-9 becomes 1.5e-09.
std::string default_text(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// The name column of the DC node and resistance tables: at most 50, at least 12.
int name_width(std::uint64_t longest) {
    // The cap is applied in 64 bits, before the cast, so a huge length cannot overflow int.
    // Lengths 8, 30 and 70 give widths 12, 30 and 50. setw only pads, so a name of 70 characters
    // is printed whole and pushes its value to the right.
    auto const capped = std::min<std::uint64_t>(longest, 50);
    return static_cast<int>(std::max<std::uint64_t>(capped, 12));
}

// Each handler holds the stream as a local, so its text is flushed and the file closed when the
// handler returns. The file comes into being with the first listing written to it.
std::ofstream append(std::string const& path) {
    return std::ofstream(path, std::ios::app);
}

// The minimum or maximum line and its further nodes lined up under the first name; an empty
// set prints nothing, since there is no node to name.
void extreme_lines(std::ostream& os, char const* label, double value,
                   std::set<std::string> const& names, int digits, int and_width) {
    if (names.empty())
        return;
    os << label;
    parameter_output::print_double(value, os, digits);
    // The set is sorted, so nodes sharing the extreme appear in name order. The first goes on the
    // value's line, the others each on a line of their own, right-aligned to and_width so that the
    // names start in one column.
    auto it = names.begin();
    os << "    AT NODE  " << *it << "\n";
    for (++it; it != names.end(); ++it)
        os << std::right << std::setw(and_width) << "AND NODE  " << *it << "\n";
}

} // namespace

parameter_output::parameter_output() {
    namespace ev = vo::events;
    using vo::output_id;
    // The three parameter listings share one routine and differ in file, banner text and item
    // format. The item format is a boost format string that must take exactly one argument, the
    // item's name.
    track(ev::nsDeviceParameters.connect([this](vo::parameter_listing* p, bool c, std::uint64_t n) {
        output_parameters(evElements, *p, c, n, "CIRCUIT ELEMENT SUMMARY", " PARAMETERS",
                          "DEVICE NAME:  %1%\n");
    }));
    track(ev::nsSubcktParameters.connect([this](vo::parameter_listing* p, bool c, std::uint64_t n) {
        output_parameters(evSubckts, *p, c, n, "CIRCUIT SUBCKT SUMMARY", " PARAMETERS",
                          "SUBCIRCUIT NAME:  %1%\n");
    }));
    track(ev::nsModelParameters.connect([this](vo::parameter_listing* p, bool c, std::uint64_t n) {
        output_parameters(evModels, *p, c, n, "DEVICE MODEL SUMMARY", " MODEL PARAMETERS",
                          "MODEL NAME:  %1%\n");
    }));
    track(ev::nsNodeTable.connect([this](vo::node_table_listing* t, bool c, std::uint64_t n) {
        output_node_table(*t, c, n);
    }));
    track(ev::nsNodeResistance.connect(
        [this](vo::td_node_resist_struct* r) { output_node_resistance_table(*r); }));
    track(ev::nsNodeCapacitance.connect(
        [this](vo::capacitance_listing* c, std::string const* label, double capmax) {
            output_node_capacitance_table(*c, *label, capmax);
        }));
    track(ev::nsOpPointHeaders.connect([this](osprey::id run, output_id const& oid, vo::header* h) {
        op_point_header_info(run, oid, *h);
    }));
    // The end of the initial operating points runs the same clean-up as the end of an analysis:
    // headers, gathered values and title of this output id are dropped.
    track(ev::nsDoneWithInits.connect(
        [this](osprey::id run, output_id const& oid) { analysis_end(run, oid); }));
    // Operating points and TPUNCH points bring the same five events, so both groups go to the same
    // handlers. The handlers tell them apart by the analysis kind and the time in the sweep point.
    for (auto const* kind : {&ev::nsInit, &ev::nsTpunch}) {
        track(kind->results_begin.connect(
            [this](osprey::id run, output_id const& oid, vo::sweep_point const* p,
                   std::string const&) { init_begin(run, oid, *p); }));
        track(kind->node_values.connect(
            [this](osprey::id run, output_id const& oid, vo::sweep_point const* p,
                   vo::node_results* r) { op_init_node_results(run, oid, *p, *r); }));
        track(kind->device_values.connect(
            [this](osprey::id run, output_id const& oid, vo::device_results* r) {
                op_init_device_results(run, oid, *r);
            }));
        track(kind->results_end.connect(
            [this](osprey::id run, output_id const& oid) { init_end(run, oid); }));
        track(kind->results_cut.connect(
            [this](osprey::id run, output_id const& oid) { init_cut(run, oid); }));
    }
    track(ev::nsAnalysisBegin.connect(
        [this](osprey::id, output_id const& oid) { analysis_begin(oid); }));
    track(ev::nsAnalysisEnd.connect(
        [this](osprey::id run, output_id const& oid) { analysis_end(run, oid); }));
    track(ev::nsTaskEnd.connect([this](osprey::id run) { task_end(run); }));
    track(ev::nsParamMemUsage.connect([this](osprey::mem_info* m) { mem_usage(*m); }));

    // The base path is read once, here, so the option must be set before this object is
    // constructed. Old files have to go because append() would otherwise add this run's text after
    // the earlier run's.
    auto const base = osprey::options::instance().get_option_as<std::string>("cml::misc_base");
    for (int i = 0; i < 8; ++i) {
        files_[i] = base + csSuffixes[i];
        // An earlier run's listing; only a regular file is replaced.
        if (std::filesystem::is_regular_file(files_[i]))
            std::filesystem::remove(files_[i]);
    }
}

// The handlers capture this, so they are disconnected while the members they use still exist.
parameter_output::~parameter_output() {
    disconnect_all();
}

// ---- number and banner helpers

int parameter_output::get_numdgt() {
    // The option is read at the first call and then kept for the whole process, shared by all
    // instances. The value -1 marks it as not yet read.
    static int rvNumdgt = -1;
    if (rvNumdgt < 0)
        rvNumdgt = osprey::options::instance().get_option_as<int>("numdgt");
    return rvNumdgt;
}

void parameter_output::print_double(double value, std::ostream& os, int digits) {
    auto const flags = os.flags();
    auto const precision = os.precision();
    double const magnitude = std::fabs(value);
    bool const scientific = magnitude > 0 && (magnitude > 99.9 || magnitude < 0.01);
    os << (scientific ? std::scientific : std::fixed) << std::setprecision(digits - 1) << std::right
       << std::setw(digits + 7) << value;
    // Flags and precision are put back so that the caller's next plain number, such as CAPMAX in
    // the capacitance table, is printed in its own format.
    os.flags(flags);
    os.precision(precision);
}

// The pointer form of any_cast yields null unless the stored type matches exactly, so a long, a
// float or an empty value ends in the last branch. The int and string branches leave the stream
// right-aligned; callers set std::left again before their next padded name.
void parameter_output::print_any(boost::any const& value, std::ostream& os, int digits) {
    if (auto const* d = boost::any_cast<double>(&value)) {
        print_double(*d, os, digits);
    } else if (auto const* i = boost::any_cast<int>(&value)) {
        os << std::right << std::setw(digits + 7) << *i;
    } else if (auto const* s = boost::any_cast<std::string>(&value)) {
        os << std::right << std::setw(digits + 7) << *s;
    } else {
        os << "Rivadedir problem in print_any() function";
    }
}

// The map yields the parameters in name order. Names are padded to 10 characters but not cut, so a
// longer one shifts its value.
void parameter_output::output_parameter_lines(std::map<std::string, boost::any> const& values,
                                              std::ostream& os, int digits) {
    for (auto const& [name, value] : values) {
        os << boost::format("  %|1$-10| ") % name;
        print_any(value, os, digits);
        os << "\n";
    }
}

// The title is centred between two fill characters, an odd blank going to the right: CIRCUIT
// ELEMENT SUMMARY has 23 characters, so at width 60 the room is 35, split into 17 and 18. The
// whole title is upper-cased, including names and numbers put into it, so 1e-09 shows as 1E-09.
void parameter_output::print_header(std::ostream& os, std::string const& title, int width,
                                    char fill) {
    std::string upper = title;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int const room = width - 2 - static_cast<int>(upper.size());
    int const left = room / 2;
    int const right = room - left;
    // The lower limits here and below keep a negative count from turning into a huge size_t. A
    // title of 70 characters at width 60 gives room = -12; one blank still goes on each side and
    // the middle line runs past the rules.
    std::string const line(static_cast<std::size_t>(std::max(width, 0)), fill);
    os << line << "\n"
       << fill << std::string(static_cast<std::size_t>(std::max(left, 1)), ' ') << upper
       << std::string(static_cast<std::size_t>(std::max(right, 1)), ' ') << fill << "\n"
       << line << "\n";
}

// Changes are counted from 0 by the sender and shown from 1.
void parameter_output::print_change_header(std::ostream& os, std::uint64_t change) {
    std::string const rule(79, '#');
    os << rule << "\n#\n"
       << boost::format("#   Running change : %d\n") % (change + 1) << "#\n"
       << rule << "\n\n";
}

// ---- the circuit listings

void parameter_output::output_parameters(int file, vo::parameter_listing const& p, bool is_change,
                                         std::uint64_t change, char const* summary,
                                         char const* group_suffix, char const* item_format) {
    auto os = append(files_[file]);
    if (is_change)
        print_change_header(os, change);
    print_header(os, summary, 60, '*');
    os << "\n";
    // Groups, and items within a group, follow the listing's own order. An empty listing still
    // gets its summary banner and closing line.
    for (auto const& [group, items] : p) {
        print_header(os, group + group_suffix, 60, '=');
        for (auto const& [item, values] : items) {
            os << "---------------\n" << boost::format(item_format) % item;
            output_parameter_lines(values, os, get_numdgt());
            os << "\n";
        }
    }
    os << std::string(60, '*') << "\n\n";
}

void parameter_output::output_node_table(vo::node_table_listing const& t, bool is_change,
                                         std::uint64_t change) {
    auto os = append(files_[evNodeTable]);
    if (is_change)
        print_change_header(os, change);
    print_header(os, "ELEMENT NODE TABLE", 60, '*');
    os << "\n";
    for (auto const& [node, devices] : t) {
        os << boost::format("%|1$-10| %2%\n") % " NODE" % node;
        for (auto const& d : devices)
            os << boost::format("%|1$-10| %2%\n") % "  DEVICE " % d;
        os << "\n";
    }
    os << std::string(60, '*') << "\n\n";
}

// Nothing is written, and no file is created, unless the dcnode_resist option is on.
void parameter_output::output_node_resistance_table(vo::td_node_resist_struct const& r) {
    if (!option_bool("dcnode_resist"))
        return;
    int const digits = get_numdgt();
    int const d = name_width(r.max_name_length);
    auto os = append(files_[evResistance]);
    os << "\n";
    print_header(os, "EQUIVALENT NODE RESISTANCE AT " + r.label, 80, '=');
    os << "\n";
    os << "  " << std::left << std::setw(d + 5) << "NODE NAME"
       << "RESISTANCE\n";
    for (auto const& [node, resistance] : r.resistances) {
        // The comparison is strict, so a resistance equal to RESMAX gets no asterisk.
        os << (resistance > r.resmax ? " *" : "  ") << std::left << std::setw(d) << node << "  ";
        print_double(resistance, os, digits);
        os << "\n";
    }
    os << "\n";
    // The warning relies on the maximum supplied with the record, not on the rows just printed, so
    // that field must agree with the table.
    if (r.max_resistance > r.resmax)
        os << "* WARNING * Node resistance(s) marked with asterisk(*) exceed RESMAX\n";
    os << " RESMAX = ";
    print_double(r.resmax, os, digits);
    os << "\n\n";
    os << " MINIMUM AND MAXIMUM NODE RESISTANCE AT DC SOLUTION\n";
    // The continuation width is the length of the line up to the first name: 21 for the label,
    // digits + 7 for the value and 13 for the AT NODE text, digits + 41 in all. Changing any of
    // these texts means changing this sum.
    extreme_lines(os, " MINIMUM RESISTANCE =", r.min_resistance, r.min_nodes, digits, digits + 41);
    extreme_lines(os, " MAXIMUM RESISTANCE =", r.max_resistance, r.max_nodes, digits, digits + 41);
    os << std::string(80, '=') << "\n\n";
}

void parameter_output::output_node_capacitance_table(vo::capacitance_listing const& c,
                                                     std::string const& label, double capmax) {
    int const digits = get_numdgt();
    auto os = append(files_[evCapacitance]);
    print_header(os, "NODE CAPACITANCE TABLE AT " + label, 80, '=');
    os << "\n";
    // No overall maximum comes with this listing, so the loop notes whether a row was marked, to
    // decide on the closing explanation.
    bool marked = false;
    for (auto const& [node, capacitance] : c) {
        os << " NODE NAME     " << node << "\n";
        bool const over = capacitance > capmax;
        marked = marked || over;
        os << (over ? "*CAPACITANCE   " : " CAPACITANCE   ");
        print_double(capacitance, os, digits);
        os << "\n";
    }
    if (marked)
        os << " Node Capacitance marked with an asterisk(*) exceed CAPMAX (" << capmax << ")\n";
    os << "\n" << std::string(80, '=') << "\n\n";
}

// ---- operating points

parameter_output::header_entry& parameter_output::entry(osprey::id run, vo::output_id const& oid,
                                                        vo::result_id const& id) {
    // Each level is created on first use, so looking up an id that had no header adds an entry
    // with empty names instead of failing. Headers should therefore arrive before the values that
    // refer to them.
    return headers_[run][oid][id];
}

void parameter_output::op_point_header_info(osprey::id run, vo::output_id const& oid,
                                            vo::header const& h) {
    for (auto const& r : h.results) {
        // Internal nodes and branch-current nodes carry no node voltage of the circuit.
        bool const skip =
            (r.flags & (vo::result_header::csInitNode | vo::result_header::csBranchNode)) != 0;
        // The header itself serves as the result id under which the later values are looked up.
        // Device values are filed under the label, which falls back to the name when empty; node
        // voltages use the name.
        entry(run, oid, r) = {r.name, r.device_type, r.instance, r.label.empty() ? r.name : r.label,
                              skip};
    }
}

void parameter_output::init_begin(osprey::id run, vo::output_id const& oid,
                                  vo::sweep_point const& point) {
    // The option is sampled once per operating point and kept in op_, so the device results and
    // the end handler act on the same answer even if the option changes in between.
    op_ = option_bool("op");
    if (!op_)
        return;
    if (oid.kind == voltaic::anal_id::evTran) {
        double const t = last_value(point);
        titles_[run][oid] =
            t != 0 ? "DEVICE OPERATING POINT INFORMATION (TPUNCH = " + default_text(t) + " SEC)"
                   : "DEVICE OPERATING POINT INFORMATION (INITIAL TRANSIENT)";
    } else if (transient_) {
        // An operating point of another kind that arrives while a transient is running is left out
        // of both the node and the device listing. The flag holds until init_end.
        suppress_ = true;
    } else {
        titles_[run][oid] = "DEVICE OPERATING POINT INFORMATION (" + oid.name + ")";
    }
}

// Node voltages depend on the dcnode option alone, not on op, and are written at once; nothing is
// kept for init_end.
void parameter_output::op_init_node_results(osprey::id run, vo::output_id const& oid,
                                            vo::sweep_point const& point,
                                            vo::node_results const& r) {
    if (!option_bool("dcnode") || suppress_)
        return;
    int const digits = get_numdgt();
    auto os = append(files_[evDcNodes]);
    os << "\n";
    std::string title;
    if (oid.kind == voltaic::anal_id::evTran) {
        double const t = last_value(point);
        title = t != 0 ? "TRANSIENT SOLUTION AT TPUNCH = " + default_text(t) + " SEC"
                       : "INITIAL TRANSIENT SOLUTION";
    } else {
        title = "OPERATING POINT SOLUTION (" + oid.name + ")";
    }
    print_header(os, title, 80, '*');
    os << "\n";
    print_header(os, "DC NODE VOLTAGES", 60, '=');

    std::map<std::string, double> values;
    std::uint64_t longest = 0;
    // The starting values are the opposite ends of the double range, so the first ordinary voltage
    // becomes both minimum and maximum. For a = 0, b = 5, c = 0, a sets both, b takes over the
    // maximum and c joins a at the minimum. A NaN fails every comparison, so it is listed but
    // named in neither extreme.
    double min = std::numeric_limits<double>::max();
    double max = -std::numeric_limits<double>::max();
    std::set<std::string> at_min, at_max;
    for (auto const& [id, v] : r.voltages) {
        auto const& e = entry(run, oid, id);
        if (e.skip)
            continue;
        // The map sorts the table by node name; emplace keeps the first value if two ids share a
        // name.
        values.emplace(e.name, v);
        longest = std::max<std::uint64_t>(longest, e.name.size());
        if (v < min) {
            min = v;
            at_min = {e.name};
        } else if (v == min) {
            at_min.insert(e.name);
        }
        // This is a test of its own, not an else of the minimum's, because the first voltage has
        // to set both extremes.
        if (v > max) {
            max = v;
            at_max = {e.name};
        } else if (v == max) {
            at_max.insert(e.name);
        }
    }
    int const c = name_width(longest);
    os << " " << std::left << std::setw(c + 6) << "NODE NAME"
       << "VOLTAGE\n";
    for (auto const& [name, v] : values) {
        os << " " << std::left << std::setw(c) << name << "  ";
        print_double(v, os, digits);
        os << "\n";
    }
    os << "\n MINIMUM AND MAXIMUM NODE VOLTAGES\n";
    // The voltage label is 18 characters long, three fewer than the resistance label, hence digits
    // + 38.
    extreme_lines(os, " MINIMUM VOLTAGE =", min, at_min, digits, digits + 38);
    extreme_lines(os, " MAXIMUM VOLTAGE =", max, at_max, digits, digits + 38);
    os << std::string(60, '=') << "\n\n";
}

void parameter_output::op_init_device_results(osprey::id run, vo::output_id const& oid,
                                              vo::device_results const& r) {
    if (!op_ || suppress_)
        return;
    std::lock_guard guard(lock_);
    auto& by_type = device_values_[run][oid];
    // Values are filed by device type, device and label, the order in which init_end prints them.
    // A later value with the same label replaces the earlier one, so a string wins over a number.
    auto store = [&](vo::result_id const& id, boost::any value) {
        auto const& e = entry(run, oid, id);
        by_type[e.device_type][e.device][e.label] = std::move(value);
    };
    for (auto const& [id, v] : r.values.real_currents)
        store(id, v);
    for (auto const& [id, v] : r.values.real_values)
        store(id, v);
    // The cast fixes the stored type as int, which print_any and mem_usage test for exactly.
    for (auto const& [id, v] : r.values.int_values)
        store(id, static_cast<int>(v));
    for (auto const& [id, v] : r.values.string_values)
        store(id, v);
}

void parameter_output::init_cut(osprey::id run, vo::output_id const& oid) {
    // The devices' values of an operating point an interrupt cut short are not listed.
    std::lock_guard guard(lock_);
    // The title stays, so an end event that follows writes the banner and the closing line with no
    // devices between them.
    device_values_[run][oid].clear();
}

void parameter_output::init_end(osprey::id run, vo::output_id const& oid) {
    if (op_ && !suppress_) {
        int const digits = get_numdgt();
        auto os = append(files_[evDeviceOp]);
        os << "\n";
        print_header(os, titles_[run][oid], 80, '*');
        os << "\n";
        auto& by_type = device_values_[run][oid];
        for (auto const& [type, devices] : by_type) {
            print_header(os, type, 60, '=');
            for (auto const& [device, labels] : devices) {
                os << " " << std::left << std::setw(10) << "NAME" << device << "\n";
                for (auto const& [label, value] : labels) {
                    // The text in region_str is shown as region and the value in region as
                    // regioncode, so the two lines keep distinct names.
                    std::string const shown = label == "region_str" ? "region"
                                              : label == "region"   ? "regioncode"
                                                                    : label;
                    os << " " << std::left << std::setw(10) << shown << "  ";
                    print_any(value, os, digits);
                    os << "\n";
                }
                os << "\n";
            }
        }
        os << std::string(60, '=') << "\n\n";
        // A transient can bring several TPUNCH points under one output id; clearing here keeps
        // values of one point out of the next point's listing.
        by_type.clear();
    }
    // The reset stands outside the condition because a suppressed point must end its own
    // suppression, or later points would be lost too.
    suppress_ = false;
}

void parameter_output::analysis_begin(vo::output_id const& oid) {
    if (oid.kind == voltaic::anal_id::evTran)
        transient_ = true;
}

// Using find instead of the index operator keeps the clean-up from creating entries for a run that
// stored nothing.
void parameter_output::analysis_end(osprey::id run, vo::output_id const& oid) {
    if (auto const it = headers_.find(run); it != headers_.end())
        it->second.erase(oid);
    if (auto const it = device_values_.find(run); it != device_values_.end())
        it->second.erase(oid);
    if (auto const it = titles_.find(run); it != titles_.end())
        it->second.erase(oid);
    if (oid.kind == voltaic::anal_id::evTran)
        transient_ = false;
}

// Ending an analysis removes only its output id and leaves the run's map behind; here the run's
// whole branch goes.
void parameter_output::task_end(osprey::id run) {
    headers_.erase(run);
    device_values_.erase(run);
    titles_.erase(run);
}

// The figures are estimates: string capacities plus fixed amounts for the nodes and small fields
// around them. The object and its file paths count toward the report itself, the three stored maps
// toward its members header, devparam and devop.
void parameter_output::mem_usage(osprey::mem_info& report) const {
    std::uint64_t own = sizeof(*this);
    for (auto const& f : files_)
        own += f.capacity();
    report.add_size(own);

    std::uint64_t headers = 0;
    for (auto const& [run, by_oid] : headers_) {
        headers += 8;
        for (auto const& [oid, entries] : by_oid) {
            headers += oid.name.capacity() + oid.title.capacity() + 40;
            for (auto const& [id, e] : entries)
                headers += e.name.capacity() + e.device_type.capacity() + e.device.capacity() +
                           e.label.capacity() + 64;
        }
    }
    report.get_member("header").add_size(headers);

    std::uint64_t values = 0;
    for (auto const& [run, by_oid] : device_values_) {
        values += 8;
        for (auto const& [oid, types] : by_oid) {
            values += oid.name.capacity() + oid.title.capacity() + 40;
            for (auto const& [type, devices] : types) {
                values += type.capacity() + 8;
                for (auto const& [device, labels] : devices) {
                    values += device.capacity() + 8;
                    for (auto const& [label, v] : labels) {
                        values += label.capacity() + 8;
                        // The stored type decides the amount: a string counts its capacity plus 8,
                        // an int 12, and anything else, such as a double, 16.
                        if (auto const* s = boost::any_cast<std::string>(&v))
                            values += 8 + s->capacity();
                        else if (boost::any_cast<int>(&v) != nullptr)
                            values += 12;
                        else
                            values += 16;
                    }
                }
            }
        }
    }
    report.get_member("devparam").add_size(values);

    std::uint64_t titles = 0;
    for (auto const& [run, by_oid] : titles_) {
        titles += 8;
        for (auto const& [oid, title] : by_oid)
            titles += oid.name.capacity() + oid.title.capacity() + 48 + title.capacity();
    }
    report.get_member("devop").add_size(titles);
}

} // namespace voltaic::plugin::output
