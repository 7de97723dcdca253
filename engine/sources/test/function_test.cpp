// The function base: the table of functions by name, the device's creation protocol, control
// texts, the branch-current check, the scalar Newton root and the base slope.
#include "voltaic/sources/function.h"

#include "voltaic/devices/device.h"
#include "voltaic/simulation/option_table.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using voltaic::devices::function;

namespace {

// A star device that keeps the function it is given, to see what the device base hands over.
class keeping_device : public voltaic_test::star_device {
public:
    void set_function_ptr(function* f) override { kept.reset(f); }
    std::unique_ptr<function> kept;
};

// Counts destructor runs of counted_function, which is how the tests see whether a refused
// function was deleted. It is shared by all tests in this file, so it must be set to 0 before each
// count.
int deleted_count = 0;

// Status bits and the check_error answer are fixed at construction, so each creator below can
// steer the device into one branch of its creation steps.
class counted_function : public function {
public:
    explicit counted_function(std::uint32_t bits, bool bad_for_dialect = false)
        : function(evPulse), bad(bad_for_dialect) {
        status = bits;
    }
    ~counted_function() override { ++deleted_count; }
    // A true result means refusal. The arguments are stored so that a test can see which device
    // name and dialect reached the function.
    bool check_error(std::string const& device, granite::language::et_id dialect) override {
        seen_device = device;
        seen_dialect = dialect;
        return bad;
    }
    bool bad;
    std::string seen_device;
    granite::language::et_id seen_dialect = granite::language::evIdNone;
};

function* make_good(granite::circuit::expansion::function const&, granite::circuit::flattened&) {
    return new counted_function(0);
}
function* make_failed(granite::circuit::expansion::function const&, granite::circuit::flattened&) {
    return new counted_function(function::evCreateFailed);
}
function* make_bad_dialect(granite::circuit::expansion::function const&,
                           granite::circuit::flattened&) {
    return new counted_function(0, true);
}
function* make_none(granite::circuit::expansion::function const&, granite::circuit::flattened&) {
    return nullptr;
}
// Throws before any object exists, so there is nothing to delete. The text goes into the
// exception, and the device's message is expected without it.
function* make_throwing(granite::circuit::expansion::function const& r,
                        granite::circuit::flattened&) {
    throw std::runtime_error("no file " + r.name);
}

class function_setup : public ::testing::Test {
protected:
    void SetUp() override {
        voltaic::register_options(osprey::options::instance());
        circuit.add_subcircuit("", granite::circuit::subcircuit());
        dev.set_id(granite::circuit::id(name.get(), granite::circuit::id::evDevice));
        dev.set_language(granite::language::evIdPspice);
        // The result is dropped: the call is made so that the built-in rows are in place before
        // the test rows join them.
        function::get_func_table();
        // Test rows beside the real ones; removed again so other tests see the plain table.
        auto& table = function::csFuncTable;
        table["t_good"] = &make_good;
        table["t_failed"] = &make_failed;
        table["t_dialect"] = &make_bad_dialect;
        table["t_none"] = &make_none;
        table["t_throw"] = &make_throwing;
        deleted_count = 0;
    }
    // Every key added in SetUp must be listed here too. The table is static, and a row left behind
    // would break the exact comparison in holds_exactly_the_sixteen_names.
    void TearDown() override {
        for (char const* n : {"t_good", "t_failed", "t_dialect", "t_none", "t_throw"}) {
            function::csFuncTable.erase(n);
        }
    }
    // The result is the device's own verdict. With has_function false an empty name is accepted,
    // while with true the same empty name is looked up and fails.
    bool set_up(std::string const& function_name, bool has_function = true) {
        granite::circuit::expansion::full_device d("v1", "");
        d.has_function = has_function;
        d.function.name = function_name;
        return dev.set_functions(d, circuit);
    }

    // Declared before dev and so destroyed after it, because the id given to dev is built from
    // this text.
    granite::circuit::owned_name_text const name{"v1"};
    granite::circuit::flattened circuit;
    keeping_device dev;
    voltaic_test::message_capture seen;
};

} // namespace

TEST(function_table, holds_exactly_the_sixteen_names) {
    std::vector<std::string> names;
    for (auto const& [n, c] : function::get_func_table()) {
        names.push_back(n);
        EXPECT_NE(c, nullptr) << n;
    }
    // The comparison is by position, so the list must stay in the table's iteration order, which
    // is byte order: "pulse" before "pwl", "pwl" before "pwl_model". A new function needs its
    // place here and a new size below.
    std::vector<std::string> const expected = {
        "am",           "ebit", "equation",  "exp",
        "laplace",      "pbit", "poly",      "pspice_pwl_waveform",
        "pulse",        "pwl",  "pwl_model", "pwl_smooth",
        "pwl_waveform", "sffm", "sin",       "table",
    };
    EXPECT_EQ(names, expected);
    function::init_func_table();
    EXPECT_EQ(function::get_func_table().size(), 16U) << "a second fill adds nothing";
}

TEST_F(function_setup, no_function_succeeds_without_a_message) {
    EXPECT_TRUE(set_up("", false));
    EXPECT_TRUE(seen.seen.empty());
    EXPECT_EQ(dev.kept, nullptr);
}

TEST_F(function_setup, names_are_exact_and_case_sensitive) {
    for (char const* wrong : {"PULSE", "if", "Sin", ""}) {
        SCOPED_TRACE(wrong);
        seen.seen.clear();
        EXPECT_FALSE(set_up(wrong));
        EXPECT_EQ(seen.lines(),
                  (std::vector<std::string>{std::string("vlt/error DEVICE-18 ") + wrong + "|v1"}));
    }
}

TEST_F(function_setup, a_usable_function_goes_to_the_device) {
    EXPECT_TRUE(set_up("t_good"));
    EXPECT_TRUE(seen.seen.empty());
    ASSERT_NE(dev.kept, nullptr);
    auto const* f = static_cast<counted_function const*>(dev.kept.get());
    EXPECT_EQ(f->seen_device, "v1");
    EXPECT_EQ(f->seen_dialect, granite::language::evIdPspice);
    EXPECT_EQ(deleted_count, 0);
}

TEST_F(function_setup, a_rejected_function_is_deleted_and_the_device_fails) {
    struct row {
        char const* name;
        int deleted;
        char const* why;
    };
    // The count tells the rows apart: 1 where an object had been made and had to go, 0 where there
    // was none. The message is the same for all four.
    row const rows[] = {
        {"t_failed", 1, "creation marked the function failed"},
        {"t_dialect", 1, "check_error refused the dialect"},
        {"t_none", 0, "the creator made nothing"},
        {"t_throw", 0, "the creator threw (a missing file)"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        seen.seen.clear();
        // SetUp resets the counter once per test, not per row, so without this the second row
        // would read 2.
        deleted_count = 0;
        EXPECT_FALSE(set_up(r.name));
        EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error DEVICE-29 v1"}));
        EXPECT_EQ(deleted_count, r.deleted);
        EXPECT_EQ(dev.kept, nullptr);
    }
}

TEST_F(function_setup, the_base_device_deletes_a_function_it_does_not_keep) {
    voltaic_test::star_device plain;
    // plain is still alive at the check, so the deletion happens inside set_function_ptr and not
    // in the device's destructor.
    plain.set_function_ptr(new counted_function(0));
    EXPECT_EQ(deleted_count, 1);
}

TEST(function_controls, control_texts_give_prefixed_names) {
    struct row {
        char const* text;
        std::vector<std::string> voltages, currents;
        char const* why;
    };
    row const rows[] = {
        {"v(a,b)", {"nv:a", "nv:b"}, {}, "a voltage between two nodes takes two slots"},
        {"v(a)", {"nv:a"}, {}, "one node"},
        {"i(vx)", {}, {"bi:vx"}, "a branch current"},
        {"V(a)", {}, {}, "only lower case is recognised"},
        {"v(a,)", {"nv:a", "nv:"}, {}, "nothing is trimmed: an empty second node"},
        {"v(a,b,c)", {"nv:a", "nv:b,c"}, {}, "only the first comma splits"},
        {"x(a)", {}, {}, "other first letters add nothing"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::string> v, i;
        function::get_ctrl_info_from_string(r.text, v, i);
        EXPECT_EQ(v, r.voltages);
        EXPECT_EQ(i, r.currents);
    }
    std::vector<std::string> v{"nv:keep"}, i;
    function::get_ctrl_info_from_string("v(a)", v, i);
    EXPECT_EQ(v, (std::vector<std::string>{"nv:keep"})) << "filled lists stay as they are";
}

TEST(function_controls, malformed_control_texts_throw_out_of_range) {
    // A missing or misplaced bracket throws. This differs from "V(a)" and "x(a)" above, which are
    // well formed and just give empty lists. In "v)a(" both brackets are there but in the wrong
    // order.
    for (char const* text : {"", "v", "v(", "va)", "v)a("}) {
        SCOPED_TRACE(text);
        std::vector<std::string> v, i;
        EXPECT_THROW(function::get_ctrl_info_from_string(text, v, i), std::out_of_range);
    }
}

TEST(function_controls, only_elements_with_a_branch_current_control) {
    function f;
    f.owner_name = "g1";
    voltaic_test::message_capture seen;
    EXPECT_TRUE(f.check_control_source({"bi:vdd", "bi:l1", "bi:e3", "bi:h2"}));
    EXPECT_TRUE(seen.seen.empty());
    // The letter after "bi:" decides: v, l, e and h pass, r does not. Only r1 is reported, as
    // i(r1) with the prefix removed, and nothing is said of q9 after it.
    EXPECT_FALSE(f.check_control_source({"bi:vdd", "bi:r1", "bi:q9"}));
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error FUNCTION-11 i(r1)|g1"}));
}

namespace {

// x^2 - a: the root is sqrt(a); a = -1 with start 0 gives a zero derivative there.
class square_root : public function {
public:
    explicit square_root(double a_value) : a(a_value) {}
    double fx(double x) override { return x * x - a; }
    double dfdx(double x) override { return 2.0 * x; }
    double a;
};

class ramp : public function {
public:
    explicit ramp(double slope_value) : slope(slope_value) {}
    using function::eval;
    double eval(double t) override { return slope * t + 1.0; }
    double slope;
};

} // namespace

TEST(function_base, simple_newton_converges_or_says_it_did_not) {
    square_root two(2.0);
    // From 1 the steps are 1 - (-1)/2 = 1.5, then 1.5 - 0.25/3 = 1.41667, then 1.414216, so the
    // tolerance is met well inside the ten iterations.
    auto const [ok, root] = two.simple_newton(1.0, 1e-12);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(root, std::sqrt(2.0), 1e-12);

    square_root flat(1.0);
    auto const [flat_ok, flat_root] = flat.simple_newton(0.0, 1e-12);
    EXPECT_FALSE(flat_ok) << "zero derivative at the start";
    EXPECT_EQ(flat_root, 0.0) << "the start is returned";

    square_root none(-1.0); // no real root: the ten iterations run out
    // The start is 0.5 because 0 would end at the zero derivative. The steps go 0.5, -0.75, 0.29
    // and so on without settling, as x^2 + 1 is never below 1.
    EXPECT_FALSE(none.simple_newton(0.5, 1e-12).first);
}

TEST(function_base, base_answers_and_forward_difference_slope) {
    function f;
    EXPECT_EQ(f.type, function::evNone);
    EXPECT_EQ(f.get_period(), -1.0);
    EXPECT_TRUE(f.error_check());
    EXPECT_EQ(f.get_dvdt(1.0, 1e-9), 0.0) << "constant eval";
    ramp r(2.0);
    // The tolerance allows for rounding: values near 1 are exact to about 2e-16, and dividing by
    // the step of 1e-9 turns that into about 2e-7.
    EXPECT_NEAR(r.get_dvdt(1e-6, 1e-9), 2.0, 1e-6);
    voltaic::register_options(osprey::options::instance());
    EXPECT_EQ(r.eval_function_rhs(voltaic::devices::device_input(), nullptr), r.get_result());
}
