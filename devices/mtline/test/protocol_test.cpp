// The line's calls into the line engine, counted by a fake engine behind the C interface: the
// executable's definitions of the interface's functions take the place of the engine library's
// for the device library too. Each fake element hands out fixed stamps; the test follows the
// evaluation sequence a transient analysis makes (operating point, time 0, steps, a rejected
// step and its retry, iteration counts starting at 0 or 1, a second transient) and checks that
// every accepted point is committed exactly once, the DC element is made once and the
// transient elements are made and deleted per analysis; a fit refused at the transient start
// is reported; two lines through the container's compaction and removal release their data.
#include "voltaic/devpack_mtline/mtline.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/sources/breakpoints.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

struct TrlxData {
    int conductors = 0;
    bool tran = false;
    bool ac = false;
    bool dc = false;
};

namespace {

struct step_call {
    double time;
    double step;
    int repeat;
    double near0;
};

// What the fake engine saw, and what it answers.
struct fake_engine {
    int created = 0;
    int deleted = 0;
    int dc_created = 0;
    int ac_created = 0;
    int ac_deleted = 0;
    int tran_created = 0;
    int tran_deleted = 0;
    int dc_stamps = 0;
    std::vector<step_call> steps;
    bool refuse_fit = false;
    double min_delay = 5e-9;
    char message[64] = "fit refused by the fake engine";
    // n = 1: a 4 x 4 DC stamp, 2 x 2 Norton stamps per end and their sources.
    double dc_values[4][4] = {{2, 0, -1, 0}, {0, 2, 0, -1}, {-1, 0, 2, 0}, {0, -1, 0, 2}};
    double* dc_rows[4] = {};
    double g_values[2][2] = {{0.02, -0.02}, {-0.02, 0.02}};
    double* g_rows[2] = {};
    double source[2] = {0.01, -0.01};
};

fake_engine glFake;

} // namespace

extern "C" {

void createTrlxData(char** message, TrlxData** data, int conductors, double /*length*/,
                    const char* /*path*/, double /*riseTime*/) {
    *message = nullptr;
    *data = new TrlxData;
    (*data)->conductors = conductors;
    ++glFake.created;
}
void deleteTrlxData(TrlxData* data) {
    ++glFake.deleted;
    delete data;
}
void getTrlxMessage(char** message, TrlxData* /*data*/) {
    *message = glFake.refuse_fit ? glFake.message : nullptr;
}
void createDcTlElement(TrlxData* data) {
    data->dc = true;
    ++glFake.dc_created;
}
void getDcTrlxStamp(double*** stamp, TrlxData* /*data*/) {
    ++glFake.dc_stamps;
    for (int k = 0; k < 4; ++k) {
        glFake.dc_rows[k] = glFake.dc_values[k];
    }
    *stamp = glFake.dc_rows;
}
void getDcTrlxCurrent(TrlxData* /*data*/, const double* /*voltages*/, double** currents) {
    static double zero[4] = {};
    *currents = zero;
}
void deleteDcTlElement(TrlxData* data) {
    data->dc = false;
}
void createAcTlElement(TrlxData* data) {
    data->ac = true;
    ++glFake.ac_created;
}
void getAcTrlxStamp(TrlxComplex*** stamp, TrlxData* /*data*/, double /*frequency*/) {
    *stamp = nullptr;
}
void getAcTrlxCurrent(TrlxData* /*data*/, const TrlxComplex* /*voltages*/, TrlxComplex** currents) {
    *currents = nullptr;
}
void deleteAcTlElement(TrlxData* data) {
    data->ac = false;
    ++glFake.ac_deleted;
}
void createTranTlElement(TrlxData* data, const double* /*nearVoltages*/,
                         const double* /*farVoltages*/) {
    ++glFake.tran_created;
    data->tran = !glFake.refuse_fit;
}
void trlxTranStep(TrlxData* /*data*/, double time, double step, const double* nearVoltages,
                  const double* /*farVoltages*/, int repeat) {
    glFake.steps.push_back({time, step, repeat, nearVoltages[0]});
}
void getTranTrlxCurrent(TrlxData* /*data*/, double** nearCurrents, double** farCurrents,
                        const double* /*nearVoltages*/, const double* /*farVoltages*/) {
    *nearCurrents = glFake.source;
    *farCurrents = glFake.source;
}
void getTranTrlxStamp(double*** nearStamp, double*** farStamp, double** nearSource,
                      double** farSource, TrlxData* data) {
    bool const ready = data->tran;
    glFake.g_rows[0] = glFake.g_values[0];
    glFake.g_rows[1] = glFake.g_values[1];
    *nearStamp = ready ? glFake.g_rows : nullptr;
    *farStamp = ready ? glFake.g_rows : nullptr;
    *nearSource = ready ? glFake.source : nullptr;
    *farSource = ready ? glFake.source : nullptr;
}
void deleteTranTlElement(TrlxData* data) {
    data->tran = false;
    ++glFake.tran_deleted;
}
void getMinDelay(double* delay, TrlxData* /*data*/) {
    *delay = glFake.min_delay;
}

} // extern "C"

namespace {

using voltaic::devices::device_input;
using voltaic::plugin::device::mtline;

void ensure_registered() {
    static bool const once = [] {
        mtline::init_device();
        return true;
    }();
    static_cast<void>(once);
}

// A line of one conductor on nodes 1 (near) and 2 (far), references at ground, stamped.
struct stamped_line {
    voltaic::solver::stamps store;
    mtline line;
    std::vector<double> x = {0.0, 0.6, 0.4};
    stamped_line() {
        line.set_value(mtline::evN, 1, true);
        line.set_value(mtline::evLength, 1.0, true);
        line.set_value(mtline::evM, 1.0, false);
        line.allocate_nodes();
        line.unittest_set_nodes(0, 1);
        line.unittest_set_nodes(mtline::csNearReference + 1, 2);
        EXPECT_TRUE(line.preprocess(300.15, nullptr).all_true);
        EXPECT_TRUE(line.get_stamp(store, nullptr).all_true);
    }
};

device_input tran(std::int32_t phase, double time, std::uint32_t iteration) {
    device_input in;
    in.analysis_kind = device_input::evTran;
    in.phase = phase;
    in.time = time;
    in.iteration = iteration;
    return in;
}

void accept(mtline& line, std::vector<double>& x, double time) {
    voltaic::analysis::breakpoints none;
    line.accept_timepoint(x.data(), tran(device_input::evRunning, time, 0), none);
}

TEST(mtline_protocol, one_commit_per_accepted_point) {
    ensure_registered();
    voltaic_test::option_guard options;
    glFake = fake_engine();
    {
        stamped_line s;
        mtline& w = s.line;
        EXPECT_EQ(glFake.created, 1);
        EXPECT_EQ(glFake.dc_created, 1);
        // No bound before the time stepping.
        EXPECT_FALSE(w.get_boundstep(tran(device_input::evInitOp, 0.0, 0)).bounded);

        for (int run = 1; run <= 2; ++run) {
            glFake.steps.clear();
            s.x[1] = 0.6;
            // The operating point of the transient: DC stamps.
            device_input op = tran(device_input::evInitOp, 0.0, 0);
            w.init_analysis(op);
            int const dc_before = glFake.dc_stamps;
            w.evaluate_all(s.x.data(), op);
            EXPECT_EQ(glFake.dc_stamps, dc_before + 1);
            // The stepping starts: the element from the operating point.
            device_input start = tran(device_input::evRunning, 0.0, 0);
            w.init_analysis(start);
            EXPECT_EQ(glFake.tran_created, run);
            EXPECT_TRUE(w.tran_element_ready());
            auto const bound = w.get_boundstep(start);
            EXPECT_TRUE(bound.bounded);
            EXPECT_EQ(bound.step, 5e-9);
            // Time 0: the DC stamp, no step.
            w.evaluate_all(s.x.data(), start);
            EXPECT_EQ(glFake.dc_stamps, dc_before + 2);
            EXPECT_TRUE(glFake.steps.empty());
            accept(w, s.x, 0.0);

            // t1: iterations 0 and 1 and 2 at one time, one commit.
            for (std::uint32_t it : {0U, 1U, 2U}) {
                w.evaluate_all(s.x.data(), tran(device_input::evRunning, 1e-10, it));
            }
            // The retry's Norton entries: G1 at the near end, G2 at the far end, the ends
            // uncoupled, and the pair current G V - J.
            EXPECT_EQ(w.stamp_values()[0], 0.02);
            EXPECT_EQ(w.stamp_values()[2], 0.0);
            EXPECT_DOUBLE_EQ(w.rhs_values()[0], 0.02 * 0.6 - 0.01);
            s.x[1] = 0.7;
            accept(w, s.x, 1e-10);
            // t2 = 3e-10 tried with iteration numbering from 1, rejected; the retry at 2e-10
            // is a repeat (nothing accepted since the commit at 3e-10), whatever its
            // iteration count; then accepted.
            w.evaluate_all(s.x.data(), tran(device_input::evRunning, 3e-10, 1));
            w.evaluate_all(s.x.data(), tran(device_input::evRunning, 3e-10, 2));
            w.evaluate_all(s.x.data(), tran(device_input::evRunning, 2e-10, 0));
            w.evaluate_all(s.x.data(), tran(device_input::evRunning, 2e-10, 1));
            accept(w, s.x, 2e-10);
            // A point past the rejected one after an acceptance commits again.
            w.evaluate_all(s.x.data(), tran(device_input::evRunning, 3.5e-10, 0));
            w.evaluate_all(s.x.data(), tran(device_input::evRunning, 3.5e-10, 1));
            accept(w, s.x, 3.5e-10);

            ASSERT_EQ(glFake.steps.size(), 4U);
            struct want {
                double time;
                double step;
                int repeat;
                double near0;
            };
            std::vector<want> const expected = {{1e-10, 1e-10, 0, 0.6},
                                                {3e-10, 2e-10, 0, 0.7},
                                                {2e-10, 1e-10, 1, 0.7},
                                                {3.5e-10, 1.5e-10, 0, 0.7}};
            int commits = 0;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(glFake.steps[k].time, expected[k].time) << k;
                EXPECT_DOUBLE_EQ(glFake.steps[k].step, expected[k].step) << k;
                EXPECT_EQ(glFake.steps[k].repeat, expected[k].repeat) << k;
                EXPECT_EQ(glFake.steps[k].near0, expected[k].near0) << k;
                commits += glFake.steps[k].repeat == 0 ? 1 : 0;
            }
            // The accepted points 0, 1e-10 and 2e-10, each committed once (the last one,
            // 3.5e-10, by a next step; the run ends before one).
            EXPECT_EQ(commits, 3);
            w.end_analysis(tran(device_input::evRunning, 3.5e-10, 0));
            EXPECT_EQ(glFake.tran_deleted, run);
            EXPECT_FALSE(w.tran_element_ready());
            EXPECT_FALSE(w.get_boundstep(start).bounded);
        }
        EXPECT_EQ(glFake.dc_created, 1);

        // AC: an element per analysis.
        device_input ac;
        ac.analysis_kind = device_input::evAc;
        w.init_analysis(ac);
        w.end_analysis(ac);
        w.init_analysis(ac);
        w.end_analysis(ac);
        EXPECT_EQ(glFake.ac_created, 2);
        EXPECT_EQ(glFake.ac_deleted, 2);
    }
    EXPECT_EQ(glFake.deleted, 1);
}

TEST(mtline_protocol, zero_delay_gives_no_bound_and_a_refused_fit_ends_the_start) {
    ensure_registered();
    voltaic_test::option_guard options;
    glFake = fake_engine();
    glFake.min_delay = 0.0;
    stamped_line s;
    device_input start = tran(device_input::evRunning, 0.0, 0);
    s.line.init_analysis(start);
    EXPECT_TRUE(s.line.tran_element_ready());
    EXPECT_FALSE(s.line.get_boundstep(start).bounded);
    s.line.end_analysis(start);

    glFake.refuse_fit = true;
    voltaic_test::message_capture messages;
    s.line.init_analysis(start);
    EXPECT_FALSE(s.line.tran_element_ready());
    EXPECT_TRUE(s.line.check_src_tran_init(start).error);
    ASSERT_EQ(messages.ids(), (std::vector<std::string>{"MTLINE-1"}));
    // The stepping falls back to nothing it does not have: no step, the DC stamps.
    int const dc_before = glFake.dc_stamps;
    s.line.evaluate_all(s.x.data(), tran(device_input::evRunning, 1e-10, 0));
    EXPECT_TRUE(glFake.steps.empty());
    EXPECT_EQ(glFake.dc_stamps, dc_before + 1);
    s.line.end_analysis(start);
    EXPECT_FALSE(s.line.check_src_tran_init(start).error);
}

// Copies share the line data; the last one releases it once.
TEST(mtline_protocol, copies_share_and_release_the_line_data_once) {
    ensure_registered();
    glFake = fake_engine();
    {
        mtline first;
        first.set_value(mtline::evN, 1, true);
        first.allocate_nodes();
        ASSERT_TRUE(first.preprocess(300.15, nullptr).all_true);
        mtline second;
        second = first;
        mtline third(second);
        EXPECT_EQ(second.line_data(), first.line_data());
        EXPECT_EQ(third.stamp_values(), first.stamp_values());
        EXPECT_EQ(&third.get_device_info_manifest(), &first.get_device_info_manifest());
    }
    EXPECT_EQ(glFake.created, 1);
    EXPECT_EQ(glFake.deleted, 1);
}

} // namespace
