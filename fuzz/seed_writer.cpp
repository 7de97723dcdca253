// Writes the generated seed files of the fuzz targets with the libraries' own writers:
//   osprey_fuzz_seeds <corpus directory>
// makes <dir>/punch, <dir>/probe_data, <dir>/fitting_results, <dir>/encrypted_file,
// <dir>/resdb and <dir>/wavx. The
// files are committed; run this again only when a format changes, and review the result.
#include <osprey/encryption.h>
#include <pch/punchAPI.h>
#include <prfapi/fitting_results.h>
#include <psdatapi/file.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include "resdb_archive.h"
#include <wavxapi/context.h>
#include <wavxapi/context_ac.h>
#include <wavxapi/context_acs_monte_carlo.h>
#include <wavxapi/context_harmonic.h>
#include <wavxapi/context_harmonic_sweep.h>
#include <wavxapi/context_histogram.h>
#include <wavxapi/context_measure.h>
#include <wavxapi/context_pole_zero.h>
#include <wavxapi/context_pole_zero_root.h>
#include <wavxapi/context_scatter_plot.h>
#include <wavxapi/context_table.h>
#include <wavxapi/context_test.h>
#include <wavxapi/context_transient.h>
#include <wavxapi/data_single.h>
#include <wavxapi/data_table.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/wavxfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Casts away const because the punch structures hold plain char pointers. The result points at a
// string literal, so it may only be read; writing through it is undefined behaviour.
char* text(char const* s) {
    return const_cast<char*>(s);
}

// Writes two analyses of three signals each and, on request, a pole-zero record, all through one
// file id. An id below 1 means the open failed and ends the whole program with status 1.
void write_punch(std::string const& path, int encoding, bool with_pz) {
    int const id = pchOpenFile(path.c_str(), PCHAPI_WRITE, encoding);
    if (id < 1) {
        std::exit(1);
    }
    // Twelve points shared by all signals: i = 3 gives x = 3e-9 and y = sin(1.5), about 0.997. The
    // waveforms hold bare pointers into these vectors, so the vectors must stay alive and
    // unresized until the last signal is written.
    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i < 12; ++i) {
        x.push_back(i * 1e-9);
        y.push_back(std::sin(i * 0.5));
    }
    // Code 6 gets seconds, volts and node names; code 1 gets hertz, decibels, a "DEC" x function
    // and null nodes. Between them the optional pointers are written both set and null.
    for (int code : {6, 1}) {
        // Empty braces zero the structure, so every field not assigned below is zero or null
        // rather than indeterminate.
        sPunchInfo info{};
        info.analysis = code;
        info.rerun = 1;
        info.title = text("seed circuit");
        info.runDate = text("01/02/2003");
        info.runTime = text("04:05:06");
        info.xUnits = code == 6 ? text("SECONDS") : text("HERTZ");
        info.xFunction = code == 1 ? text("DEC") : nullptr;
        pchWriteHeader(id, &info);
        // The signals must follow the header of their own analysis, with the same analysis code
        // and rerun number as that header.
        for (char const* name : {"V(OUT)", "I(VIN)", "VDB(A)"}) {
            sWaveform w{};
            w.name = text(name);
            w.alias = text(name);
            w.analysis = code;
            w.rerun = 1;
            w.numPts = static_cast<int>(x.size());
            w.x = x.data();
            w.y = y.data();
            w.Yunits = code == 6 ? text("VOLTS") : text("DB");
            w.node1 = code == 6 ? text("out") : nullptr;
            w.node2 = code == 6 ? text("0") : nullptr;
            pchWriteSignal(id, &w, 10);
        }
    }
    if (with_pz) {
        sPunchInfo info{};
        info.analysis = 4;
        info.rerun = 2;
        info.title = text("pole zero");
        info.runDate = text("01/02/2003");
        info.runTime = text("04:05:06");
        // Parallel arrays: root k is re[k], im[k] and q[k], so the first is real (-1e3) and the
        // second is -2e6 + 1e5j. The count of 2 given to sPzRoot must match their length.
        double re[2] = {-1e3, -2e6};
        double im[2] = {0.0, 1e5};
        double q[2] = {0.5, 0.7};
        sPzRoot poles{2, re, im, q};
        sPzData pz{};
        // The record only points at info, the roots and their arrays, which are locals of this
        // block, so it has to be written before the block ends.
        pz.info = &info;
        pz.inputNodes = text("IN 0");
        pz.outputNodes = text("OUT 0");
        pz.functionType = text("VOLTAGE GAIN");
        pz.scaleFactor = 1.0;
        pz.sigFigs = 5;
        pz.poles = &poles;
        pchWritePz(id, &pz, 8);
    }
    pchCloseFile(id);
    // Drops the side file named by the whole path plus a suffix, such as text.pun._index_, so that
    // it does not end up in the corpus. The result is ignored, so it does not matter whether the
    // file exists.
    std::remove((path + "._index_").c_str());
}

// Writes two analyses of five rows, one after the other, each closed before the next is created.
// The complex variant differs in the analysis name, the data size and the number of values per
// row.
void write_probe_data(std::string const& path, bool complex_values) {
    psdatapi::file f(path, psdatapi::file::em_write);
    for (int block = 0; block < 2; ++block) {
        auto& a = f.create_analysis();
        a.add_signal("TIME");
        a.add_signal("V(OUT)");
        a.add_signal("I(R1)");
        a.set_header_analysis(complex_values ? "AC" : "Transient");
        a.set_header_data_size(complex_values ? 2 : 1);
        // Matches the three add_signal calls, the sweep included; it stays 3 for complex data,
        // where the data size of 2 accounts for the extra numbers. Everything the headers describe
        // is set before write_headers, and the rows come after it.
        a.headers["AnaCols"] = "3";
        a.write_headers();
        for (int i = 0; i < 5; ++i) {
            a.write_sweep_value(i * 1e-6);
            // Two signals follow the sweep, so a row takes two real values or four for complex
            // data. Row i = 3 of the complex file has sweep 3e-6 and the values 3, 3.25, 3.5 and
            // 3.75.
            for (int v = 0; v < (complex_values ? 4 : 2); ++v) {
                a.write_value(i + 0.25 * v);
            }
        }
        a.close();
    }
    f.close();
}

// Fills the results by hand instead of running a fit, so the counts and the list lengths must be
// kept in step here. A failed write ends the program with status 1.
void write_fitting_results(std::string const& path, std::uint64_t ports) {
    prfapi::fitting_results r;
    r.run_date = "01/02/2003";
    r.program_name = "seed";
    r.program_version = "1";
    r.command_line = "seed --ports";
    r.input_kind = 1;
    r.input_name = "two.s2p";
    r.num_ports = ports;
    // Must equal the length of the frequency list and of each measured list below, three in each
    // case.
    r.num_frequencies = 3;
    r.frequencies = {1e6, 1e7, 1e8};
    r.num_poles = 2;
    // A conjugate pair. Each residue list has one entry per pole in the same order, and its two
    // values are conjugates as well.
    r.poles = {{-1e6, 1e7}, {-1e6, -1e7}};
    r.rms_error = 1e-4;
    r.reference_impedance = 50.0;
    // One entry for each pair of ports: 1 for a one-port, 4 for a two-port. The per-pair lists and
    // the keys k from 0 to n - 1 all follow this number.
    std::size_t const n = ports * ports;
    r.dc.assign(n, 0.01);
    r.dconsts.assign(n, 0.0);
    r.delay.assign(n, 1e-12);
    r.s_dc.assign(n, 0.5);
    for (std::uint64_t k = 0; k < n; ++k) {
        r.measured_y[k] = {{1.0, 0.5}, {0.5, 0.25}, {0.1, 0.05}};
        r.measured_s[k] = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
        r.residues[k] = {{1.0, 2.0}, {1.0, -2.0}};
    }
    r.numerators = {1.0, 2.0};
    r.denominators = {1.0, 3.0, 2.0};
    if (!r.write_result_file(path)) {
        std::exit(1);
    }
}

// A repository of two task sets: a transient analysis of 40 results of double, int and string
// values (two data files) with a nested measure set, and a set of one data file per result.
std::string packed_repository(fs::path const& dir) {
    // Leftovers of an interrupted run would otherwise be packed too. The directory is wiped here
    // and again at the end, so the caller must pass one that holds nothing else.
    fs::remove_all(dir);
    {
        // The repository lives in its own scope so that it is destroyed, and whatever it does on
        // closing is done, before the directory is packed.
        resdbapi::repository repo(dir.string());
        resdbapi::set& task = repo.create_set("1");
        task.tool = "voltaic";
        task.type = "base";
        task.set_property("description", "seed task");
        resdbapi::set& tran = task.create_set("1:transient:tran 1");
        tran.tool = "voltaic";
        tran.type = "transient";
        tran.set_property("sweep_name", "time");
        tran.set_property("reltol", 1e-3);
        tran.create_structure("xvals").add_double_member("sweep_point");
        resdbapi::structure& y = tran.create_structure("yvals");
        y.add_double_member("val_double");
        y.add_int_member("val_int");
        y.add_string_member("val_string");
        // Names the structure that each point's sweep container is made from; it is created above
        // under the same name.
        tran.sweep_structure = "xvals";
        // One point object serves all three sweep steps: the containers are created once, keyed by
        // result id, and their values are overwritten before each add_result_point.
        resdbapi::result_point p;
        p.sweep = tran.create_structure_container("xvals");
        for (int r = 1; r <= 40; ++r) {
            resdbapi::result& res = tran.create_result("V(n" + std::to_string(r) + ")", "yvals");
            res.set_property("units", "V");
            p.values[res.get_id()] = tran.create_structure_container("yvals");
        }
        for (int k = 0; k < 3; ++k) {
            p.sweep.set_value<double>(0, k * 1e-9);
            for (auto& [rid, v] : p.values) {
                // Value indexes follow the order in which the members were added to "yvals": 0
                // double, 1 int, 2 string. The double differs for each result and step: id number
                // 4 at k = 1 gives 4 * 0.5 + 1 = 3.
                v.set_value<double>(0, rid.get_number() * 0.5 + k);
                v.set_value(1, k);
                // Only the middle of the three points has text, so the string column mixes empty
                // and non-empty values.
                v.set_value(2, k == 1 ? std::string("mid") : std::string());
            }
            tran.add_result_point(p);
        }
        tran.finish();
        // The nested set is created after its parent's data is finished, while the enclosing task
        // is finished last of the three. Its single point is added without setting any value in
        // its containers.
        resdbapi::set& measure = tran.create_set("avg.measure_result");
        measure.tool = "voltaic";
        measure.type = "measure";
        measure.create_structure("xvals").add_double_member("xval");
        measure.create_structure("yvals").add_double_member("yval");
        measure.sweep_structure = "xvals";
        resdbapi::result_point m;
        m.sweep = measure.create_structure_container("xvals");
        m.values[measure.create_result("avg", "yvals").get_id()] =
            measure.create_structure_container("yvals");
        measure.add_result_point(m);
        measure.finish();
        task.finish();

        resdbapi::set& each = repo.create_set("2");
        // Selects the one-file-per-result layout; the set above keeps the default. Two results are
        // created so that this gives more than one data file.
        each.data_file_layout = 1;
        each.create_structure("pzindex").add_int_member("index");
        each.create_structure("pzroot").add_double_member("real");
        each.sweep_structure = "pzindex";
        resdbapi::result_point q;
        q.sweep = each.create_structure_container("pzindex");
        for (char const* name : {"roots", "more"})
            q.values[each.create_result(name, "pzroot").get_id()] =
                each.create_structure_container("pzroot");
        each.add_result_point(q);
        each.finish();
    }
    // Packing reads the directory into a string, so the scratch tree can be deleted before the
    // string is returned.
    std::string packed = resdb_archive::pack(dir);
    fs::remove_all(dir);
    return packed;
}

// Every block shape and element type, every property type with a nested list, a context name
// with a blank and a child file entry.
void write_wavx(std::string const& path, wavxapi::et_format_type format, bool compress) {
    // Removes an earlier output first, so the file object starts without old contents under that
    // path.
    std::filesystem::remove(path);
    using wavxapi::data;
    using wavxapi::prop;
    wavxapi::wavxfile f(path, format, compress);
    // The pointer is to the inner context, not to "tran 1", so all blocks and properties below sit
    // two levels deep.
    auto* run =
        f.obtain_context("set", "tran 1", "a transient")->obtain_context("set", "inner", "");
    // These arrays are locals, and some feed several blocks, so every block built on them is asked
    // to copy.
    double doubles[] = {0.0, 1e-3, -2.5};
    float floats[] = {0.5f, -1.0f};
    std::int32_t ints[] = {1, -2, 3, 4};
    // A blank, an empty string and a line break: the cases that a text format has to delimit or
    // escape.
    std::string strings[] = {"a b", "", "line\nfeed"};
    run->set_data("sd", new wavxapi::data_single_double(0.5));
    run->set_data("sf", new wavxapi::data_single_float(2.0f));
    run->set_data("sl", new wavxapi::data_single_long(-1));
    run->set_data("si", new wavxapi::data_single_int(7));
    run->set_data("ss", new wavxapi::data_single_string("hello"));
    run->set_data("Bin Values", new wavxapi::data_vector_double(3, doubles, data::method_copy));
    run->set_data("vf", new wavxapi::data_vector_float(2, floats, data::method_copy));
    run->set_data("vl", new wavxapi::data_vector_long(4, ints, data::method_copy));
    run->set_data("vi", new wavxapi::data_vector_int(4, ints, data::method_copy));
    run->set_data("vs", new wavxapi::data_vector_string(3, strings, data::method_copy));
    // Tables take an array of row pointers. The int table splits the four ints into the rows {1,
    // -2} and {3, 4}; the other two have a single row of three columns.
    double* drows[] = {doubles};
    std::int32_t* irows[] = {ints, ints + 2};
    std::string* srows[] = {strings};
    run->set_data("td", new wavxapi::data_table_double(1, 3, drows, data::method_copy));
    run->set_data("ti", new wavxapi::data_table_int(2, 2, irows, data::method_copy));
    run->set_data("ts", new wavxapi::data_table_string(1, 3, srows, data::method_copy));
    // The block must already be stored under this name, since at() throws for a missing key.
    run->data_items.at("sd")->set_units("V");
    run->prop_set_val<std::string, prop::prop_string>("Scale", "LIN");
    run->prop_set_val<std::int32_t, prop::prop_int>("Bins", 10);
    run->prop_set_val<std::int32_t, prop::prop_long>("Long", -3);
    run->prop_set_val<float, prop::prop_float>("Float", 0.25f);
    run->prop_set_val<double, prop::prop_double>("MinStartPhase", -180.0);
    run->prop_set_val<std::uint32_t, prop::prop_uint>("Unsigned", 5u);
    run->obtain_proplist("Variables")
        ->obtain_proplist("x")
        ->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", 1u);
    f.add_wavxfile(
        new wavxapi::wavxfile("other", "", "other.wavx", wavxapi::wavxfile::access_read_only));
}

// One context of each kind with views to build: a complex sweep, transients summed through
// references, a harmonic sweep, a table with a cell reference, a pole-zero subtree, a measure.
void write_wavx_kinds(std::string const& path) {
    std::filesystem::remove(path);
    using wavxapi::data;
    wavxapi::wavxfile f(path, wavxapi::format_text, false);
    double x[] = {0, 1, 2, 3};
    double y[] = {1, -1, 0.5, 0};
    // Makes a new block on each call, so no two contexts are handed the same object. The length is
    // fixed at 4, so only arrays of at least four values may be passed.
    auto vector = [](double* values) {
        return new wavxapi::data_vector_double(4, values, data::method_copy);
    };
    // The kind string decides which class comes back, and the cast has to name that same class: a
    // mismatch gives a null pointer, which the next line would use. The same holds for the other
    // contexts below.
    auto* ac = dynamic_cast<wavxapi::context_ac*>(f.obtain_context("ac", "ac", ""));
    ac->set_sweep_values(vector(x));
    ac->set_reals(vector(y));
    ac->set_imaginaries(vector(x));
    ac->set_min_start_phase(0);
    auto* a = dynamic_cast<wavxapi::context_transient*>(f.obtain_context("transient", "a", ""));
    a->set_times(vector(x));
    a->set_values(vector(y));
    auto* sum = dynamic_cast<wavxapi::context_transient*>(f.obtain_context("transient", "sum", ""));
    sum->add_sum_reference(a);
    // The context also refers to itself, which puts a reference cycle in the file beside the
    // ordinary reference to "a".
    sum->add_sum_reference(sum);
    auto* pac = dynamic_cast<wavxapi::context_harmonic_sweep*>(
        f.obtain_context("harmonic sweep", "pac", ""));
    pac->prop_set_val<double, wavxapi::prop::prop_double>("Fundamental Frequency", 10);
    wavxapi::context_harmonic* h = pac->obtain_harmonic("h1");
    h->set_harmonic(-1);
    h->set_sweep_values(vector(x));
    h->set_reals(vector(y));
    h->set_imaginaries(vector(y));
    auto* table = dynamic_cast<wavxapi::context_table*>(f.obtain_context("table", "t", ""));
    // The size is set before the cells are filled. Cells (0,0), (1,1) and (0,1) get a display
    // value, a sort value and a reference; (1,0) is left unset.
    table->set_dimensions(2, 2);
    table->set_display_value(0, 0, "1k");
    table->set_sort_value(1, 1, "2");
    table->set_col_header(0, "Time");
    // The reference is stored by the position of "a" in the hierarchy, so that context must
    // already be in the file.
    table->add_reference(0, 1, "a", a->get_hierarchy_position());
    auto* pz = dynamic_cast<wavxapi::context_pole_zero*>(f.obtain_context("pole zero", "pz", ""));
    auto* root = new wavxapi::context_pole_zero_root("p1", "");
    root->set_real(new wavxapi::data_single_double(-1));
    root->set_root_type(wavxapi::context_pole_zero_root::sig_pole);
    pz->add_sig_pole(root);
    auto* m = dynamic_cast<wavxapi::context_measure*>(f.obtain_context("measure", "m", ""));
    m->set_modifies(vector(x));
}

// The statistical kinds with views to build: a Monte Carlo experiment (variables of three
// sources and a string variable, one objective with a failed run, a reference), a histogram,
// a scatter plot with its fitted line and a test context.
void write_wavx_statistics(std::string const& path) {
    std::filesystem::remove(path);
    using wavxapi::data;
    using wavxapi::prop;
    wavxapi::wavxfile f(path, wavxapi::format_binary, false);
    auto* h = dynamic_cast<wavxapi::context_histogram*>(f.obtain_context("histogram", "h", ""));
    // Unsorted by design of the bins only: 2 occurs twice, and 9 lies well apart from the rest.
    double values[] = {0, 1, 2, 2, 3, 9};
    auto* binned = new wavxapi::data_vector_double(6, values, data::method_copy);
    binned->name = "Values";
    h->add_data(binned);
    h->set_bin_method(wavxapi::context_histogram::sturges);

    auto* mc = dynamic_cast<wavxapi::context_acs_monte_carlo*>(
        f.obtain_context("acs monte carlo", "mc", ""));
    mc->set_random_seed(5);
    // Records a variable twice: by name with its row and source, and in a row list that leads back
    // to the name. For x1 that is Row 1 with source "Process", and "1" giving "x1". Double and
    // string variables have separate row lists, so "corner" and "x0" can both use row 0.
    auto variable = [mc](std::string const& name, std::uint32_t row, char const* source,
                         bool is_double) {
        wavxapi::proplist* item = mc->get_variables_proplist()->obtain_proplist(name);
        item->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", row);
        item->prop_set_val<std::string, prop::prop_string>("Source", source);
        (is_double ? mc->get_var_dbl_rows_proplist() : mc->get_var_str_rows_proplist())
            ->prop_set_val<std::string, prop::prop_string>(std::to_string(row), name);
    };
    variable("x0", 0, "Mismatch", true);
    variable("x1", 1, "Process", true);
    variable("x2", 2, "User", true);
    variable("corner", 0, "User", false);
    wavxapi::proplist* out = mc->get_objectives_proplist()->obtain_proplist("out");
    out->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", 0);
    out->prop_set_val<std::string, prop::prop_string>("Bounds", "both");
    out->prop_set_val<double, prop::prop_double>("LowerBound", 0.5);
    out->prop_set_val<double, prop::prop_double>("UpperBound", 2.0);
    // The way back from row to name, as for the variables; it must agree with the objective's Row
    // of 0.
    mc->get_objective_rows_proplist()->prop_set_val<std::string, prop::prop_string>("0", "out");
    // Stored row by row, one row per double variable and one column per run. Row 1 (x1) starts at
    // inputs + 4 and holds -1.5, 0.5, 2.5 and 4.5. The row order must match the Row numbers given
    // above.
    double inputs[] = {-1.5, -0.5, 0.5, 1.5, -1.5, 0.5, 2.5, 4.5, -1.5, 1.5, 4.5, 7.5};
    double* input_rows[] = {inputs, inputs + 4, inputs + 8};
    mc->set_inputs_double(new wavxapi::data_table_double(3, 4, input_rows, data::method_copy));
    std::string corners[] = {"ss", "ff", "ss", "ff"};
    std::string* corner_rows[] = {corners};
    mc->set_inputs_string(new wavxapi::data_table_string(1, 4, corner_rows, data::method_copy));
    double results[] = {1.0, 1.1, 1.2, 1.3};
    double* result_rows[] = {results};
    mc->set_results(new wavxapi::data_table_double(1, 4, result_rows, data::method_copy));
    // One column per run, as in the results table. The fourth run carries an error text although
    // its result cell still holds 1.3, a value inside the bounds of 0.5 and 2.0.
    std::string errors[] = {"", "", "", "diverged"};
    std::string* error_rows[] = {errors};
    mc->set_result_errors(new wavxapi::data_table_string(1, 4, error_rows, data::method_copy));
    // The experiment is its own reference target, so the file also holds a self-reference of this
    // kind.
    mc->add_reference("out", 1, mc);

    auto* s =
        dynamic_cast<wavxapi::context_scatter_plot*>(f.obtain_context("scatter plot", "s", ""));
    double x[] = {0, 1, 2};
    double y[] = {1, 3, 5};
    s->set_x_values(new wavxapi::data_vector_double(3, x, data::method_copy));
    s->set_y_values(new wavxapi::data_vector_double(3, y, data::method_copy));
    // Called for its effect on the context, so it has to follow both setters. The points (0,1),
    // (1,3) and (2,5) lie exactly on the line: y rises by 2 per step of x and is 1 at x = 0.
    s->get_line_of_best_fit(); // stores "f(x) = 2x + 1"

    auto* t = dynamic_cast<wavxapi::context_test*>(f.obtain_context("test", "t", ""));
    t->set_sngdbl(new wavxapi::data_single_double(1.5));
    t->set_prplst("x");
}

// Binary mode keeps the bytes as they are; text mode would change line ends on Windows and damage
// the packed repository. The string is written by its length, so zero bytes inside it are kept.
void write_text(std::string const& path, std::string const& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

} // namespace

// Returns 2 for a wrong argument count; a writer that fails exits with 1, leaving the files
// written before it in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    fs::path const root = argv[1];
    for (char const* d :
         {"punch", "probe_data", "fitting_results", "encrypted_file", "resdb", "wavx"}) {
        // The writers open files inside these directories, so they must exist first. Directories
        // that are already there are no error, so the program can be run again on the same corpus.
        fs::create_directories(root / d);
    }
    pchSetConfigurationFlag(PCHAPI_QUIET);
    // Only the text file gets the pole-zero record; the two binary files hold just the signals.
    write_punch((root / "punch/text.pun").string(), PCHAPI_TEXT, true);
    write_punch((root / "punch/binary.pun").string(), PCHAPI_BINARY, false);
    write_punch((root / "punch/binary_dbl.pun").string(), PCHAPI_BINARY_DBL, false);
    write_probe_data((root / "probe_data/transient.dat").string(), false);
    write_probe_data((root / "probe_data/ac.dat").string(), true);
    write_fitting_results((root / "fitting_results/one_port.prf").string(), 1);
    write_fitting_results((root / "fitting_results/two_port.prf").string(), 2);
    write_wavx((root / "wavx/text.wavx").string(), wavxapi::format_text, false);
    write_wavx((root / "wavx/binary.wavx").string(), wavxapi::format_binary, false);
    write_wavx((root / "wavx/compressed.wavx").string(), wavxapi::format_binary, true);
    write_wavx_kinds((root / "wavx/kinds.wavx").string());
    write_wavx_statistics((root / "wavx/statistics.wavx").string());
    // The pass phrase of the encrypted-file target; the least iteration count keeps it quick.
    write_text((root / "encrypted_file/netlist.enl").string(),
               osprey::encryption::encrypt_text("title\nr1 a 0 1k\n.end\n",
                                                "fuzz target pass phrase", {{"parser", "voltaic3"}},
                                                osprey::encryption::csMinIterations));
    // The scratch tree sits beside the resdb directory, not inside it, and is gone by the time the
    // packed file is written.
    write_text((root / "resdb/two_tasks.bin").string(), packed_repository(root / "resdb.tmp"));
    return 0;
}
