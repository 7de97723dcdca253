// The expansion records: copies that keep their kind, and the scaling of parameter scopes.
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/expansion/model.h"
#include "granite/circuit/flattened/expansion/records.h"

#include <granite/circuit/hierarchical/scale.h>
#include <granite/params/expression.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace granite::circuit::expansion;
using granite::circuit::hierarchy::pin;
using granite::circuit::hierarchy::scale;

// Fixes the state a record has before the expansion fills it in, including the defaults that are
// not zero or empty.
TEST(expansion_records, construction) {
    full_device const f("x1.r1", "x1");
    EXPECT_EQ(f.type, device::etFullDevice);
    EXPECT_EQ(f.name, "x1.r1");
    EXPECT_EQ(f.instparent, "x1");
    EXPECT_EQ(f.discover_type, 1);
    EXPECT_EQ(f.language, granite::language::evIdBase);
    // One check for three flags: it fails as soon as one of them is set.
    EXPECT_FALSE(f.has_function || f.existing_nets_only || f.wrapped);
    EXPECT_TRUE(f.master.empty() && f.model.empty() && f.local_name.empty());
    EXPECT_TRUE(f.parameters.get_params().empty());

    partial_device const p("r1", "");
    EXPECT_EQ(p.type, device::etPartialDevice);
    EXPECT_EQ(p.instance, "r1") << "the constructor stores the name as the instance";
    EXPECT_EQ(p.master_kind, 0);

    // The name is kept whole; the part in parentheses fills neither master nor base_model.
    model const m("mod(n1)");
    EXPECT_EQ(m.name, "mod(n1)");
    EXPECT_EQ(m.language, granite::language::evIdBase);
    EXPECT_TRUE(m.master.empty() && m.base_model.empty() && m.override_params.empty());
}

TEST(expansion_records, copies_keep_their_kind_and_members) {
    full_device full("x1.m1", "x1");
    full.pins = {pin("x1.d", "d"), pin("x1.g", "g")};
    full.contexts.push_back(context{"x1", "amp", {"a", "b"}});
    full.high_map["vdd"] = "vdd!";
    full.function.name = "pulse";
    // The last argument is the lock flag; false leaves the parameter unlocked.
    full.function.parameters.set_param("v1", 1.0, false);
    full.has_function = true;
    full.master = "mos1";
    full.parameters.set_param("w", 1e-6, false);
    partial_device partial("r1", "");
    partial.master_name = "sub(amp)";
    partial.master_kind = 3;
    // The tag says full device but the object is a plain device, so its copy shows whether copy()
    // goes by the real class or by the tag.
    device bare(device::etFullDevice, "bare", "");

    std::unique_ptr<device> const full_copy = full.copy();
    // Points into full_copy, which keeps the object alive for the checks further down.
    auto const* f = dynamic_cast<full_device const*>(full_copy.get());
    ASSERT_NE(f, nullptr) << "a full device copies as a full device";
    EXPECT_EQ(f->pins, full.pins);
    ASSERT_EQ(f->contexts.size(), 1U);
    EXPECT_EQ(f->contexts[0].nets, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f->high_map.at("vdd"), "vdd!");
    EXPECT_EQ(f->function.name, "pulse");
    EXPECT_EQ(f->function.parameters.get_double("v1"), 1.0);
    EXPECT_TRUE(f->has_function);
    EXPECT_EQ(f->parameters.get_double("w"), 1e-6);

    std::unique_ptr<device> const partial_copy = partial.copy();
    auto const* p = dynamic_cast<partial_device const*>(partial_copy.get());
    ASSERT_NE(p, nullptr) << "a partial device copies as a partial device";
    EXPECT_EQ(p->master_name, "sub(amp)");
    EXPECT_EQ(p->master_kind, 3);
    EXPECT_EQ(p->instance, "r1");

    std::unique_ptr<device> const bare_copy = bare.copy();
    // Null is the right answer here: a plain device must not become a full one because of its tag.
    EXPECT_EQ(dynamic_cast<full_device const*>(bare_copy.get()), nullptr);
    EXPECT_TRUE(bare_copy->pins.empty());
    EXPECT_FALSE(bare_copy->has_function);

    // Nothing is shared: changing the source leaves the copy.
    full.parameters.set_param("w", 2e-6, false);
    full.pins.clear();
    EXPECT_EQ(f->parameters.get_double("w"), 1e-6);
    EXPECT_EQ(f->pins.size(), 2U);
}

TEST(expansion_records, only_the_holder_of_a_record_lets_its_parameters_go) {
    full_device held("r1", "");
    held.parameters.set_param("r", 1e3, false);
    // The record is read through a const reference, yet the pointer it gives out allows the
    // parameters to be moved from. The flag, not constness, decides whether they may be taken.
    full_device const& seen = held;
    EXPECT_EQ(seen.disposable_parameters(), nullptr) << "a record keeps its parameters by default";

    held.parameters_disposable = true;
    ASSERT_EQ(seen.disposable_parameters(), &held.parameters);
    // Moves the scope out of held, which is why r is set again before the next checks.
    granite::scope taken = std::move(*seen.disposable_parameters());
    EXPECT_EQ(taken.get_double("r"), 1e3);

    held.parameters.set_param("r", 2e3, false);
    // The values are copied but the flag is not: held still allows its parameters to be taken, the
    // copy does not.
    full_device const copied(held);
    EXPECT_FALSE(copied.parameters_disposable) << "a copy belongs to its new holder";
    EXPECT_EQ(copied.disposable_parameters(), nullptr);
    EXPECT_EQ(copied.parameters.get_double("r"), 2e3);
    EXPECT_EQ(held.copy()->type, device::etFullDevice);
    // Casting to a reference throws if the class is wrong, so this also checks the kind of the
    // copy.
    EXPECT_FALSE(dynamic_cast<full_device const&>(*held.copy()).parameters_disposable);

    full_device target("r2", "");
    target = held;
    EXPECT_FALSE(target.parameters_disposable) << "assignment keeps the target's own flag";
    EXPECT_EQ(target.parameters.get_double("r"), 2e3);
    // The opposite case: held has the flag set, copied does not, and the assignment must not clear
    // it.
    held = copied;
    EXPECT_TRUE(held.parameters_disposable);
}

TEST(expansion_records, hierarchical_pins_add_one_comma) {
    // Path and pin name are joined for each side, and dots or commas inside them stay. The lower
    // text thus has two commas, the first of which is the joint.
    hier_pin const hp("x1.x2", "n.1", "x1.x2.x3", "in,a");
    EXPECT_EQ(hp.upper, "x1.x2,n.1");
    EXPECT_EQ(hp.lower, "x1.x2.x3,in,a");
}

// The scope every scaling row starts from: a text "a" sorting before the scaled real "w", a
// locked real "k", a resolved expression "e" the scale does not name, a resolved expression
// "l" it names, and an unresolved expression "u" it names.
void fill(granite::scope& parameters, granite::scope const& globals) {
    // The expressions find x through this parent. With x = 1, "e" resolves to 2 and "l" to 3.
    parameters.set_parent(&globals);
    parameters.set_param("a", std::string("text"), false);
    parameters.set_param("w", 2.0, false);
    parameters.set_param("k", 5.0, true);
    parameters.set_param("e", granite::expression("2*x"), false);
    parameters.set_param("l", granite::expression("3*x"), false);
    parameters.set_param("u", granite::expression("2*nowhere"), false);
    // The result is dropped on purpose: "u" refers to a name that is defined nowhere and is meant
    // to stay unresolved.
    static_cast<void>(parameters.resolve_expressions(0));
}

// Runs the same checks on devices and models; a record only needs parameters and scale_parameter.
template <typename Record> void check_scaling(Record& record) {
    granite::scope globals;
    globals.set_param("x", 1.0, false);
    fill(record.parameters, globals);
    ASSERT_TRUE(record.parameters.is_resolved("e"));
    ASSERT_FALSE(record.parameters.is_resolved("u"));

    scale s;
    // "e" is the one parameter left out. Expected are w = 2 * 3 = 6, k = 5 * 2 = 10 and l = 3 * 1
    // * 2 = 6.
    s.factors = {{"a", 10.0}, {"w", 3.0}, {"k", 2.0}, {"l", 2.0}, {"u", 4.0}};
    std::vector<std::string> left;
    // False means that some named parameter could not be scaled. Those are listed in left, and the
    // others are scaled all the same.
    EXPECT_FALSE(record.scale_parameter(s, &left)) << "a text and an unresolved expression";
    EXPECT_EQ(left, (std::vector<std::string>{"a", "u"})) << "in name order";

    granite::scope const& p = record.parameters;
    EXPECT_TRUE(p.is_string("a"));
    EXPECT_EQ(p.get_double("w"), 6.0) << "scaled, though a text sorts before it";
    EXPECT_TRUE(p.is_double("w"));
    EXPECT_EQ(p.get_double("k"), 10.0);
    EXPECT_TRUE(p.is_locked("k")) << "the lock is put back";
    EXPECT_FALSE(p.is_locked("w"));
    EXPECT_TRUE(p.is_double("l")) << "a named resolved expression becomes its scaled value";
    EXPECT_EQ(p.get_double("l"), 6.0);
    EXPECT_TRUE(p.is_expression("e")) << "an unnamed expression stays an expression";
    EXPECT_TRUE(p.is_expression("u")) << "an unresolved one is left";

    // The unscaled expression still follows the global parameters.
    globals.set_param("x", 4.0, false);
    // "e" still holds the value found with x = 1, so it is unresolved first and then evaluated
    // anew as 2 * 4 = 8.
    record.parameters.unresolve_expressions();
    static_cast<void>(record.parameters.resolve_expressions(0));
    EXPECT_EQ(p.get_double("e"), 8.0);

    scale only_w;
    only_w.factors = {{"w", 0.5}};
    // The list of leftovers is optional. The result is true although "a" and "u" are still
    // unscaled, because this scale does not name them; w becomes 6 * 0.5 = 3.
    EXPECT_TRUE(record.scale_parameter(only_w)) << "everything named was scaled";
    EXPECT_EQ(p.get_double("w"), 3.0);
}

TEST(expansion_records, scaling_a_device) {
    full_device d("r1", "");
    check_scaling(d);
}

TEST(expansion_records, scaling_a_model) {
    model m("mod(r)");
    check_scaling(m);
}

} // namespace
