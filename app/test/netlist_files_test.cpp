// Files a netlist names, run as users run them: a relative name is found from the netlist's own
// directory, wherever the run starts; a force file to read, which this simulator cannot use,
// refuses the run instead of being ignored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

namespace fs = std::filesystem;

class netlist_files : public program {};

// A divider driven by a PWL file beside the netlist: V(out) is half the file's value.
char const* const csPwlDivider = "divider from a PWL file\n"
                                 "V1 in 0 pwl file=\"wave.dat\"\n"
                                 "R1 in out 1k\n"
                                 "R2 out 0 1k\n"
                                 ".TRAN 10n 2u\n"
                                 ".PUNCH TRAN V(out)\n"
                                 ".END\n";

} // namespace

// The netlist in sub/ names wave.dat; the working directory holds another wave.dat. Would
// catch: the file looked for in the working directory (the run from elsewhere reading the
// other file, or none), and a run whose result depends on where it was started.
TEST_F(netlist_files, a_relative_file_is_found_from_the_netlists_directory) {
    fs::create_directories(dir / "sub" / "tmp");
    std::ofstream(dir / "sub" / "net.vlt") << csPwlDivider;
    std::ofstream(dir / "sub" / "wave.dat") << "0 0\n1u 1\n2u 0\n";
    std::ofstream(dir / "wave.dat") << "0 0\n1u 3\n2u 0\n"; // the wrong one
    auto const here = osprey::testing::run_in(dir / "sub", OSPREY_BUILD_ROOT "/bin/osprey",
                                              "--plugin voltaic net.vlt -o ascii://../here");
    ASSERT_EQ(here.code, 0) << here.all();
    auto const elsewhere = run("sub/net.vlt -o ascii://elsewhere");
    ASSERT_EQ(elsewhere.code, 0) << elsewhere.all();
    for (char const* name : {"here.transient", "elsewhere.transient"}) {
        SCOPED_TRACE(name);
        auto const pts = result_files::read_ascii(dir / name);
        ASSERT_FALSE(pts.empty());
        EXPECT_NEAR(result_files::value_at(pts, 1e-6, "out", 1e-15, 1e-9), 0.5, 1e-9);
        EXPECT_NEAR(result_files::value_at(pts, 2e-6, "out", 1e-15, 1e-9), 0.0, 1e-9);
    }
}

// Would catch: rdforce accepted and never read, the run passing with a waveform the file
// should have changed.
TEST_F(netlist_files, a_force_file_to_read_is_refused) {
    std::ofstream(dir / "hold.force") << "+ out 0.25\n";
    std::ofstream(dir / "f.vlt") << "force file\nV1 in 0 dc 1\nR1 in out 1k\nR2 out 0 1k\n"
                                    ".TRAN 10n 1u rdforce=\"hold.force\"\n.PUNCH TRAN V(out)\n"
                                    ".END\n";
    auto const r = run("f.vlt -o none");
    EXPECT_EQ(r.code, 24) << r.all();
    EXPECT_NE(r.out.find("(TRAN-24)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hold.force\" (rdforce) cannot be used"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Simulation: PASS"), std::string::npos) << r.out;
}
