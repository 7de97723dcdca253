/*
 * Holds the process-wide tables of accuracy defaults: one set of transient options for each of the
 * levels 1 to 7, and general tolerances for three named presets. The first call of instance()
 * builds the single object and has populate() fill the tables, setting names first and then one
 * row of values per level or preset. Afterwards the getters look values up by level and setting,
 * and report_settings prints the tables to standard output by walking the registered names. A
 * setting therefore needs both a name and a value in every column to appear in the report.
 * shutdown() destroys the object, and a later instance() call builds a new one from the same
 * defaults.
 */
#include "voltaic/analyses/accuracy_settings.h"

#include <boost/format.hpp>

#include <iostream>

namespace voltaic::analysis {

accuracy_settings* accuracy_settings::csInstance = nullptr;
// Decides, in place of a null test on the pointer, whether instance() builds and shutdown()
// deletes, so the two members have to change together.
bool accuracy_settings::csCreatedInstance = false;

accuracy_settings* accuracy_settings::instance() {
    if (!csCreatedInstance) {
        csInstance = new accuracy_settings();
        // Filled before the flag is set and the pointer handed out, so callers get a table that
        // already has its rows.
        csInstance->populate();
        csCreatedInstance = true;
    }
    return csInstance;
}

// Pointers obtained from instance() dangle after this call. A second call in a row deletes
// nothing, because the flag is already false.
void accuracy_settings::shutdown() {
    if (csCreatedInstance) {
        delete csInstance;
        csInstance = nullptr;
    }
    csCreatedInstance = false;
}

void accuracy_settings::set_transient_opt_name(et_tran_double_opt s, std::string const& name) {
    tran_doubles.set_name(s, name);
}

// Spreads one row over three tables by value type: eleven doubles, two integers, three texts. The
// arguments are matched by position alone, so two swapped doubles still compile and silently end
// up under each other's setting.
void accuracy_settings::set_transient_accuracy(
    std::uint64_t level, double reltol, double vabstol, double iabstol, double kcltol,
    double lteratio, double lterelratio_scale, double latencyratio, double multirateratio,
    double ltemin, double ltemax, double tminscale, std::int32_t turbo, std::int32_t maxiters,
    std::string const& relref, std::string const& ltecheck, std::string const& optstep) {
    tran_doubles.set_value(level, evTranReltol, reltol);
    tran_doubles.set_value(level, evTranVabstol, vabstol);
    tran_doubles.set_value(level, evTranIabstol, iabstol);
    tran_doubles.set_value(level, evTranKcltol, kcltol);
    tran_doubles.set_value(level, evTranLteratio, lteratio);
    tran_doubles.set_value(level, evTranLterelratioScale, lterelratio_scale);
    tran_doubles.set_value(level, evTranLatencyratio, latencyratio);
    tran_doubles.set_value(level, evTranMultirateratio, multirateratio);
    tran_doubles.set_value(level, evTranLtemin, ltemin);
    tran_doubles.set_value(level, evTranLtemax, ltemax);
    tran_doubles.set_value(level, evTranTminscale, tminscale);
    tran_ints.set_value(level, evTranTurbo, turbo);
    tran_ints.set_value(level, evTranMaxiters, maxiters);
    tran_strings.set_value(level, evTranRelref, relref);
    tran_strings.set_value(level, evTranLtecheck, ltecheck);
    tran_strings.set_value(level, evTranOptstep, optstep);
}

void accuracy_settings::set_general_accuracy(std::string const& preset, double reltol,
                                             double vabstol, double iabstol, double kcltol) {
    gen_doubles.set_value(preset, evGenReltol, reltol);
    gen_doubles.set_value(preset, evGenVabstol, vabstol);
    gen_doubles.set_value(preset, evGenIabstol, iabstol);
    gen_doubles.set_value(preset, evGenKcltol, kcltol);
}

// Works on the members directly and must not go through instance(), whose flag is still false at
// this point and which would build another object.
void accuracy_settings::populate() {
    set_transient_opt_name(evTranReltol, "reltol");
    set_transient_opt_name(evTranVabstol, "vabstol");
    set_transient_opt_name(evTranIabstol, "iabstol");
    set_transient_opt_name(evTranKcltol, "kcltol");
    set_transient_opt_name(evTranLteratio, "lteratio");
    set_transient_opt_name(evTranLterelratioScale, "lterelratio_scale");
    set_transient_opt_name(evTranLatencyratio, "latencyratio");
    set_transient_opt_name(evTranMultirateratio, "multirateratio");
    set_transient_opt_name(evTranLtemin, "ltemin");
    set_transient_opt_name(evTranLtemax, "ltemax");
    set_transient_opt_name(evTranTminscale, "tminscale");
    tran_ints.set_name(evTranTurbo, "turbo");
    tran_ints.set_name(evTranMaxiters, "maxiters");
    tran_strings.set_name(evTranRelref, "relref");
    tran_strings.set_name(evTranLtecheck, "ltecheck");
    tran_strings.set_name(evTranOptstep, "optstep");

    // level, reltol, vabstol, iabstol, kcltol, lteratio, lterelratio_scale, latencyratio,
    // multirateratio, ltemin, ltemax, tminscale, turbo, maxiters, relref, ltecheck, optstep
    set_transient_accuracy(1, 1e-6, 1e-8, 1e-13, 1e-13, 3.5, 1, 0.1, 0.1, 0, 0, 1, 0, 10,
                           "pointlocal", "full", "off");
    set_transient_accuracy(2, 1e-6, 1e-7, 1e-13, 1e-13, 3.5, 1, 0.1, 0.1, 0, 0, 1, 1, 10,
                           "pointlocal", "full", "off");
    set_transient_accuracy(3, 1e-6, 1e-6, 1e-12, 1e-12, 10, 1, 0.1, 0.1, 0, 0, 1, 2, 10,
                           "pointlocal", "full", "off");
    // Read against the column list, this row gives level 4 a reltol of 0.001, lteratio 1000,
    // lterelratio_scale 0, ltemin 0.4, ltemax 4, tminscale 1, turbo 2 and maxiters 10.
    set_transient_accuracy(4, 0.001, 1e-6, 1e-11, 1e-12, 1000, 0, 0.1, 0.1, 0.4, 4, 1, 2, 10,
                           "pointlocal", "selective", "on");
    // Levels 5, 6 and 7 carry identical values, so choosing among them changes none of these
    // options.
    set_transient_accuracy(5, 0.001, 1e-5, 1e-11, 1e-11, 1000, 0, 0.2, 0.1, 0, 0, 1000, 2, 12,
                           "sigglobal", "selective", "off");
    set_transient_accuracy(6, 0.001, 1e-5, 1e-11, 1e-11, 1000, 0, 0.2, 0.1, 0, 0, 1000, 2, 12,
                           "sigglobal", "selective", "off");
    set_transient_accuracy(7, 0.001, 1e-5, 1e-11, 1e-11, 1000, 0, 0.2, 0.1, 0, 0, 1000, 2, 12,
                           "sigglobal", "selective", "off");

    gen_doubles.set_name(evGenReltol, "reltol");
    gen_doubles.set_name(evGenVabstol, "vabstol");
    gen_doubles.set_name(evGenIabstol, "iabstol");
    gen_doubles.set_name(evGenKcltol, "kcltol");
    // The preset words are the lookup keys and must match the entries of nsPresets exactly, since
    // the report reads the values back through those.
    set_general_accuracy("conservative", 0.001, 1e-7, 1e-13, 1e-13);
    set_general_accuracy("moderate", 0.001, 1e-6, 1e-13, 1e-13);
    set_general_accuracy("liberal", 0.001, 1e-5, 1e-12, 1e-12);
}

// An int thrown by the lookup is turned into 0.0, so a caller cannot tell a failed lookup from a
// stored 0 such as ltemin at level 1.
double accuracy_settings::get_transient_opt(std::uint64_t level, et_tran_double_opt s) const {
    try {
        return tran_doubles.get_value(level, s);
    } catch (int) {
        return 0.0;
    }
}

// A failed lookup that throws an int gives an empty text.
std::string accuracy_settings::get_transient_opt(std::uint64_t level, et_tran_string_opt s) const {
    try {
        return tran_strings.get_value(level, s);
    } catch (int) {
        return {};
    }
}

// Unlike the double and text getters, this one catches nothing: whatever the lookup throws reaches
// the caller.
std::int32_t accuracy_settings::get_transient_int_opt(std::uint64_t level,
                                                      et_tran_int_opt s) const {
    return tran_ints.get_value(level, s);
}

namespace {

// One name and seven values, one per level. Boost.Format takes the "g" as a stream setting rather
// than a type demand, so the same line also prints integers and texts, right-aligned in ten
// columns.
constexpr char const* nsTranNumberLine =
    "%1$17s  %2$10g  %3$10g  %4$10g  %5$10g  %6$10g  %7$10g  %8$10g";
constexpr char const* nsGenNumberLine = "%1$14s  %2$12g  %3$12g  %4$12g";
// The order fixes the report's columns and has to agree with the heading written in
// report_settings.
char const* const nsPresets[] = {"conservative", "moderate", "liberal"};

template <class Storage> void print_tran_lines(std::ostream& os, Storage const& s) {
    for (auto const& [setting, name] : s.names) {
        boost::format f(nsTranNumberLine);
        f % name;
        // The seven values plus the name fill the eight places of the format exactly; by default
        // Boost.Format throws on too few or too many arguments.
        for (std::uint64_t level = 1; level <= 7; ++level)
            f % s.get_value(level, setting);
        os << f << "\n";
    }
}

template <class Storage> void print_gen_lines(std::ostream& os, Storage const& s) {
    for (auto const& [setting, name] : s.names) {
        boost::format f(nsGenNumberLine);
        f % name;
        for (char const* preset : nsPresets)
            f % s.get_value(preset, setting);
        os << f << "\n";
    }
}

} // namespace

void accuracy_settings::report_settings() const {
    std::ostream& os = std::cout;
    os << "\nTransient Accuracy Settings:\n\n";
    {
        // The "=" centres each level number over its column, and the widths 17 and 10 repeat those
        // of nsTranNumberLine to keep heading and rows aligned.
        boost::format head("%1$17s  %2$=10d  %3$=10d  %4$=10d  %5$=10d  %6$=10d  %7$=10d  %8$=10d");
        head % "";
        for (int level = 1; level <= 7; ++level)
            head % level;
        os << head << "\n";
        boost::format rule("%1$17s  %2$=10s  %3$=10s  %4$=10s  %5$=10s  %6$=10s  %7$=10s  %8$=10s");
        rule % "";
        for (int level = 1; level <= 7; ++level)
            rule % "----------";
        os << rule << "\n";
    }
    print_tran_lines(os, tran_doubles);
    print_tran_lines(os, tran_ints);
    print_tran_lines(os, tran_strings);

    os << "\n\nGeneral Accuracy Settings:\n\n";
    boost::format head("%1$14s  %2$=12s  %3$=12s  %4$=12s");
    head % "" % "conservative" % "moderate" % "liberal";
    os << head << "\n";
    boost::format rule("%1$14s  %2$=12s  %3$=12s  %4$=12s");
    rule % "" % "------------" % "------------" % "------------";
    os << rule << "\n";
    print_gen_lines(os, gen_doubles);
    // populate() names no general integers or texts, so these two calls add rows only if names
    // were registered elsewhere.
    print_gen_lines(os, gen_ints);
    print_gen_lines(os, gen_strings);
    os << "\n";
}

} // namespace voltaic::analysis
