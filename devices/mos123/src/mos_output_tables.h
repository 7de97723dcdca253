// The output tables of the MOS levels, declared into a type's manifest by its registration:
// the real table (pin currents, power, 74 variables and their aliases) and the complex table
// (pin currents, power, 22 variables, and the noise sources with their contributions).
#pragma once

#include "mos_output_funcs.h"

#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>

#include <boost/any.hpp>

#include <string>

namespace voltaic::plugin::device {

namespace mos_tables {

namespace gd = granite::circuit::device_info;
using builder = gd::output_parameter_table_easy_init;
using int_output = std::int32_t (*)(voltaic::devices::device const&,
                                    voltaic::solver::results const&);
using text_output = std::string (*)(voltaic::devices::device const&,
                                    voltaic::solver::results const&);

// Integer and text have their own codes here, while the real and complex ones come from
// gd::output_parameter. All four end up in the same value_type field of an entry, so a new code
// must not collide with any of them.
constexpr std::uint32_t csInt = 3;
constexpr std::uint32_t csText = 5;

// One output variable: its reader, unit, description, whether it is saved by default and its
// second name.
struct row {
    // Rows are written as positional aggregates, so the order of these fields is part of every
    // table below. The two flanking text fields after the unit are both plain strings: moving a
    // field compiles in some cases and silently mislabels the output.
    char const* name;
    // Holds a plain getter pointer under its exact type. value_type() later recovers the kind of
    // result from that type, which is why no row states it separately.
    boost::any reader;
    char const* unit;
    char const* description;
    // Becomes out_with_init in add(). In the real table it is true for quantities such as "id",
    // "vgs" and "gm"; in the complex table no variable sets it.
    bool saved_by_default;
    // Stored as the entry's label. An empty string means the row has no second name. The extra
    // names added with alias() in the real table are separate from this one.
    char const* other_name;
};

// Derives the value code from the stored pointer's type, so a row cannot declare one kind and
// deliver another. "region" is wrapped in int_output and yields csInt, 3; "region_str" is wrapped
// in text_output and yields csText, 5; "id" matches no test and ends as csReal.
inline std::uint32_t value_type(boost::any const& reader) {
    // boost::any compares exact types and applies no conversion. The rows therefore convert each
    // getter to one of the named pointer types before storing it, and the tests here use those
    // same names.
    if (reader.type() == typeid(int_output)) {
        return csInt;
    }
    if (reader.type() == typeid(text_output)) {
        return csText;
    }
    if (reader.type() == typeid(complex_output)) {
        return gd::output_parameter::csComplex;
    }
    // Everything unmatched is reported as real, including an empty reader, whose type is void. A
    // further kind of getter needs its own test above, or its entries will carry the real code
    // without any error.
    return gd::output_parameter::csReal;
}

// Opens an entry for one row and fills it in. It leaves the entry pending, so the caller can still
// adjust it afterwards and must call finish_parameter() once its last row is in. out_with_all is
// not touched here; the pin loop of the real table sets it for one entry.
inline void add(builder& b, row const& r) {
    b(r.name);
    // Taken after the name is given, so that the settings below land on this row's entry and not
    // on the one before it. The reference is used only within this call; each row fetches its own.
    gd::output_parameter& e = b.pending();
    e.reader = r.reader;
    e.value_type = value_type(r.reader);
    e.unit = r.unit;
    e.description = r.description;
    e.label = r.other_name;
    e.out_with_init = r.saved_by_default;
}

} // namespace mos_tables

// The real table of a level; phi_text describes its surface potential.
template <class Record>
void declare_mos_real_outputs(granite::circuit::device_info::output_parameter_table& table) {
    using namespace mos_tables;
    using fo = mos_output_funcs<Record>;
    // The text differs per level, so it is built at run time: for a Record with csLevel 1 it reads
    // "2.0 * Vtm0 * log(obMOS1npeak / ni)". It is a named local declared first because the "phi"
    // row keeps only a pointer to its characters; this way it outlives both the rows and the
    // builder.
    std::string const phi =
        "2.0 * Vtm0 * log(obMOS" + std::to_string(Record::csLevel) + "npeak / ni)";
    {
        // Each kind of output has its own builder in its own block, so this one is finished and
        // destroyed before the next is opened on the same table.
        builder pins(table, builder::evPinCurrent);
        // "ds" has to stay the last row. The flag cleared after the loop goes to whatever entry is
        // pending then, so a row added behind "ds" would take that setting in its place.
        for (row const& r : {
                 row{"d", real_output(&fo::get_id), "amps", "total drain current", false, ""},
                 row{"g", real_output(&fo::get_ig), "amps", "total gate current", false, ""},
                 row{"s", real_output(&fo::get_is), "amps", "total source current", false, ""},
                 row{"b", real_output(&fo::get_ib), "amps", "total bulk current", false, ""},
                 row{"ds", real_output(&fo::get_ids), "amps",
                     "DC (quasi-static) component of drain current", false, ""},
             }) {
            add(pins, r);
        }
        // The channel current alone is there by name, not among all pin currents.
        pins.pending().out_with_all = false;
        // Ends the group, and has to follow the out_with_all change, which works on the entry
        // still pending.
        pins.finish_parameter();
    }
    {
        // Power is a single entry without a name, so add() is bypassed and the builder's initial
        // pending entry is filled directly. value_type must then be given by hand and has to agree
        // with the pointer type put in reader.
        builder power(table, builder::evPower);
        power.pending().reader = real_output(&fo::get_power);
        power.pending().value_type = gd::output_parameter::csReal;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    builder vars(table, builder::evVariable);
    // Two rows cross over in their getters: "vth", the threshold voltage, reads get_vt, while
    // "vt", the thermal voltage, reads get_vth. "vt" is also the second name given to "vth".
    // Follow the descriptions, not the getter names, when changing either.
    row const rows[] = {
        {"id", real_output(&fo::get_id), "amps", "total drain current", true, ""},
        {"ig", real_output(&fo::get_ig), "amps", "total gate current", false, ""},
        {"is", real_output(&fo::get_is), "amps", "total source current", false, ""},
        {"ib", real_output(&fo::get_ib), "amps", "total bulk current", false, ""},
        {"vgs", real_output(&fo::get_vgs), "volts", "gate-source voltage", true, ""},
        {"vds", real_output(&fo::get_vds), "volts", "drain-source voltage", true, ""},
        {"vbs", real_output(&fo::get_vbs), "volts", "bulk-source voltage", true, ""},
        {"vth", real_output(&fo::get_vt), "volts", "calculated threshold voltage", true, "vt"},
        {"gm", real_output(&fo::get_gm), "mhos", "drain-to-source gate transconductance", true, ""},
        {"gds", real_output(&fo::get_gds), "mhos", "drain-to-source conductance", true, ""},
        {"gsd", real_output(&fo::get_gsd), "mhos", "source-to-drain conductance", false, ""},
        {"gmbs", real_output(&fo::get_gmbs), "mhos", "drain-to-source bulk transconductance", true,
         ""},
        {"ids", real_output(&fo::get_ids), "amps", "DC (quasi-static) component of drain current",
         false, ""},
        {"cbd", real_output(&fo::get_cbd), "farads",
         "total capacitance between bulk and internal drain (dQB/dVBD + DCBD)", false, ""},
        {"dcbd", real_output(&fo::get_dcbd), "farads", "diode capacitance component of CBD", true,
         "cbd(d)"},
        {"cdb", real_output(&fo::get_cdb), "farads",
         "total capacitance between internal drain and bulk (dQD/dVDB + DCBD)", false, ""},
        {"cbs", real_output(&fo::get_cbs), "farads",
         "total capacitance between bulk and internal source (dQB/dVBS + DCBS)", false, ""},
        {"dcbs", real_output(&fo::get_dcbs), "farads", "diode capacitance component of CBS", true,
         "cbs(d)"},
        {"csb", real_output(&fo::get_csb), "farads",
         "total capacitance between internal source and bulk (dQS/dVSB + DCBS)", false, ""},
        {"dgbd", real_output(&fo::get_dgbd), "mhos", "bulk-drain diode conductance", false, ""},
        {"dgbs", real_output(&fo::get_dgbs), "mhos", "bulk-source diode conductance", false, ""},
        {"dibd", real_output(&fo::get_dibd), "amps", "bulk-drain diode current", false, ""},
        {"dibs", real_output(&fo::get_dibs), "amps", "bulk-source diode current", false, ""},
        {"cgs", real_output(&fo::get_cgs), "farads",
         "total capacitance between gate and internal source (dQG/dVGS + fixed gate-source "
         "capacitance)",
         true, ""},
        {"cgsv", real_output(&fo::get_cgsv), "farads",
         "voltage dependent component of CGS (dQG/dVGS)", true, "cgs(v)"},
        {"csg", real_output(&fo::get_csg), "farads",
         "total capacitance between internal source and gate (dQS/dVSG + fixed source-gate "
         "capacitance)",
         false, ""},
        {"cgd", real_output(&fo::get_cgd), "farads",
         "total capacitance between gate and internal drain (dQG/dVGD + fixed gate-drain "
         "capacitance)",
         true, ""},
        {"cgdv", real_output(&fo::get_cgdv), "farads",
         "voltage dependent component of CGD (dQG/dVGD)", true, "cgd(v)"},
        {"cdg", real_output(&fo::get_cdg), "farads",
         "total capacitance between gate and internal drain (dQD/dVDG + fixed drain-gate "
         "capacitance)",
         false, ""},
        {"cgb", real_output(&fo::get_cgb), "farads", "capacitance between gate and bulk (dQG/dVGB)",
         true, ""},
        {"cgbv", real_output(&fo::get_cgbv), "farads",
         "voltage dependent component of CGB (dQG/dVGB)", true, "cgb(v)"},
        {"cbg", real_output(&fo::get_cbg), "farads", "capacitance between bulk and gate (dQB/dVBG)",
         false, ""},
        {"cds", real_output(&fo::get_cds), "farads",
         "capacitance between internal drain and internal source (dQD/dVDS)", false, ""},
        {"csd", real_output(&fo::get_csd), "farads",
         "capacitance between internal source and internal drain (dQS/dVSD)", false, ""},
        {"vgst", real_output(&fo::get_vgst), "volts", "VGS - VT", true, ""},
        {"vdsat", real_output(&fo::get_vdsat), "volts", "saturation voltage", true, ""},
        {"region", int_output(&fo::get_region), "region", "operating region code", true, ""},
        {"region_str", text_output(&fo::get_region_str), "region", "operating region string", true,
         ""},
        {"model", text_output(&fo::get_model_name), "", "model name", true, ""},
        {"p", real_output(&fo::get_power), "watts", "power dissipated", true, "power"},
        {"vpdg", real_output(&fo::get_vpdg), "volts", "voltage across internal drain and gate",
         false, ""},
        {"vpds", real_output(&fo::get_vpds), "volts",
         "voltage across internal drain and internal source", false, ""},
        {"vpdb", real_output(&fo::get_vpdb), "volts", "voltage across internal drain and bulk",
         false, ""},
        {"vpgs", real_output(&fo::get_vpgs), "volts", "voltage across gate and internal source",
         false, ""},
        {"vpsb", real_output(&fo::get_vpsb), "volts", "voltage across internal source and bulk",
         false, ""},
        {"ft", real_output(&fo::get_ft), "hertz", "gain-bandwidth product", false, ""},
        {"l", real_output(&fo::get_l), "microns", "channel length", false, ""},
        {"w", real_output(&fo::get_w), "microns", "channel width", false, ""},
        {"ad", real_output(&fo::get_ad), "square microns", "drain area", false, ""},
        {"as", real_output(&fo::get_as), "square microns", "source area", false, ""},
        {"icvds", real_output(&fo::get_icvds), "volts",
         "initial condition for drain-source voltage", false, ""},
        {"icvgs", real_output(&fo::get_icvgs), "volts", "initial condition for gate-source voltage",
         false, ""},
        {"icvbs", real_output(&fo::get_icvbs), "volts", "initial condition for bulk-source voltage",
         false, ""},
        {"pd", real_output(&fo::get_pd), "microns", "drain perimeter", false, ""},
        {"ps", real_output(&fo::get_ps), "microns", "source perimeter", false, ""},
        {"qb", real_output(&fo::get_qb), "coulombs", "bulk charge", false, ""},
        {"qg", real_output(&fo::get_qg), "coulombs", "gate charge", false, ""},
        {"qd", real_output(&fo::get_qd), "coulombs", "drain charge", false, ""},
        {"qs", real_output(&fo::get_qs), "coulombs", "source charge", false, ""},
        {"qbd", real_output(&fo::get_qbd), "coulombs", "bulk charge due to drain-bulk voltage",
         false, ""},
        {"qbs", real_output(&fo::get_qbs), "coulombs", "bulk charge due to source-bulk voltage",
         false, ""},
        {"vdg", real_output(&fo::get_vdg), "volts", "drain-gate voltage", false, ""},
        {"vgd", real_output(&fo::get_vgd), "volts", "gate-drain voltage", false, ""},
        {"vsd", real_output(&fo::get_vsd), "volts", "source-drain voltage", false, ""},
        {"vdb", real_output(&fo::get_vdb), "volts", "drain-bulk voltage", false, ""},
        {"vbd", real_output(&fo::get_vbd), "volts", "bulk-drain voltage", false, ""},
        {"vsg", real_output(&fo::get_vsg), "volts", "source-gate voltage", false, ""},
        {"vgb", real_output(&fo::get_vgb), "volts", "gate-bulk voltage", false, ""},
        {"vbg", real_output(&fo::get_vbg), "volts", "bulk-gate voltage", false, ""},
        {"vsb", real_output(&fo::get_vsb), "volts", "source-bulk voltage", false, ""},
        {"phi", real_output(&fo::get_phi), "volts", phi.c_str(), false, ""},
        {"t", real_output(&fo::get_temperature), "Celsius", "temperature", false, ""},
        {"tk", real_output(&fo::get_tk), "Kelvin", "Kelvin temperature", false, ""},
        {"vt", real_output(&fo::get_vth), "volts", "thermal voltage", false, ""},
    };
    // Bound by reference, since copying a row would also copy the reader held in its boost::any.
    for (row const& r : rows) {
        add(vars, r);
    }
    // Pairs of an additional name and the row it stands for: "cdo" leads to "ids", "mode" to
    // "region". Each target is spelled as in the rows above, so renaming a row means changing it
    // here too.
    for (auto const& [alias, name] : {
             // Only the first element names std::pair. The list's element type is deduced from it,
             // and the bare braces that follow are converted to that type; without it the loop
             // would not compile.
             std::pair{"cap_bd", "cbd"},
             {"cap_bs", "cbs"},
             {"cbso", "dibs"},
             {"cbdo", "dibd"},
             {"cbgbo", "cbg"},
             {"cdo", "ids"},
             {"cggbo", "cgb"},
             {"gbdo", "dgbd"},
             {"gbso", "dgbs"},
             {"gdso", "gds"},
             {"gmbso", "gmbs"},
             {"gmo", "gm"},
             {"mode", "region"},
         }) {
        // Runs after the row loop, when every target has been added, and before finish_parameter()
        // closes the group.
        vars.alias(alias, name);
    }
    vars.finish_parameter();
}

// The complex table of a level, with the noise entries.
template <class Record>
void declare_mos_complex_outputs(granite::circuit::device_info::output_parameter_table& table) {
    using namespace mos_tables;
    using fo = mos_output_funcs<Record>;
    {
        // The same four terminals as in the real table but without "ds", so no entry here needs
        // its out_with_all changed.
        builder pins(table, builder::evPinCurrent);
        for (row const& r : {
                 row{"d", complex_output(&fo::get_complex_id), "amps", "total drain current", false,
                     ""},
                 row{"g", complex_output(&fo::get_complex_ig), "amps", "total gate current", false,
                     ""},
                 row{"s", complex_output(&fo::get_complex_is), "amps", "total source current",
                     false, ""},
                 row{"b", complex_output(&fo::get_complex_ib), "amps", "total bulk current", false,
                     ""},
             }) {
            add(pins, r);
        }
        pins.finish_parameter();
    }
    {
        // Unnamed single entry as in the real table, with the code set to csComplex by hand to
        // match the complex getter.
        builder power(table, builder::evPower);
        power.pending().reader = complex_output(&fo::get_complex_power);
        power.pending().value_type = gd::output_parameter::csComplex;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    {
        builder vars(table, builder::evVariable);
        // A subset of the real table's names, limited to currents, voltages and power, with the
        // same units and descriptions. There are no second names and no aliases, so a name such as
        // "cdo" is declared in the real table only.
        row const rows[] = {
            {"id", complex_output(&fo::get_complex_id), "amps", "total drain current", false, ""},
            {"ig", complex_output(&fo::get_complex_ig), "amps", "total gate current", false, ""},
            {"is", complex_output(&fo::get_complex_is), "amps", "total source current", false, ""},
            {"ib", complex_output(&fo::get_complex_ib), "amps", "total bulk current", false, ""},
            {"vgs", complex_output(&fo::get_complex_vgs), "volts", "gate-source voltage", false,
             ""},
            {"vds", complex_output(&fo::get_complex_vds), "volts", "drain-source voltage", false,
             ""},
            {"vbs", complex_output(&fo::get_complex_vbs), "volts", "bulk-source voltage", false,
             ""},
            {"p", complex_output(&fo::get_complex_power), "watts", "power dissipated", false, ""},
            {"vpdg", complex_output(&fo::get_complex_vpdg), "volts",
             "voltage across internal drain and gate", false, ""},
            {"vpds", complex_output(&fo::get_complex_vpds), "volts",
             "voltage across internal drain and internal source", false, ""},
            {"vpdb", complex_output(&fo::get_complex_vpdb), "volts",
             "voltage across internal drain and bulk", false, ""},
            {"vpgs", complex_output(&fo::get_complex_vpgs), "volts",
             "voltage across gate and internal source", false, ""},
            {"vpsb", complex_output(&fo::get_complex_vpsb), "volts",
             "voltage across internal source and bulk", false, ""},
            {"vdg", complex_output(&fo::get_complex_vdg), "volts", "drain-gate voltage", false, ""},
            {"vgd", complex_output(&fo::get_complex_vgd), "volts", "gate-drain voltage", false, ""},
            {"vsd", complex_output(&fo::get_complex_vsd), "volts", "source-drain voltage", false,
             ""},
            {"vdb", complex_output(&fo::get_complex_vdb), "volts", "drain-bulk voltage", false, ""},
            {"vbd", complex_output(&fo::get_complex_vbd), "volts", "bulk-drain voltage", false, ""},
            {"vsg", complex_output(&fo::get_complex_vsg), "volts", "source-gate voltage", false,
             ""},
            {"vgb", complex_output(&fo::get_complex_vgb), "volts", "gate-bulk voltage", false, ""},
            {"vbg", complex_output(&fo::get_complex_vbg), "volts", "bulk-gate voltage", false, ""},
            {"vsb", complex_output(&fo::get_complex_vsb), "volts", "source-bulk voltage", false,
             ""},
        };
        for (row const& r : rows) {
            add(vars, r);
        }
        vars.finish_parameter();
    }
    using fn = mos_noise_getters;
    // Keeps both readers of a noise source in one row. The two noise tables are filled from the
    // same list, so their names, order, descriptions and flicker marks cannot drift apart.
    struct noise_row {
        char const* name;
        // Read for the evNoiseCurrent table, in amp^2/hz.
        real_output source;
        // Read for the evNoiseVoltage table, in volt^2/hz. Both readers have the same type, so
        // swapping them in a row would compile and exchange the two quantities.
        real_output contribution;
        char const* description;
        bool flicker;
    };
    // The getters come from mos_noise_getters, which does not depend on Record, so every level
    // declares the same functions here. Only "fn" is marked as flicker.
    noise_row const noise_rows[] = {
        {"rd", &fn::get_rd_i, &fn::get_rd_v, "RD thermal noise", false},
        {"rs", &fn::get_rs_i, &fn::get_rs_v, "RS thermal noise", false},
        {"sh", &fn::get_sh_i, &fn::get_sh_v, "shot noise", false},
        {"fn", &fn::get_fn_i, &fn::get_fn_v, "flicker noise", true},
    };
    {
        builder sources(table, builder::evNoiseCurrent);
        for (noise_row const& n : noise_rows) {
            add_noise_output(sources, n.name, n.source, "amp^2/hz", n.description, n.flicker);
        }
        sources.finish_parameter();
    }
    // Second pass over the same rows, now with the contribution getters and the voltage unit.
    builder contributions(table, builder::evNoiseVoltage);
    for (noise_row const& n : noise_rows) {
        add_noise_output(contributions, n.name, n.contribution, "volt^2/hz", n.description,
                         n.flicker);
    }
    // The total is declared only among the contributions and has no counterpart in the source
    // table, which is why it is added by hand and not kept in noise_rows. It passes no flicker
    // argument.
    add_noise_output(contributions, "total", &fn::get_total, "volt^2/hz", "total noise");
    contributions.finish_parameter();
}

} // namespace voltaic::plugin::device
