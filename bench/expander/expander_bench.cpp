// The circuit expander at netlist scale, from a database built beforehand (not timed):
//   nested/N    N cells, each two instances of a subcircuit of ten resistors (20 N devices)
//   flat/N      N resistors at the top level
//   chain/D     a chain of D nested subcircuits, each holding the next and one resistor
// Each run expands into a listener that counts device events. Counters: devices and events
// per second, and the process's peak resident size (it includes the database).
//   ngspice_*   ngspice -b (Debian's, as a separate program) loading the same circuits without
//               analyses; skipped when ngspice cannot be started.
// Aim: the expansion alone no slower than ngspice's whole load.
#include <granite/circuit/expander/expander.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>

#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using granite::circuit::expander;
using granite::circuit::hierarchical;
namespace hierarchy = granite::circuit::hierarchy;

// The id that ties the set-up together: the registered language, the subcircuits and the instances
// all carry it, so they must change together.
constexpr auto csLanguage = static_cast<granite::language::et_id>(7);

// Each of the three database builders calls this, but the initializer of a function-local static
// runs once per process, so the language is registered a single time. The databases refer to the
// device by its short key "res".
void register_language() {
    static bool const fsDone = [] {
        granite::language::base l(csLanguage);
        granite::language::device res("resistor");
        res.pins = {"p", "n"};
        l.devices["res"] = res;
        l.devices["resistor"] = res;
        granite::language::framework::instance().register_language("expander_bench", l);
        return true;
    }();
    (void)fsDone;
}

// Adds a two-pin instance to a body. The master is given by name only and may be a device ("res")
// or a subcircuit ("ten"), hence the unspecified type. The reference returned lets the caller
// chain the parameters onto the new instance.
hierarchy::instance& add(hierarchy::block& body, std::string const& name, std::string const& master,
                         std::string const& a, std::string const& b) {
    auto& inst = body.create_instance(name, hierarchy::instance::evTypeUnspecified);
    inst.master = master;
    inst.language = csLanguage;
    inst.pins.emplace_back(a, "");
    inst.pins.emplace_back(b, "");
    return inst;
}

// Every subcircuit here has the two pins a and b, in that order, so add() can connect any of them
// just as it connects a resistor.
hierarchy::subcircuit& define(hierarchical& db, std::string const& name) {
    auto& s = db.create_subcircuit(name, false);
    s.language = csLanguage;
    s.pins.emplace_back("a", "");
    s.pins.emplace_back("b", "");
    return s;
}

// Builds 20 resistors per cell: 5000 cells give 100000 devices and 50000 cells give 1000000, the
// size of the flat case.
std::unique_ptr<hierarchical> nested(std::int64_t cells) {
    register_language();
    auto db = std::make_unique<hierarchical>();
    auto& ten = define(*db, "ten");
    for (int i = 0; i < 10; ++i) {
        // The ten resistors are in series: r0 joins a to m1, r1 joins m1 to m2, and so on until r9
        // joins m9 to b.
        add(ten.body, "r" + std::to_string(i), "res", i == 0 ? "a" : "m" + std::to_string(i),
            i == 9 ? "b" : "m" + std::to_string(i + 1))
            .parameters.set_param("r", granite::expression("rv*2"), false);
    }
    // With rv at 500, the expression rv*2 gives each resistor 1000, the value that flat and chain
    // store as a plain number.
    ten.body.parameters.set_param("rv", 500.0, false);
    auto& cell = define(*db, "cell");
    add(cell.body, "x1", "ten", "a", "mid");
    add(cell.body, "x2", "ten", "mid", "b");
    // The cells form one long series string at the top level: x0 from n0 to n1, x1 from n1 to n2.
    auto& root = db->get_writeable_root_subcircuit();
    for (std::int64_t i = 0; i < cells; ++i) {
        add(root.body, "x" + std::to_string(i), "cell", "n" + std::to_string(i),
            "n" + std::to_string(i + 1));
    }
    return db;
}

// The same kind of series string without hierarchy: N resistors over the nets n0 to nN.
std::unique_ptr<hierarchical> flat(std::int64_t devices) {
    register_language();
    auto db = std::make_unique<hierarchical>();
    auto& root = db->get_writeable_root_subcircuit();
    for (std::int64_t i = 0; i < devices; ++i) {
        add(root.body, "r" + std::to_string(i), "res", "n" + std::to_string(i),
            "n" + std::to_string(i + 1))
            .parameters.set_param("r", 1000.0, false);
    }
    return db;
}

// Subcircuit c0 holds c1, c1 holds c2, and so on; with depth 20, c19 is the last and holds only
// its resistor, giving 20 devices. The depth must be at least 1, because the root instantiates c0
// in any case.
std::unique_ptr<hierarchical> chain(std::int64_t depth) {
    register_language();
    auto db = std::make_unique<hierarchical>();
    for (std::int64_t d = 0; d < depth; ++d) {
        auto& s = define(*db, "c" + std::to_string(d));
        add(s.body, "r", "res", "a", "b").parameters.set_param("r", 1000.0, false);
        if (d + 1 < depth) {
            // Names a master that is defined only in the next pass of the loop, so the name can be
            // resolved no earlier than the expansion.
            add(s.body, "x", "c" + std::to_string(d + 1), "b", "0");
        }
    }
    add(db->get_writeable_root_subcircuit().body, "x", "c0", "in", "0");
    return db;
}

// Linux reports ru_maxrss in kilobytes, hence the division. It is the high-water mark of the whole
// process and never falls, so a small case run after a large one still shows the large one's peak;
// run a case by itself to get its own figure.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Each iteration makes a new expander on the same const database, so constructing it and
// registering the listeners is timed too. The two counts are not reset between iterations.
void expand(benchmark::State& state, hierarchical const& db) {
    std::uint64_t devices = 0;
    std::uint64_t events = 0;
    for (auto _ : state) {
        expander ex(db);
        // Relies on the callback types being numbered without gaps from 0 to evHierPin; a type
        // added after evHierPin would not be counted.
        for (int kind = 0; kind <= expander::evHierPin; ++kind) {
            ex.register_callback(static_cast<expander::et_callback_type>(kind),
                                 expander::listener_2([&](boost::any&, boost::any&) { ++events; }));
        }
        ex.register_callback(expander::evDevice,
                             expander::listener_2([&](boost::any&, boost::any&) { ++devices; }));
        // A true result means failure here, the opposite of process::start further down.
        if (ex.expand_hierarchy()) {
            state.SkipWithError("the expansion failed");
            break;
        }
    }
    // The count is the total over all iterations and kIsRate divides it by the total time, so the
    // rate does not depend on how many iterations ran. That time is CPU time, as no benchmark here
    // asks for real time.
    state.counters["devices_per_s"] =
        benchmark::Counter(static_cast<double>(devices), benchmark::Counter::kIsRate);
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

// The database is built before the loop and so stays out of the time, though not out of the peak
// memory.
void nested_expansion(benchmark::State& state) {
    auto const db = nested(state.range(0));
    expand(state, *db);
}

void flat_expansion(benchmark::State& state) {
    auto const db = flat(state.range(0));
    expand(state, *db);
}

void chain_expansion(benchmark::State& state) {
    auto const db = chain(state.range(0));
    expand(state, *db);
}

// The same circuits as SPICE netlists for ngspice.
void write_nested(std::ostream& out, std::int64_t cells) {
    // SPICE takes the first line of a netlist as its title, so a line must stand before the first
    // .subckt. The names, the series strings and the default rv=500 mirror nested().
    out << "* nested\n.subckt ten a b rv=500\n";
    for (int i = 0; i < 10; ++i) {
        out << "r" << i << " " << (i == 0 ? "a" : "m" + std::to_string(i)) << " "
            << (i == 9 ? "b" : "m" + std::to_string(i + 1)) << " {rv*2}\n";
    }
    out << ".ends\n.subckt cell a b\nx1 a mid ten\nx2 mid b ten\n.ends\nv1 n0 0 1\n";
    for (std::int64_t i = 0; i < cells; ++i) {
        out << "x" << i << " n" << i << " n" << (i + 1) << " cell\n";
    }
    // The source v1 and this closing resistor to ground are not in the database, so for 5000 cells
    // ngspice loads 100002 elements against 100000. The difference is negligible at these sizes.
    out << "rlast n" << cells << " 0 1k\n.end\n";
}

// Mirrors flat(), again with a source at n0 and a resistor from the last net to ground added.
void write_flat(std::ostream& out, std::int64_t devices) {
    out << "* flat\nv1 n0 0 1\n";
    for (std::int64_t i = 0; i < devices; ++i) {
        out << "r" << i << " n" << i << " n" << (i + 1) << " 1k\n";
    }
    out << "rlast n" << devices << " 0 1k\n.end\n";
}

// Mirrors chain(): each .subckt refers to the next one before its definition, and the last holds
// only its resistor.
void write_chain(std::ostream& out, std::int64_t depth) {
    out << "* chain\n";
    for (std::int64_t d = 0; d < depth; ++d) {
        out << ".subckt c" << d << " a b\nr a b 1k\n";
        if (d + 1 < depth) {
            out << "x b 0 c" << (d + 1) << "\n";
        }
        out << ".ends\n";
    }
    out << "v1 in 0 1\nx in 0 c0\n.end\n";
}

// Taking the writer as a template argument gives each netlist a benchmark function of its own. The
// netlist is written once, untimed; each iteration then times a whole ngspice process, from start
// to exit. That work is done in a child process, so the wall time is the figure to read, not this
// process's CPU time.
template <void (*Write)(std::ostream&, std::int64_t)> void ngspice_load(benchmark::State& state) {
    // The process id in the name keeps two benchmark runs at the same time out of each other's
    // directory.
    auto const dir = std::filesystem::temp_directory_path() /
                     ("granite_expander_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto const file = dir / "circuit.cir";
    {
        // The inner block closes the stream, which flushes the netlist to disk before ngspice
        // opens it.
        std::ofstream out(file);
        Write(out, state.range(0));
    }
    for (auto _ : state) {
        osprey::platform::process p;
        if (!p.start({"ngspice", "-b", file.string()})) {
            state.SkipWithError(("ngspice not started: " + p.get_error()).c_str());
            break;
        }
        // The output is read to its end before waiting, since a child blocked on a full pipe would
        // never exit.
        std::string const output = p.read_all();
        int const code = p.wait();
        // Without an analysis ngspice ends with 1 after loading the circuit ("Circuit: ...").
        if (code != 0 && output.find("Circuit:") == std::string::npos) {
            state.SkipWithError(("ngspice ended with " + std::to_string(code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
    // The error paths above break out of the loop rather than return, so the directory is removed
    // after a skipped run as well.
    std::filesystem::remove_all(dir);
}

} // namespace

// The iteration count is fixed because a single expansion is already long; the chain below is
// short enough to let the library choose.
BENCHMARK(nested_expansion)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(flat_expansion)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(chain_expansion)->Arg(20)->Unit(benchmark::kMicrosecond);
// The sizes must match those of nested_expansion for the two to be comparable; the same holds for
// the flat and chain pairs. Name() replaces the template spelling in the report.
BENCHMARK(ngspice_load<write_nested>)
    ->Name("ngspice_nested")
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(ngspice_load<write_flat>)
    ->Name("ngspice_flat")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(ngspice_load<write_chain>)
    ->Name("ngspice_chain")
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
