// The device object: construction, the set-up sequence and its failures, copying after
// stamping, the base answers, names, node helpers, limiting and the scalar Newton loop.
#include "device_fixture.h"

#include "voltaic/devices/noise_data.h"
#include "voltaic/devices/output_visitors.h"
#include "voltaic/devices/visitor_returns.h"

#include "voltaic/circuit/capacitance_table.h"
#include "voltaic/circuit/stamps.h"

#include <granite/circuit/flattened/model.h>
#include <osprey/mem_info.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace devices_test;
using voltaic::devices::device;

namespace {

// Records which set-up steps ran; each step's answer is chosen by the test.
class step_device : public star_device {
public:
    // The letter is recorded before the answer is decided, so a refused step still shows in the
    // trace. With parameters_ok false the && stops there and star_device's own version is not run,
    // which makes the refusal come from the test alone.
    bool init_set_parameters(granite::circuit::expansion::full_device const* d,
                             granite::circuit::flattened& c) override {
        steps += "p";
        return parameters_ok && star_device::init_set_parameters(d, c);
    }
    // Records the step and hands on to star_device, so the nodes are really connected and the
    // later steps work on a device in its normal state.
    bool set_nodes(granite::circuit::expansion::device const& d,
                   granite::circuit::flattened& c) override {
        steps += "n";
        return star_device::set_nodes(d, c);
    }
    bool set_functions(granite::circuit::expansion::device const& d,
                       granite::circuit::flattened& c) override {
        steps += "f";
        return star_device::set_functions(d, c);
    }
    // Records the step without calling the base version; it returns nothing, so this step can
    // report trouble only through the status it is given.
    void extra_setup(granite::circuit::expansion::device const&, granite::status&,
                     granite::circuit::flattened&) override {
        steps += "x";
    }
    // Answers with check_ok alone; star_device's own check is not consulted, so a false here is
    // the test's choice and not a finding about the parameters.
    bool error_check() override {
        steps += "e";
        return check_ok;
    }
    // One letter per step in calling order: a full run reads "pnfxe", and a run that stops early
    // leaves a prefix of it.
    std::string steps;
    bool parameters_ok = true;
    bool check_ok = true;
};

// Gives the tests their suite name; the circuit comes from circuit_fixture, whose SetUp builds a
// new one for each test.
class device_base : public circuit_fixture {};

// A device kind reserving (2, 3, 1, 4, 0) entries.
class counted_device : public device {
public:
    // The counts go, in order, to the linear stamps (2), the nonlinear static entries (3), the
    // nonlinear dynamic entries (1) and the right-hand side entries (4). Each of the last three
    // sizes both a stamp or pair list and its value list, as the capacity checks below show.
    counted_device() : device(2, 3, 1, 4, 0) {}
    // Only linear entries.
    explicit counted_device(std::uint64_t n_linear) : device(n_linear, 0, 0, 0, 0) {}
    // A kind without nodes: the tests look at the containers set up by the base constructor, so
    // there is nothing to connect.
    std::int32_t get_num_nodes() override { return 0; }
    void allocate_nodes() override {}
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &device::csDummyModelTable;
    }
};

TEST_F(device_base, construction_reserves_room_and_sets_the_flag_word) {
    star_device plain;
    // 33 is 32 + 1: two bits of the word are set by construction, and the same value is expected
    // below whatever counts the constructor is given.
    EXPECT_EQ(plain.flags, 33U) << "n polarity and always evaluate";
    counted_device const d;
    EXPECT_EQ(d.flags, 33U);
    // The capacities are compared with >= because reserve may give more room than was asked for;
    // an exact comparison would depend on the standard library.
    EXPECT_GE(d.linear_stamps.capacity(), 2U);
    EXPECT_GE(d.lists().nl_static_stamps.capacity(), 3U);
    EXPECT_GE(d.lists().nl_dynamic_stamps.capacity(), 1U);
    EXPECT_GE(d.lists().rhs_pairs.capacity(), 4U);
    EXPECT_GE(d.lists().nl_static_values.capacity(), 3U);
    EXPECT_GE(d.lists().nl_dynamic_values.capacity(), 1U);
    EXPECT_GE(d.lists().rhs_values.capacity(), 4U);
    EXPECT_TRUE(d.linear_stamps.empty() && d.lists().nl_static_stamps.empty() &&
                d.lists().rhs_pairs.empty() && d.lists().rhs_values.empty() &&
                d.lists().charge_values.empty());
    EXPECT_EQ(d.lists().freq_stamps.capacity(), 0U) << "never reserved";

    // The memory report counts reserved room: 8 bytes per pointer or index slot, 4 per update
    // map slot, 16 more; no noise data yet.
    osprey::mem_info report("device");
    d.extract_mem_usage(report);
    // Summed from the actual capacities, not from the constructor's counts, so the expected size
    // still holds when a list received extra room.
    std::uint64_t const slots =
        d.linear_stamps.capacity() + d.lists().nl_static_stamps.capacity() +
        d.lists().nl_dynamic_stamps.capacity() + d.lists().rhs_pairs.capacity() +
        d.lists().nl_static_values.capacity() + d.lists().nl_dynamic_values.capacity() +
        d.lists().rhs_values.capacity();
    // The least possible sum is 2 + 3 + 1 + 4 for the stamps and pairs plus 3 + 1 + 4 for the
    // values, which is 18; with exact reservations the report would then show 8 * 18 + 16 = 160
    // bytes.
    EXPECT_GE(slots, 18U);
    // Fatal on failure, because the next line dereferences the pointer that was found.
    ASSERT_NE(report.find_member("add_on"), nullptr);
    EXPECT_EQ(report.find_member("add_on")->size, 8 * slots + 16);
    ASSERT_NE(report.find_member("instance_scope"), nullptr);
}

// The node indices and the flag word lie in the padding after the node list's and the stamp
// list's size words: growing either list past its slots, or emptying it, leaves them alone.
TEST_F(device_base, members_in_the_lists_padding_keep_their_values) {
    star_device d;
    // Tells whether a member starts within the bytes of a list object, from its first byte up to
    // but not including sizeof(list). Since sizeof counts padding, a member placed in that padding
    // is reported as inside although it is no part of the list.
    auto const inside = [](auto const& list, void const* member) {
        auto const* from = reinterpret_cast<unsigned char const*>(&list);
        auto const* at = static_cast<unsigned char const*>(member);
        return at >= from && at < from + sizeof(list);
    };
    EXPECT_TRUE(inside(d.pin_nodes, &d.node_indices));
    EXPECT_TRUE(inside(d.linear_stamps, &d.flags));
    // Values that differ from those of a new device (the flag word starts at 33, this is 45), so a
    // list operation that overwrote or reset them would be noticed.
    d.flags = 0x2DU;
    d.node_indices = {3, 1, 4};
    // Nine entries take both lists beyond their built-in slots and so through a move to a separate
    // block. The entries are null because just the lists' own bookkeeping is exercised.
    for (int k = 0; k < 9; ++k) {
        d.pin_nodes.push_back(nullptr);
        d.linear_stamps.push_back(nullptr);
    }
    EXPECT_EQ(d.flags, 0x2DU);
    EXPECT_EQ(d.node_indices, (voltaic::devices::index_list{3, 1, 4}));
    d.pin_nodes.clear();
    d.linear_stamps = voltaic::devices::device::stamp_list(); // the moved-in list frees the block
    // Fills the list again after it was emptied, so that writes to its size word are covered in
    // both directions before the neighbours are compared once more.
    d.pin_nodes.assign(2, nullptr);
    EXPECT_EQ(d.flags, 0x2DU);
    EXPECT_EQ(d.node_indices, (voltaic::devices::index_list{3, 1, 4}));
    d.linear_stamps.clear();
}

TEST_F(device_base, a_failing_step_ends_the_set_up_and_raises_the_status_to_error) {
    struct row {
        bool parameters_ok;
        bool check_ok;
        std::int32_t state_before;
        std::string steps;
        std::int32_t state_after;
        char const* why;
    };
    // A failure raises the state to evError but must not lower a worse one: evOk becomes evError,
    // while evFatal stays evFatal. Success must not reset it either, so the warning in the last
    // row survives. The step strings also show where the run ended: "p" for refused parameters,
    // "pnfxe" when error_check, the last step, says no.
    row const rows[] = {
        {false, true, granite::status::evOk, "p", granite::status::evError,
         "parameters refused: nothing else runs"},
        {false, true, granite::status::evFatal, "p", granite::status::evFatal,
         "a fatal state stays fatal"},
        {true, false, granite::status::evOk, "pnfxe", granite::status::evError,
         "error_check false"},
        {true, true, granite::status::evWarning, "pnfxe", granite::status::evWarning,
         "success leaves the status"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        step_device d;
        // The device is built directly and not through the registry, so its type name has to be
        // given by hand before init.
        d.set_type_name(star_device::csType);
        d.parameters_ok = r.parameters_ok;
        d.check_ok = r.check_ok;
        // The 7 is an arbitrary code that init has no reason to produce, so finding it afterwards
        // shows that the state was changed alone.
        granite::status status(r.state_before, 7);
        d.init(expanded("s1", star_device::csType, {{"n1", "a"}}), status, *circuit);
        EXPECT_EQ(d.steps, r.steps);
        EXPECT_EQ(status.state, r.state_after);
        EXPECT_EQ(status.code, 7) << "the code is never touched";
    }
}

TEST_F(device_base, a_record_without_parameters_or_an_unknown_model_fails_the_set_up) {
    // Has to exist before the first init, since it collects the messages that are sent while it
    // lives.
    voltaic_test::message_capture messages;
    star_device d;
    d.set_type_name(star_device::csType);
    // No registry creates this device, so its name is entered in the circuit's device name map and
    // the resulting id is set here.
    d.set_id(circuit->get_names().get_map(granite::circuit::id::evDevice).add_name("s1"));
    // init accepts the general expansion record, but init_set_parameters works on a full_device; a
    // partial_device is not one, so there are no parameters to read and the set-up ends with an
    // error.
    granite::circuit::expansion::partial_device partial("s1", "");
    granite::status status;
    d.init(partial, status, *circuit);
    EXPECT_EQ(status.state, granite::status::evError);

    auto unknown = expanded("s2", star_device::csType, {{"n1", "a"}});
    unknown.model = "nosuch";
    granite::status second;
    // A failed set-up still hands back the device: the failure is told by the status, so a caller
    // that looks at the pointer alone would miss it. The create with a status argument is used
    // because the shorter one expects evOk.
    EXPECT_EQ(create<star_device>(unknown, second) != nullptr, true);
    EXPECT_EQ(second.state, granite::status::evError);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error INTERNAL-8 s1",
                                                          "vlt/error DEVICE-41 s2|nosuch"}));
}

TEST_F(device_base, a_device_holding_stamps_cannot_be_copied) {
    auto* d = create<cubic_device>(expanded("c1", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}));
    cubic_device copy = *d; // before stamping: fine
    EXPECT_EQ(copy.get_name(), "c1");
    voltaic::solver::stamps store;
    // The indices are assigned by hand: 1 for the first pin and 0, the ground index, for the
    // second.
    d->node_indices = {1, 0};
    static_cast<void>(d->get_stamp(store, circuit.get()));
    // Inside the cast this is an expression that builds a temporary copy. Written as a plain
    // statement, cubic_device(*d) would instead declare a new pointer named d, and nothing would
    // be copied or thrown.
    EXPECT_THROW(static_cast<void>(cubic_device(*d)),
                 voltaic::devices::device_copied_after_stamping);
    cubic_device target;
    // Assignment refuses a stamped source just as the copy constructor does; the target itself
    // holds no stamps.
    EXPECT_THROW(target = *d, voltaic::devices::device_copied_after_stamping);
    // Here the source is free of stamps, having been copied before get_stamp, so the exception
    // comes from the destination. Both sides of an assignment therefore have to be checked.
    EXPECT_THROW(*d = copy, voltaic::devices::device_copied_after_stamping)
        << "overwriting a stamped device would leave its stamps on a dead object";
}

TEST_F(device_base, the_lists_beyond_the_linear_one_are_made_only_when_filled) {
    // A kind that reserves only linear entries makes no other list, and reading them is safe.
    struct linear_device : public counted_device {
        linear_device() : counted_device(3) {}
    };
    linear_device const linear;
    // Asked before the lists are read, so the answer reflects construction alone: reserving linear
    // entries does not bring the other lists into being.
    EXPECT_FALSE(linear.has_lists());
    EXPECT_TRUE(linear.lists().rhs_pairs.empty() && linear.lists().nl_static_values.empty());
    EXPECT_GE(linear.linear_stamps.capacity(), 3U);

    // A copy keeps the source's reserved room, with the lists or without them.
    counted_device const reserved;
    // Fatal, as the copy's capacities below mean something only if the source has lists to copy
    // from.
    ASSERT_TRUE(reserved.has_lists());
    counted_device const copy(reserved);
    EXPECT_GE(copy.lists().rhs_pairs.capacity(), 4U);
    EXPECT_GE(copy.lists().nl_static_values.capacity(), 3U);
    linear_device const linear_copy(linear);
    EXPECT_FALSE(linear_copy.has_lists());

    // An entry held only in the other lists counts as holding stamps: a charge pair.
    auto* d = create<cubic_device>(expanded("c2", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}));
    voltaic::solver::stamps store;
    // own_lists gives lists that can be written, where lists is used for reading. No linear stamp
    // is added, so a copy check that looked at linear_stamps alone would let this device through.
    // The pair records the address of d->g, which is why a copied pair would still refer to the
    // source device.
    d->own_lists().charge_rhs_pairs.push_back(
        store.get_rhs_pair(net("n1")->get_index(), 0, &d->g, voltaic::stamp_id::nonlinear_dynamic));
    EXPECT_THROW(static_cast<void>(cubic_device(*d)),
                 voltaic::devices::device_copied_after_stamping);
    // Takes the pair out again before the test ends: store is a local and goes at the end of the
    // body, while the device stays with the fixture's circuit for longer.
    d->own_lists().charge_rhs_pairs.clear();
}

// The output extractors lie behind one pointer, made only by asking for a set: the walks
// over every device (clear, cache, process, finalize) leave a device without outputs
// without them, and act on a device that has them; a copy starts with none.
TEST_F(device_base, extractor_sets_are_made_only_for_devices_with_outputs) {
    voltaic::output::output_id const oid{3, "tran", "", 7};
    voltaic::output::output_id const other{4, "ac", "", 0};
    // Both devices are of one kind with the same pins, so whatever differs between them below
    // comes from loud having been asked for its extractors.
    auto* quiet =
        create<cubic_device>(expanded("q1", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}));
    auto* loud =
        create<cubic_device>(expanded("q2", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}));
    EXPECT_EQ(loud->held_extractors(), nullptr);
    // The reference serves for comparing identities: later lookups must find this very object and
    // not an equal one made anew.
    voltaic::output::device& x = loud->extractors().get_extractor(oid);
    ASSERT_NE(loud->held_extractors(), nullptr);
    ASSERT_NE(loud->held_init_extractors(), nullptr) << "both sets are made together";
    // extractors() creates the sets on demand, whereas held_extractors() merely reports them and
    // may give null. A walk must use the second, or it would create sets on devices without
    // outputs.
    EXPECT_EQ(loud->held_extractors(), &loud->extractors());
    EXPECT_EQ(loud->held_init_extractors(), &loud->init_extractors());
    EXPECT_TRUE(loud->init_extractors().get_extractors().empty());
    for (device* d : {static_cast<device*>(quiet), static_cast<device*>(loud)}) {
        voltaic::devices::cache_device_output{other}(*d);
    }
    EXPECT_EQ(quiet->held_extractors(), nullptr) << "a walk makes no set";
    // Caching an output the device does not have clears the cached pointer, so nothing is left
    // over from the output handled before.
    EXPECT_EQ(loud->extractors().cached_extractor(), nullptr) << "no extractor for that output";
    for (device* d : {static_cast<device*>(quiet), static_cast<device*>(loud)}) {
        voltaic::devices::cache_device_output{oid}(*d);
    }
    // The same walk with the known id now finds the extractor, which shows that the null above was
    // due to the id.
    EXPECT_EQ(loud->extractors().cached_extractor(), &x);
    EXPECT_EQ(quiet->held_extractors(), nullptr);
    cubic_device const copy(*loud);
    EXPECT_EQ(copy.held_extractors(), nullptr) << "extractors stay with their device";
    for (device* d : {static_cast<device*>(quiet), static_cast<device*>(loud)}) {
        voltaic::devices::clear_device_output{oid}(*d);
    }
    EXPECT_EQ(quiet->held_extractors(), nullptr);
    // The extractor is removed from the set while the set stays, so x must not be used from here
    // on.
    EXPECT_TRUE(loud->extractors().get_extractors().empty());
    EXPECT_EQ(loud->extractors().cached_extractor(), nullptr);

    // A linear device with outputs holds its sets without the other lists; lists made later
    // keep the sets, their extractors and the cache.
    struct linear_device : public counted_device {
        linear_device() : counted_device(3) {}
    };
    linear_device linear;
    voltaic::output::device& y = linear.extractors().get_extractor(oid);
    // Kept to show that the sets do not move when the lists are made; other code may hold such a
    // pointer across that change.
    voltaic::output::device_extractors* const sets = linear.held_extractors();
    EXPECT_FALSE(linear.has_lists()) << "outputs make no lists";
    // Asking for own_lists is what creates the lists; reserving room puts no entry in them.
    linear.own_lists().rhs_values.reserve(2);
    EXPECT_TRUE(linear.has_lists());
    EXPECT_EQ(linear.held_extractors(), sets);
    // No cache walk ran on this device: get_extractor itself leaves the extractor it returns
    // cached.
    EXPECT_EQ(linear.extractors().cached_extractor(), &y);
    EXPECT_EQ(&linear.extractors().get_extractor(oid), &y);
    EXPECT_TRUE(linear.init_extractors().get_extractors().empty());
}

TEST_F(device_base, base_answers) {
    star_device d;
    EXPECT_EQ(d.get_sweep_units(), "units");
    // The qualified name bypasses any override in star_device, so this is the base class's answer.
    EXPECT_EQ(d.device::get_multiplicity(), 1.0);
    EXPECT_EQ(d.get_sweep_param_ptr(), nullptr);
    EXPECT_EQ(d.get_model_table(), &device::csDummyModelTable);
    EXPECT_EQ(d.model_name(), "undefined");
    EXPECT_EQ(d.real_model_name(), "undefined");
    EXPECT_EQ(d.get_model_type_string(), "undefined");
    d.r = 47.0;
    EXPECT_EQ(d.get_netlist_value(star_device::evR), 47.0) << "defaults to get_value";
    EXPECT_EQ(d.get_state(star_device::evR), 47.0);
    EXPECT_EQ(d.df_newton(), 1.0);
    EXPECT_TRUE(d.get_unneeded_pins().pins.empty());
    voltaic::devices::device_input const in;
    // The largest double stands for no limit on the time step. The device's id is in the answer
    // even so, which means that its presence does not by itself say the device restricted the
    // step.
    EXPECT_EQ(d.check_step(0.0, 1.0, in).step, std::numeric_limits<double>::max());
    EXPECT_EQ(d.check_step(0.0, 1.0, in).ids.count(d.get_id()), 1U);
    // The base answer needs no data, so a null first argument is accepted here; an override may
    // well need a real one.
    EXPECT_EQ(d.evaluate_dvdt(nullptr, in).value, 0.0);
    EXPECT_FALSE(d.get_boundstep(in).bounded);
    EXPECT_TRUE(d.build_capacitance_table().table.empty()) << "no dynamic stamps";
    EXPECT_EQ(d.get_dev_mem_usage(), 0);
}

TEST_F(device_base, noise_data_is_replaced_by_every_init_noise) {
    cubic_device d;
    // Needed before init_noise: the sources are taken from the manifest, which is found by the
    // type name.
    d.set_type_name(cubic_device::csType);
    d.init_noise();
    ASSERT_NE(d.noise(), nullptr);
    EXPECT_EQ(d.noise()->n_white, 1U) << "the manifest's one thermal source";
    EXPECT_EQ(d.noise()->n_flicker, 0U);
    EXPECT_FALSE(d.noise()->tran_mode);
    // Usage that was 0 without noise data becomes the record plus two doubles for a device with
    // one source.
    EXPECT_EQ(d.get_dev_mem_usage(),
              static_cast<std::int64_t>(sizeof(voltaic::devices::noise_data) + 2 * sizeof(double)));
    // A fresh record: what the first one accumulated is gone.
    d.noise()->white[0] = 5.0;
    d.noise()->total = 7.0;
    // The old record is replaced and not reset, so a pointer taken from noise() earlier must not
    // be used after this call.
    d.init_noise();
    ASSERT_EQ(d.noise()->white.size(), 1U);
    EXPECT_EQ(d.noise()->white[0], 0.0);
    EXPECT_EQ(d.noise()->total, 0.0);
    voltaic::solver::stamps store;
    // Set before the pairs are reserved, since the rows are taken from here: 3 and 0 come back
    // below as row1 and row2.
    d.node_indices = {3, 0};
    d.init_noise(store);
    // The overload that takes a stamp store selects transient mode; the one without arguments left
    // it off.
    EXPECT_TRUE(d.noise()->tran_mode);
    ASSERT_EQ(d.noise()->pairs.size(), 1U) << "stamp_tran_noise reserved the source's pair";
    EXPECT_EQ(d.noise()->pairs[0]->row1, 3U);
    EXPECT_EQ(d.noise()->pairs[0]->row2, 0U);
    // The pair points straight at the element of the white vector, so a new noise value reaches
    // the pair without copying. It also means the vector must not reallocate, nor the record be
    // replaced, while the pair is in use.
    EXPECT_EQ(d.noise()->pairs[0]->value, &d.noise()->white[0]);
}

// The noise data and the model link share the side word with the lists and the extractor
// sets: giving them makes no lists, lists or sets made later leave them where they are, and
// a copy gets its own copy of the noise data and the same model (but no extractors).
TEST_F(device_base, noise_data_and_model_live_beside_the_lists_and_the_extractor_sets) {
    voltaic::output::output_id const oid{3, "tran", "", 7};
    // Linear devices: they make no lists of their own.
    star_device d;
    d.set_type_name(star_device::csType);
    EXPECT_EQ(d.noise(), nullptr);
    d.init_noise();
    // The address is kept to prove below that the record stays put, and the 3.5 written through it
    // to recognise its content in the copy.
    voltaic::devices::noise_data* const data = d.noise();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(d.has_lists()) << "noise data makes no lists";
    EXPECT_EQ(d.held_extractors(), nullptr) << "nor extractor sets";
    data->total = 3.5;
    // An address only: nothing here reads the card.
    alignas(std::max_align_t) std::byte card_place[16] = {};
    auto* const card = reinterpret_cast<granite::circuit::model*>(card_place);
    // Stores the link and nothing else. The address points to plain bytes, so following it as a
    // model would be an error.
    d.set_model_card(card);
    EXPECT_EQ(d.model_card(), card);
    EXPECT_FALSE(d.has_lists()) << "a model makes no lists";
    voltaic::output::device& x = d.extractors().get_extractor(oid);
    EXPECT_EQ(d.noise(), data) << "the sets made after it leave it in place";
    // The device now holds noise data, a model, extractor sets and lists together, the fullest
    // state this test reaches; each earlier pointer is checked again after the change.
    d.own_lists().rhs_values.reserve(2);
    EXPECT_EQ(d.noise(), data) << "the lists made after it leave it in place";
    EXPECT_EQ(&d.extractors().get_extractor(oid), &x);
    EXPECT_EQ(d.model_card(), card) << "the block took the link";

    star_device const copy(d);
    EXPECT_EQ(copy.model_card(), card);
    ASSERT_NE(copy.noise(), nullptr);
    // Different addresses with equal totals show a deep copy: noise accumulated in one device does
    // not appear in the other. The model link, by contrast, is shared.
    EXPECT_NE(copy.noise(), data) << "a copy holds its own record";
    EXPECT_EQ(copy.noise()->total, 3.5);
    EXPECT_EQ(copy.held_extractors(), nullptr) << "extractors stay with their device";

    // Drops the record, after which data no longer points to a usable object; only d's own record
    // is concerned, as the copy has its own.
    d.set_noise(nullptr);
    EXPECT_EQ(d.noise(), nullptr);
    EXPECT_TRUE(d.has_lists()) << "dropping the noise data keeps the lists";
    EXPECT_EQ(&d.extractors().get_extractor(oid), &x) << "and the sets";
    EXPECT_EQ(d.model_card(), card) << "and the model";

    // The same removal on a device with neither lists nor extractor sets, so the model link has to
    // survive without them.
    star_device plain;
    plain.set_type_name(star_device::csType);
    plain.init_noise();
    plain.set_model_card(card);
    plain.set_noise(nullptr);
    EXPECT_EQ(plain.model_card(), card) << "the link outlives the noise data";
    plain.set_model_card(nullptr);
    EXPECT_EQ(plain.model_card(), nullptr);
    EXPECT_EQ(plain.noise(), nullptr);
    EXPECT_FALSE(plain.has_lists());
    EXPECT_EQ(plain.held_extractors(), nullptr);
    EXPECT_EQ(plain.get_dev_mem_usage(), 0);
}

TEST_F(device_base, terminal_names_and_node_helpers) {
    auto* s = create<star_device>(
        expanded("s1", star_device::csType, {{"x", "a"}, {"y", "b"}, {"0", "c"}}));
    auto* c = create<cubic_device>(expanded("c1", cubic_device::csType, {{"x", "p"}, {"0", "n"}}));
    EXPECT_EQ(s->get_device_terminal_name(0), "Ta");
    // Three pins have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(s->get_device_terminal_name(3), "undefined") << "index equal to the pin count";
    EXPECT_EQ(c->get_device_terminal_name(1), "n") << "no terminal name: the pin's name";
    EXPECT_EQ(s->get_device_type_string(), "TEST STAR");
    EXPECT_EQ(s->node_name(0), "x");
    EXPECT_EQ(s->node_name(9), "undefined");
    EXPECT_TRUE(s->node_id(9).empty());
    // Pin 2 is connected to net "0", the ground net, while pin 0 is on net "x".
    EXPECT_TRUE(device::is_ground(s->node_id(2)));
    EXPECT_FALSE(device::is_ground(s->node_id(0)));
    s->set_node_type(0, granite::circuit::node::evNonlinear);
    // Looked up by net name through the circuit: setting the type by pin index changes the
    // circuit's node itself, which c1 is connected to as well.
    EXPECT_TRUE(net("x")->is_type(granite::circuit::node::evNonlinear));
    // A pin index out of range is ignored here, but a node type out of range on a valid pin
    // throws, as the next check shows.
    EXPECT_NO_THROW(s->set_node_type(9, granite::circuit::node::evNonlinear));
    EXPECT_THROW(s->set_node_type(0, static_cast<granite::circuit::node::et_type>(16)),
                 std::out_of_range);
    // node has no placeholder to return, so a bad index throws, unlike node_name and node_id,
    // which answer "undefined" and an empty id. Check the index before calling it.
    EXPECT_THROW(static_cast<void>(s->node(9)), std::out_of_range);

    voltaic_test::message_capture messages;
    // Counts as small but sends no message: the capture below holds a single line, the one for
    // "rs". The value 2e-6 lies above the limit of 1e-6, and 5e-7 lies below it.
    EXPECT_TRUE(s->is_small_resistor(0.0, 1.0, true, "r"));
    EXPECT_FALSE(s->is_small_resistor(2e-6, 0.0, false, "r")) << "rmin is 1e-6";
    EXPECT_TRUE(s->is_small_resistor(5e-7, 0.0, false, "rs"));
    EXPECT_EQ(messages.lines(),
              std::vector<std::string>{"vlt/warning DEVICE-40 s1|rs|5e-07|1e-06"});
}

TEST(limiting, junction_and_gate_limits) {
    struct row {
        double v_old;
        double v_new;
        double expected;
        bool limited;
        char const* why;
    };
    // With the arguments 0.025 and 0.6 a step is flagged once it exceeds 2 * 0.025 = 0.05, but the
    // value is changed only if the new voltage is above 0.6. From 0.7 to 0.9 the step is 8 times
    // 0.025, giving 0.7 + 0.025 * ln(1 + 8), about 0.755. From -1.0 there is no forward voltage to
    // start from, so 0.8 becomes 0.025 * ln(0.8 / 0.025), about 0.087.
    row const pnj[] = {
        {0.7, 0.9, 0.7 + 0.025 * std::log(9.0), true, "forward step above vcrit: logarithmic"},
        {0.2, 0.5, 0.5, true, "below vcrit: flagged, unchanged"},
        {0.7, 0.72, 0.72, false, "a step within 2 vt"},
        {-1.0, 0.8, 0.025 * std::log(32.0), true, "from reverse bias"},
        {0.7, -5.0, -5.0, true, "a reverse step is never above vcrit"},
        {-1.0, -0.9, -0.9, true, "a small reverse step beyond 2 vt"},
    };
    for (row const& r : pnj) {
        SCOPED_TRACE(r.why);
        // A copy, because limit_pnj writes the limited voltage back into its first argument.
        double v = r.v_new;
        bool limited = false;
        device::limit_pnj(v, r.v_old, 0.025, 0.6, limited);
        EXPECT_NEAR(v, r.expected, 1e-15);
        EXPECT_EQ(limited, r.limited);
    }
    // A step of 0.02 needs no limiting, yet a flag already set stays set. One flag can thus gather
    // the result of several junctions, and the caller has to reset it before each round.
    bool limited = true;
    double v = 0.72;
    device::limit_pnj(v, 0.7, 0.025, 0.6, limited);
    EXPECT_TRUE(limited) << "the flag is never cleared";
    // Comparisons with NaN are false, so the step test does not succeed and no limiting is
    // reported; a NaN has to be caught elsewhere.
    double nan = std::nan("");
    limited = false;
    device::limit_pnj(nan, 0.7, 0.025, 0.6, limited);
    EXPECT_FALSE(limited);

    // A step of 2 from 1.0 is compressed to 0.4 * ln(1 + 2 / 0.4), which is 0.4 * ln(6), so the
    // result is about 1.717.
    double g = 3.0;
    limited = false;
    device::limit_fet(g, 1.0, 0.7, 0.025, limited);
    EXPECT_NEAR(g, 1.0 + 0.4 * std::log(6.0), 1e-15);
    EXPECT_TRUE(limited);
    // A step of 0.04 is small enough to pass unchanged, and exactly so, hence EXPECT_EQ.
    g = 1.04;
    limited = false;
    device::limit_fet(g, 1.0, 0.7, 0.025, limited);
    EXPECT_EQ(g, 1.04);
    EXPECT_FALSE(limited);
    // The mirror image of the first case: a step of -2 gives about 0.283, so the compression is
    // the same in both directions.
    g = -1.0;
    device::limit_fet(g, 1.0, 0.7, 0.025, limited);
    EXPECT_NEAR(g, 1.0 - 0.4 * std::log(6.0), 1e-15);
}

// f(x) = x - 2 (or x^2 - 2), counting its evaluations.
class newton_device : public star_device {
public:
    // Keeps x for df_newton, which gets no argument of its own.
    double f_newton(double x) override {
        ++evaluations;
        last = x;
        return square ? x * x - 2.0 : x - 2.0;
    }
    // Relies on f_newton having been called at the current x first; called before any evaluation,
    // the square case would give a slope of 0.
    double df_newton() override { return square ? 2.0 * last : 1.0; }
    int evaluations = 0;
    double last = 0.0;
    bool square = false;
};

TEST(scalar_newton, converges_tests_before_stepping_and_counts_its_iterations) {
    newton_device d;
    double x = 0.0;
    // From 0 the first pass has f = -2 and slope 1, so x becomes 2; the second finds f = 0 and
    // stops without a step. That makes two evaluations for a linear function.
    EXPECT_TRUE(d.loop_newton(&x, 1e-6, 1e-12, 1e-3, 50));
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(d.evaluations, 2);

    newton_device once;
    x = 0.0;
    // The single pass moves x to the root, but convergence is tested before stepping, so no pass
    // remains to confirm it. A false result therefore does not mean that x is wrong or unchanged.
    EXPECT_FALSE(once.loop_newton(&x, 1e-6, 1e-12, 1e-3, 1));
    EXPECT_EQ(x, 2.0) << "the step of the last iteration is taken, not tested";

    newton_device none;
    x = 0.0;
    // With no passes allowed the loop fails without evaluating the function.
    EXPECT_FALSE(none.loop_newton(&x, 1e-6, 1e-12, 1e-3, 0));
    EXPECT_EQ(none.evaluations, 0);

    newton_device root;
    root.square = true;
    // The start must not be 0, where the slope 2x vanishes. From 1 the iterates go to 1.5, then
    // about 1.4167, and on towards the square root of 2.
    x = 1.0;
    EXPECT_TRUE(root.loop_newton(&x, 1e-12, 1e-12, 0.0, 50));
    EXPECT_NEAR(x, std::sqrt(2.0), 1e-12);
}

} // namespace

TEST(device_manifests, each_kind_finds_its_own_and_a_cleanup_is_followed) {
    using granite::circuit::device_info::manifest;
    // Six kinds in turn, more than a thread remembers, twice over: every device reads its own
    // kind's manifest, the same object each time.
    std::vector<std::unique_ptr<voltaic_test::cubic_device>> kinds;
    std::vector<manifest const*> expected;
    for (int k = 0; k < 6; ++k) {
        std::string const type = "mfc_kind" + std::to_string(k);
        // Looking up a name not seen before creates its manifest, and the reference leads to the
        // registered object, so the display name set here is the one the devices report.
        manifest& m = manifest::lookup(type);
        m.display_name = "KIND " + std::to_string(k);
        kinds.push_back(std::make_unique<voltaic_test::cubic_device>());
        kinds.back()->set_type_name(type);
        // Addresses are kept because equal content would not prove that the registered object
        // itself was found.
        expected.push_back(&m);
    }
    // The second round asks again for kinds that later ones have displaced from the thread's
    // memory, so those have to be found anew and give the same object.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            EXPECT_EQ(&kinds[k]->get_device_info_manifest(), expected[k]) << k;
            EXPECT_EQ(kinds[k]->get_device_type_string(), "KIND " + std::to_string(k));
        }
    }
    // After a cleanup the kind's fresh manifest is found, not the deleted one. Run in a child
    // process: the cleanup deletes the manifests the other tests of this program registered.
    EXPECT_EXIT(
        {
            static_cast<void>(kinds[0]->get_device_info_manifest());
            manifest::cleanup();
            // Others first, so that the fresh one is unlikely to reuse the deleted one's place.
            for (int k = 0; k < 100; ++k) {
                // Each new name makes another manifest before "mfc_kind0" is registered again. The
                // outcome then leaves the child process as its exit code, 0 for a match, since a
                // check that failed in the child would not be counted in the parent.
                static_cast<void>(manifest::lookup("mfc_other" + std::to_string(k)));
            }
            manifest& fresh = manifest::lookup("mfc_kind0");
            fresh.display_name = "FRESH";
            bool const ok = &kinds[0]->get_device_info_manifest() == &fresh &&
                            kinds[0]->get_device_type_string() == "FRESH";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
