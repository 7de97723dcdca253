// The FTSX result receiver, fed with the result events an analysis fires.
#include "voltaic/simulation/ftsx/output.h"

#include "voltaic/measures/measure.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"

#include "osprey/output/proxy.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;
using voltaic::output::result_id;

// Feeds the result receiver with hand-fired events and checks what it stores: signal names, real
// and complex values, sweep values, sweep keys and error texts. The receiver listens from its
// construction, so each test that uses one creates it before firing. An analysis begin empties the
// stored results, the header ties result ids to signal names, and later result events are filed
// under those names. Error messages arrive on separate channels and pile up until they are read.
osprey::id const csRun("ftsx_run");
output_id const csStream(1, "dc", "", 1);

// The serial is fixed at 1, so sub alone tells the columns of a header apart. Results fired later
// must use result_id(1, sub) to land in the matching column.
voltaic::output::result_header column(std::uint64_t sub, voltaic::output::et_signal_type kind,
                                      std::string name, std::string instance = "") {
    voltaic::output::result_header h;
    h.serial = 1;
    h.sub = sub;
    h.kind = kind;
    h.name = std::move(name);
    h.instance = std::move(instance);
    return h;
}

// All values share the name "x", which does no harm here because the expected keys contain values
// only. The point is a local object, so the pointer is good only while fire() runs.
void send_point(std::vector<double> const& values) {
    voltaic::output::sweep_point p;
    for (double v : values)
        p.values.push_back({"x", "", "", v});
    ev::nsSweepPointBegin.fire(csRun, csStream,
                               static_cast<voltaic::output::sweep_point const*>(&p));
}

TEST(ftsx_output, header_kinds_name_the_signals) {
    voltaic::ftsx::output receiver;
    voltaic::output::header h;
    h.results = {column(1, voltaic::output::evNodeVoltage, "out"),
                 column(2, voltaic::output::evNodeCharge, "c1"),
                 column(3, voltaic::output::evDeviceParameter, "gm", "m1"),
                 column(4, voltaic::output::evDevicePinCurrent, "d", "m1"),
                 column(5, voltaic::output::evDevicePower, "r1"),
                 column(6, voltaic::output::evDeviceModelParameter, "vto", "m1"),
                 column(7, voltaic::output::evDeviceNoiseVoltage, "th", "r1"),
                 column(8, voltaic::output::evDeviceNoiseCurrent, "sh", "d1"),
                 column(9, voltaic::output::evMeasureWaveform, "wave"),
                 column(10, voltaic::output::evAnalysisResult, "onoise"),
                 column(11, static_cast<voltaic::output::et_signal_type>(17), "a"),
                 column(12, static_cast<voltaic::output::et_signal_type>(18), "b")};
    voltaic_test::stdout_capture out;
    ev::nsAnalysisBegin.fire(csRun, csStream);
    ev::nsHeaders.fire(csRun, csStream, &h);
    // The kind decides the form of the name. Where an instance is given it comes first, as in
    // "m1,gm" or "i(m1,d)"; measure and analysis results keep their bare name; kinds 17 and 18
    // become xi(...) and xp(...).
    for (char const* name : {"v(out)", "q(c1)", "m1,gm", "i(m1,d)", "p(r1)", "v(r1,th)", "i(d1,sh)",
                             "wave", "onoise", "xi(a)", "xp(b)"})
        EXPECT_TRUE(receiver.has_signal(name)) << name;
    // The model parameter (kind 5) is no signal and is not announced.
    EXPECT_EQ(out.text().find("vto"), std::string::npos);
    EXPECT_NE(out.text().find("FTSX: available output signal: v(out)\n"), std::string::npos);
}

TEST(ftsx_output, values_are_kept_per_point_and_an_analysis_begin_starts_over) {
    voltaic::ftsx::output receiver;
    voltaic::output::header h;
    h.results = {column(1, voltaic::output::evNodeVoltage, "out"),
                 column(2, voltaic::output::evAnalysisResult, "onoise"),
                 column(3, voltaic::output::evDevicePinCurrent, "p", "r1")};
    voltaic_test::stdout_capture quiet;
    ev::nsAnalysisBegin.fire(csRun, csStream);
    ev::nsHeaders.fire(csRun, csStream, &h);
    for (double x : {0.1, 0.2}) {
        // Sends two sweep values per point. Both go into the key, but only the first is kept as
        // the sweep value, so the 5 is absent from get_sweep_values().
        send_point({x, 5.0});
        voltaic::output::node_results n;
        n.voltages.emplace_back(result_id(1, 1), 10 * x);
        ev::nsNodeResults.fire(csRun, csStream, &n);
        voltaic::output::analysis_results a;
        // Only selected entries are values of the signal.
        a.real_values.emplace_back(result_id(1, 2), x, x < 0.15);
        ev::nsAnalysisResults.fire(csRun, csStream,
                                   static_cast<voltaic::output::analysis_results const*>(&a));
        voltaic::output::device_results d;
        // Stores the current only in the complex map, which leaves this signal without real
        // values.
        d.values.complex_currents[result_id(1, 3)] = {x, -x};
        ev::nsDeviceResults.fire(csRun, csStream, &d);
    }
    EXPECT_EQ(receiver.get_data("v(out)"), (std::vector<double>{1.0, 2.0}));
    // One value for two points: 0.1 is below 0.15 and is selected, while 0.2 is not and is dropped
    // without a placeholder. The length of a signal can therefore be smaller than the number of
    // points.
    EXPECT_EQ(receiver.get_data("onoise"), (std::vector<double>{0.1}));
    EXPECT_EQ(receiver.get_sweep_values(), (std::vector<double>{0.1, 0.2}));
    // Maps each key to the zero-based position of its point, which lets a reader fetch values in
    // an order other than the one they arrived in.
    EXPECT_EQ(receiver.get_sweep_order(),
              (std::map<std::string, std::uint64_t>{{"0.10000000000000001/5/", 0},
                                                    {"0.20000000000000001/5/", 1}}));
    // A quantity with complex values only: no real data.
    EXPECT_EQ(receiver.get_data_complex("i(r1,p)").size(), 2U);
    EXPECT_THROW(static_cast<void>(receiver.get_data("i(r1,p)")), voltaic::ftsx::invalid_signal);
    // The reverse case: v(out) has real values only. Real and complex data are kept apart, and
    // asking for the wrong kind throws instead of converting.
    EXPECT_THROW(static_cast<void>(receiver.get_data_complex("v(out)")),
                 voltaic::ftsx::invalid_signal);
    // Uses a try block because the test has to read the signal name out of the exception.
    try {
        static_cast<void>(receiver.get_data("v(none)"));
        ADD_FAILURE() << "no exception";
    } catch (voltaic::ftsx::invalid_signal const& e) {
        EXPECT_EQ(e.get_signal(), "v(none)");
    }

    // The second analysis of a run replaces the first.
    voltaic::output::header second;
    second.results = {column(1, voltaic::output::evNodeVoltage, "in")};
    // The begin event alone drops the old signals, points and keys; the header that follows only
    // adds the new names.
    ev::nsAnalysisBegin.fire(csRun, csStream);
    ev::nsHeaders.fire(csRun, csStream, &second);
    EXPECT_FALSE(receiver.has_signal("v(out)"));
    EXPECT_TRUE(receiver.has_signal("v(in)"));
    EXPECT_TRUE(receiver.get_sweep_values().empty());
    EXPECT_TRUE(receiver.get_sweep_order().empty());
    // The header has made v(in) known, but no point has delivered a value yet. A known signal
    // without data throws just like an unknown one, so has_signal() does not guarantee that
    // get_data() succeeds.
    EXPECT_THROW(static_cast<void>(receiver.get_data("v(in)")), voltaic::ftsx::invalid_signal);
}

TEST(ftsx_output, keys_keep_seventeen_digits_and_name_the_special_values) {
    using voltaic::ftsx::output;
    // Seventeen significant digits are enough to tell any two doubles apart, and 0.1 shows its
    // rounding at that length. Trailing zeros are dropped, so 1.0 is written as "1". Code that
    // looks up a key must format its values in the same way.
    EXPECT_EQ(output::sweep_key({0.1}), "0.10000000000000001/");
    EXPECT_EQ(output::sweep_key({1.0, 0.5}), "1/0.5/");
    EXPECT_EQ(output::sweep_key({0.001}), "0.001/");
    EXPECT_EQ(output::sweep_key({}), "");
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Infinities and NaNs are spelled out, and the sign of a NaN is kept as well.
    EXPECT_EQ(output::sweep_key({inf, -inf, nan, -nan}), "inf/-inf/nan/-nan/");
    // Neighbouring doubles stay apart.
    EXPECT_NE(output::key_text(0.1), output::key_text(std::nextafter(0.1, 1.0)));
}

TEST(ftsx_output, errors_are_collected_until_read) {
    voltaic::ftsx::output receiver;
    // A named packet carries an id, which is appended in parentheses after the message text.
    osprey::output::proxy("vlt/error").do_named_packet("TASK-1");
    // A packet without an id: the format inserts "boom" for %1%, and the collected text ends there
    // with no parentheses.
    osprey::output::packet plain("%1%", std::string("boom"));
    osprey::event::fire("vlt/fatal", static_cast<osprey::output::packet const*>(&plain));
    // Sends a plain string instead of a packet, and on a different channel, yet it is collected
    // under the same ERROR heading.
    osprey::output::proxy("osprey/error").output("bad option");
    std::string const text = receiver.get_error_string();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("\n** ERROR ** ", 0), 0U) << text;
    EXPECT_NE(text.find(" (TASK-1)\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n** FATAL ** boom\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n** ERROR ** bad option\n\n"), std::string::npos) << text;
    // Reading hands over the text and empties the store, so a second read returns nothing.
    EXPECT_EQ(receiver.get_error_string(), "");
}

} // namespace
