// Model instances: full, nested (base and per-instance derived), selections, mismatch and
// aged models.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/expander/state.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/scope_check.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <agedbapi/file.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace expander_testing;
using granite::circuit::expander;
namespace hierarchy = granite::circuit::hierarchy;
namespace expansion = granite::circuit::expansion;

// As the netlist builders file ".model nch nmos": the device keyword as the master, the
// polarity letter as the type.
hierarchy::model_actual& nch(hierarchy::model_actual& m) {
    m.master = "nmos";
    m.type = "n";
    m.language = csTestLanguage;
    m.parameters.set_param("kp", 1e-4, false);
    return m;
}

// A missing model reads as -1.0, a value no check here expects, so a lookup that finds nothing
// fails the comparison instead of dereferencing null.
double param(expansion::model const* m, char const* name) {
    return m == nullptr ? -1.0 : m->parameters.get_double(name);
}

TEST(models, a_top_level_model_is_fired_whole_under_its_key) {
    fixture f;
    nch(f.db.create_model("nch", false)).parameters.set_param("vto", 0.7, false);
    f.top_instance("m1", "nch", {"d", "g", "s", "b"});
    expander ex(f.db);
    // The listener has to be attached before expand_hierarchy runs, because the checks read the
    // events it gathers during the walk. A true result from expand_hierarchy means failure, hence
    // the captured messages in the assertion text.
    listener events(ex);
    message_capture messages;
    ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    EXPECT_EQ(events.keys(expander::evModelFull), (std::vector<std::string>{"mod(nch) mos1"}));
    EXPECT_EQ(events.keys(expander::evDevice),
              (std::vector<std::string>{"m1 mos1 [(d,d), (g,g), (s,s), (b,b)] model=mod(nch)"}));
    EXPECT_DOUBLE_EQ(param(events.model("mod(nch)"), "vto"), 0.7);
    // The vto check above tolerates null through param, but polarity is read straight from the
    // pointer, so the test must stop here if the card was not fired.
    ASSERT_NE(events.model("mod(nch)"), nullptr);
    EXPECT_EQ(events.model("mod(nch)")->polarity, "n") << "the polarity letter, not the keyword";
}

// A model inside a subcircuit with an expression of the subcircuit's parameters splits into a
// shared base (plain values) and a derived model per enclosing instance (the expressions).
TEST(models, a_nested_model_splits_into_base_and_derived) {
    fixture f;
    auto& amp = f.subcircuit("amp", {"a"});
    // This is the default of v. Instance x1 sets v to 0.3, so the derived card must hold vto =
    // 0.3; a result of 0.1 would mean that the expression was evaluated with the subcircuit's
    // default.
    amp.body.parameters.set_param("v", 0.1, false);
    nch(f.db.create_model(amp.body, "nch", false))
        .parameters.set_param("vto", granite::expression("v"), false);
    f.instance(amp.body, "m1", "nch", {"a", "a", "0", "0"});
    f.instance(amp.body, "m2", "nch", {"a", "a", "0", "0"});
    f.top_instance("x1", "amp", {"n"}).parameters.set_param("v", 0.3, false);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    // The database chooses the key of a nested model, so the test asks for it by the name the body
    // gives to "nch". The derived key is that same key with the enclosing instance in front, here
    // "inst(x1)".
    std::string const key = f.db.get_nested_model(amp.body.get_nested_model_name("nch")).key;
    std::string const derived = "inst(x1)" + key;
    EXPECT_EQ(events.keys(expander::evModelBase),
              (std::vector<std::string>{key + " mos1", key + " mos1"}))
        << "the base is fired again for each device";
    // Devices m1 and m2 both sit in x1 and need the same v, so one derived key is fired twice,
    // once for each device, and no second key appears.
    EXPECT_EQ(events.keys(expander::evModelOverride),
              (std::vector<std::string>{derived + " mos1", derived + " mos1"}));
    auto const* d = events.model(derived);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(param(d, "vto"), 0.3);
    EXPECT_EQ(d->base_model, key);
    EXPECT_EQ(d->parameters.find_entry("kp"), nullptr) << "plain values stay with the base";
    auto const* base = events.model(key);
    EXPECT_DOUBLE_EQ(param(base, "kp"), 1e-4);
    // The base names the parameters it leaves to derived cards. Only vto has an expression, so kp
    // must not be listed; together with the find_entry check this shows each parameter on one side
    // of the split.
    EXPECT_EQ(base->override_params, (std::unordered_set<std::string>{"vto"}));
    EXPECT_EQ(events.device("x1.m2")->model, derived);
}

// One top-level card serves every device of it, in every subcircuit instance: each device still
// gets its own nonlinear check, a card goes out again for each new checked master or instance
// parent, and a nested model's derived card stays with the instance whose parameters made it.
TEST(models, a_top_level_model_serves_devices_across_instances_with_their_own_checks) {
    namespace di = granite::circuit::devices_impl;
    // The check turns a mos2 device whose w is greater than 1.0 into mos2_wide: w = 2.0 changes
    // the master, w = 0.5 leaves it. It is registered without reference to any database, and must
    // be in place before the expander walks the devices.
    granite::circuit::devices::add_nonlinear_check(
        "mos2", "mos2_wide",
        di::scope_check_param(di::scope_check::evInstance, "w", di::scope_check_param::evGreater,
                              1.0));
    fixture f;
    auto& top = nch(f.db.create_model("nch", false));
    // Level 2 makes the master of this card mos2, the one the check is registered for. The nested
    // model "loc" gets no level and stays mos1, so m3 is outside the check.
    top.level = "2";
    top.parameters.set_param("vto", 0.7, false);
    auto& amp = f.subcircuit("amp", {"a"});
    amp.body.parameters.set_param("v", 0.1, false);
    nch(f.db.create_model(amp.body, "loc", false))
        .parameters.set_param("vto", granite::expression("v"), false);
    // The order and widths of these instances decide which cards are sent. m1 is wide and m2 is
    // not, so the master changes between them; m3 uses another model; m4 and m5 are both wide and
    // follow each other, which gives a repeat that must be left out.
    f.instance(amp.body, "m1", "nch", {"a", "a", "0", "0"}).parameters.set_param("w", 2.0, false);
    f.instance(amp.body, "m2", "nch", {"a", "a", "0", "0"}).parameters.set_param("w", 0.5, false);
    f.instance(amp.body, "m3", "loc", {"a", "a", "0", "0"});
    f.instance(amp.body, "m4", "nch", {"a", "a", "0", "0"}).parameters.set_param("w", 3.0, false);
    f.instance(amp.body, "m5", "nch", {"a", "a", "0", "0"}).parameters.set_param("w", 5.0, false);
    // m0 has no w and keeps mos2, m9 switches to mos2_wide, and m8 repeats the card of m9. The
    // same model is thus exercised at the top level, where the instance parent is empty, before
    // the subcircuits use it.
    f.top_instance("m0", "nch", {"d", "g", "s", "b"});
    f.top_instance("m9", "nch", {"d", "g", "s", "b"}).parameters.set_param("w", 2.0, false);
    f.top_instance("m8", "nch", {"d", "g", "s", "b"}).parameters.set_param("w", 4.0, false);
    f.top_instance("x1", "amp", {"n"}).parameters.set_param("v", 0.3, false);
    f.top_instance("x2", "amp", {"n"}).parameters.set_param("v", 0.4, false);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    std::string const key = f.db.get_nested_model(amp.body.get_nested_model_name("loc")).key;
    struct row {
        char const* device;
        char const* master;
        std::string model;
    };
    std::vector<row> const rows = {
        {"m0", "mos2", "mod(nch)"},          {"m9", "mos2_wide", "mod(nch)"},
        {"m8", "mos2_wide", "mod(nch)"},     {"x1.m1", "mos2_wide", "mod(nch)"},
        {"x1.m2", "mos2", "mod(nch)"},       {"x1.m3", "mos1", "inst(x1)" + key},
        {"x1.m4", "mos2_wide", "mod(nch)"},  {"x1.m5", "mos2_wide", "mod(nch)"},
        {"x2.m1", "mos2_wide", "mod(nch)"},  {"x2.m2", "mos2", "mod(nch)"},
        {"x2.m3", "mos1", "inst(x2)" + key}, {"x2.m4", "mos2_wide", "mod(nch)"},
        {"x2.m5", "mos2_wide", "mod(nch)"},
    };
    for (auto const& r : rows) {
        auto const* d = events.device(r.device);
        ASSERT_NE(d, nullptr) << r.device;
        EXPECT_EQ(d->master, r.master) << r.device << ": its own check";
        EXPECT_EQ(d->model, r.model) << r.device;
    }
    std::vector<std::string> fired;
    for (auto const& m : events.models) {
        // Cards of "loc" are filtered out, since only the shared top-level card is counted here.
        // Its parameters must be complete and equal each time it goes out, whichever master the
        // check selected.
        if (m.name == "mod(nch)") {
            fired.push_back(m.master + " in '" + m.instparent + "'");
            EXPECT_DOUBLE_EQ(param(&m, "vto"), 0.7);
            EXPECT_DOUBLE_EQ(param(&m, "kp"), 1e-4);
            EXPECT_EQ(m.polarity, "n");
        }
    }
    // Eleven devices use mod(nch) but eight cards are sent: m8, x1.m5 and x2.m5 each follow a
    // device with the same master and parent. Going from m8 to x1.m1 the master stays mos2_wide,
    // yet the parent changes from '' to 'x1', so the card is sent again.
    EXPECT_EQ(fired,
              (std::vector<std::string>{"mos2 in ''", "mos2_wide in ''", "mos2_wide in 'x1'",
                                        "mos2 in 'x1'", "mos2_wide in 'x1'", "mos2_wide in 'x2'",
                                        "mos2 in 'x2'", "mos2_wide in 'x2'"}))
        << "a repeat of the last card is not sent again; any other card is";
    EXPECT_DOUBLE_EQ(param(events.model("inst(x1)" + key), "vto"), 0.3);
    EXPECT_DOUBLE_EQ(param(events.model("inst(x2)" + key), "vto"), 0.4);
}

// Devices of a model expand on their instance's own state: with the top level's records freed
// as walked they take the record's parameters instead of copying them, and come out as the
// devices of a walk that keeps its records.
TEST(models, devices_of_a_model_take_the_parameters_of_records_freed_as_walked) {
    // The results are held by value because the fixture, expander and listener of a walk are gone
    // when the lambda returns, while the comparison needs both walks at once.
    struct walked {
        std::vector<std::string> lines;
        std::vector<std::string> messages;
        std::vector<double> values; // w and l of m1 and m2
        granite::circuit::expansion::work_counts work;
    };
    auto const walk = [](bool release) {
        fixture f;
        // With k = 2, w of m1 is 2 * 1.5 = 3.0 and l of m2 is 2.0. Each device mixes one
        // expression with one plain value, so both kinds of parameter pass through the taken
        // records.
        f.root.body.parameters.set_param("k", 2.0, false);
        nch(f.db.create_model("nch", false)).parameters.set_param("vto", 0.7, false);
        auto& m1 = f.top_instance("m1", "nch", {"d", "g", "s", "b"});
        m1.parameters.set_param("w", granite::expression("k*1.5"), false);
        m1.parameters.set_param("l", 1.0, false);
        auto& m2 = f.top_instance("m2", "nch", {"d", "g", "0", "0"});
        m2.parameters.set_param("w", 0.5, false);
        m2.parameters.set_param("l", granite::expression("k"), false);
        expander ex(f.db);
        // Releasing is requested before the expansion starts, since it changes what the walk does
        // with each root record.
        if (release) {
            ex.release_root_records_as_walked(f.db);
        }
        listener events(ex);
        message_capture messages;
        // The counters live outside the expander, so they are cleared here; otherwise the second
        // walk would also show the work of the first.
        granite::circuit::expansion::thread_work_counts() = {};
        EXPECT_FALSE(ex.expand_hierarchy());
        std::vector<double> values;
        for (char const* name : {"m1", "m2"}) {
            // The cast gives null for a device that was not fired or is of another type. Its
            // values are then left out, and the comparison with the four expected numbers fails.
            auto const* d =
                dynamic_cast<granite::circuit::expansion::full_device const*>(events.device(name));
            if (d != nullptr) {
                values.push_back(d->parameters.get_double("w"));
                values.push_back(d->parameters.get_double("l"));
            }
        }
        return walked{events.lines(), messages.lines(), values,
                      granite::circuit::expansion::thread_work_counts()};
    };
    walked const kept = walk(false);
    walked const freed = walk(true);
    EXPECT_EQ(kept.values, (std::vector<double>{3.0, 1.0, 0.5, 2.0}));
    EXPECT_EQ(freed.values, kept.values);
    EXPECT_EQ(freed.lines, kept.lines);
    EXPECT_EQ(freed.messages, kept.messages);
    EXPECT_EQ(kept.work.instance_scopes_taken, 0U);
    EXPECT_EQ(freed.work.instance_scopes_taken, 2U);
    // Each of the two devices replaces one copy of its instance scope by a take, so the freed walk
    // makes exactly two copies fewer than the kept one.
    EXPECT_EQ(freed.work.instance_scope_copies + 2U, kept.work.instance_scope_copies);
}

TEST(models, selections_take_the_first_accepted_candidate) {
    // This ties the instance's w to the wmin and wmax of mos1 models. With the ranges below, w =
    // 0.5 fits m1 (0 to 1), w = 2.0 fits m2 (1 to 10), and w = 20.0 fits neither and falls to m2
    // as the last candidate.
    granite::circuit::devices::add_mselect_match_param("mos1", "w", "wmin", "wmax");
    struct row {
        double w;
        char const* chosen;
    };
    for (auto const& r : {row{2.0, "mod(m2)"}, row{0.5, "mod(m1)"}, row{20.0, "mod(m2)"}}) {
        fixture f;
        auto& m1 = nch(f.db.create_model("m1", false));
        m1.parameters.set_param("wmin", 0.0, false);
        m1.parameters.set_param("wmax", 1.0, false);
        auto& m2 = nch(f.db.create_model("m2", false));
        m2.parameters.set_param("wmin", 1.0, false);
        m2.parameters.set_param("wmax", 10.0, false);
        auto& sel = f.db.create_model_select("nsel", false);
        sel.language = csTestLanguage;
        sel.candidates = {"m1", "m2"};
        // The instance shares its name with the model m1. The two do not collide: the device is
        // looked up as "m1", the model as "mod(m1)".
        f.top_instance("m1", "nsel", {"d", "g", "s", "b"}).parameters.set_param("w", r.w, false);
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
        EXPECT_EQ(events.keys(expander::evModelFull),
                  (std::vector<std::string>{std::string(r.chosen) + " mos1"}))
            << "w=" << r.w << "; when every candidate refuses, the last one serves";
        EXPECT_EQ(events.device("m1")->model, r.chosen);
    }
    // No model is created in this fresh fixture, so m2 is absent here as well as "missing"; the
    // first message must still name the first candidate.
    fixture f;
    auto& sel = f.db.create_model_select("nsel", false);
    sel.language = csTestLanguage;
    sel.candidates = {"missing", "m2"};
    f.top_instance("m1", "nsel", {"d", "g", "s", "b"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.count("EXPANDER-5"), 2U) << "discovery and expansion both meet it";
    EXPECT_EQ(messages.seen.front().args.at(0), "missing");
}

// A mismatch instance uses the model's mismatch variant: a base, and a derived model per
// device carrying the instance's line parameters and its global mismatch scope.
TEST(models, mismatch_instances_get_their_own_derived_model) {
    fixture f;
    nch(f.db.create_model("nch", false)).parameters.set_param("vto", 0.7, false);
    nch(f.db.create_model("nch_mm", false))
        .parameters.set_param("vto", granite::expression("0.7+dvt_mm"), false);
    // The suffix is added to the model name on the instance, so m1 moves from nch to nch_mm. No
    // instance m9 is created, which is what makes the expansion return true even though m1 and m2
    // come out properly.
    f.db.mismatch_suffixes["m1"] = "_mm";
    f.db.mismatch_suffixes["m9"] = "_mm";
    f.db.global_mismatch_scopes["m1"].set_param("dvt_mm", 0.01, false);
    f.top_instance("m1", "nch", {"d", "g", "s", "b"}).parameters.set_param("w", 2.0, false);
    f.top_instance("m2", "nch", {"d", "g", "s", "b"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"EXPANDER-49 m9"}))
        << "a mismatch instance the walk never met";
    auto const* derived = events.model("inst(m1)mod(nch_mm)");
    ASSERT_NE(derived, nullptr) << testing::PrintToString(events.lines());
    // The variant's expression sees dvt_mm from the scope of m1: 0.7 + 0.01 = 0.71. The sum is
    // compared with a tolerance because it need not be the exact double of 0.71.
    EXPECT_NEAR(param(derived, "vto"), 0.71, 1e-12);
    EXPECT_DOUBLE_EQ(derived->instance_parameters.get_double("w"), 2.0);
    EXPECT_DOUBLE_EQ(derived->mismatch_parameters.get_double("dvt_mm"), 0.01);
    EXPECT_EQ(events.keys(expander::evModelMismatch).size(), 1U);
    EXPECT_EQ(events.device("m2")->model, "mod(nch)");
}

// Owns the path of a scratch file and deletes the file at both ends of its life. The process id
// keeps parallel test processes apart, but two objects in one process would share the same path.
class temporary_store {
public:
    temporary_store() {
        path = (std::filesystem::temp_directory_path() /
                ("expander_age_" + std::to_string(::getpid()) + ".db"))
                   .string();
        // Clears a file left behind by an earlier process with the same id; removing a file that
        // does not exist is not an error.
        std::filesystem::remove(path);
    }
    ~temporary_store() { std::filesystem::remove(path); }
    std::string path;
};

// An instance with stored ageing values becomes a derived model per device whose parameters
// the ageing expressions compute from the current value and the stored values.
TEST(models, aged_instances_take_values_from_the_ageing_store) {
    temporary_store store;
    {
        // The writer is closed and destroyed in its own block, before the expander reads the
        // store. Only m1 gets a value, so m2 can show the case without ageing data.
        agedbapi::file file(store.path, agedbapi::file::em_write);
        file.add_value("m1", "dvt", 0.05);
        file.close();
    }
    fixture f;
    nch(f.db.create_model("nch", false)).parameters.set_param("vto", 0.7, false);
    f.db.age_setting.mode = hierarchy::age::evModeAge;
    f.db.age_setting.file = store.path;
    f.db.age_setting.cycle_time = 1.0;
    f.db.age_setting.life_time = 10.0;
    auto& age = f.db.age_models["nch"];
    age.name = "nch";
    // Here age:curr_value is the model's own vto, and dvt comes from the store: 0.7 + 0.05 * 10 /
    // 10 = 0.75.
    age.parameters.set_param("vto", granite::expression("age:curr_value+dvt*age:life_time/10"),
                             false);
    age.parameters.set_param("kp", 2e-4, false);
    // The store has no value called "missing", so this one parameter causes the AGE-7 message and
    // the true result; vto and kp are still aged.
    age.parameters.set_param("lambda", granite::expression("age:curr_value+missing"), false);
    f.top_instance("m1", "nch", {"d", "g", "s", "b"});
    f.top_instance("m2", "nch", {"d", "g", "s", "b"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    granite::circuit::expansion::report report;
    EXPECT_TRUE(ex.expand_hierarchy(report));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"AGE-7 nch | m1 | missing"}));
    auto const* aged = events.model("inst(m1)mod(nch)");
    ASSERT_NE(aged, nullptr) << testing::PrintToString(events.lines());
    EXPECT_NEAR(param(aged, "vto"), 0.75, 1e-12);
    EXPECT_DOUBLE_EQ(param(aged, "kp"), 2e-4);
    EXPECT_EQ(aged->base_model, "mod(nch)___aged___");
    EXPECT_EQ(events.keys(expander::evModelAged).size(), 1U);
    EXPECT_EQ(events.device("m2")->model, "mod(nch)") << "no stored values: the shared model";
    // The report is keyed by instance and model name, and each entry pairs the value before ageing
    // with the value after it.
    auto const& values = report.aged_values.at("m1.nch");
    EXPECT_DOUBLE_EQ(values.at("vto").first, 0.7);
    EXPECT_NEAR(values.at("vto").second, 0.75, 1e-12);

    // A store file that does not exist is reported even though this database has no instances.
    fixture g;
    g.db.age_setting.mode = hierarchy::age::evModeAge;
    g.db.age_setting.file = store.path + ".none";
    expander missing(g.db);
    message_capture more;
    EXPECT_TRUE(missing.expand_hierarchy());
    EXPECT_EQ(more.lines(), (std::vector<std::string>{"AGE-5 " + store.path + ".none"}));
}

} // namespace
