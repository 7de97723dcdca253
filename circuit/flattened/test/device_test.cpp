#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/names.h"

#include "test_devices.h"

#include <osprey/mem_info.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using granite::circuit::id;
using granite::circuit::test::plain_device;
using granite::circuit::test::rc_device;
namespace reducer = granite::circuit::reducer;

// The base answers are what the report, the dump and the reducer rely on for every device
// kind that does not override them.
TEST(device, base_hooks) {
    granite::circuit::names n;
    plain_device d;
    EXPECT_EQ(d.get_language(), granite::language::evIdNone);
    EXPECT_TRUE(d.get_id().empty());
    EXPECT_EQ(d.get_shared_param(), nullptr);

    d.set_type_name("a_type_name_longer_than_the_small_buffer");
    d.set_id(n.get_map(id::evDevice).add_name("x1"));
    d.set_language(granite::language::evIdPspice);
    EXPECT_EQ(d.get_display_device_type(), "a_type_name_longer_than_the_small_buffer");
    EXPECT_EQ(d.get_name(), "x1");
    EXPECT_EQ(d.get_reducer_device_type(), reducer::evOther);
    EXPECT_EQ(d.get_reducer_rc_val(), 0.0);

    std::ostringstream report;
    d.dump_report(report);
    EXPECT_EQ(report.str(), "");

    // The type name's text is shared by every device of the kind: none of it is the device's.
    osprey::mem_info info("device");
    d.extract_mem_usage(info);
    EXPECT_EQ(info.size, 0U);
    EXPECT_EQ(d.get_self_size(), sizeof(granite::circuit::device));
}

// A device points at its kind's one copy of the type name: the name outlives the text it was
// given, and devices named alike (however given) read the same text.
TEST(device, devices_of_a_kind_share_one_type_name) {
    plain_device unnamed;
    EXPECT_EQ(unnamed.get_type_name(), "");

    plain_device first;
    plain_device second;
    {
        std::string given = "a_kind_no_other_test_names";
        first.set_type_name(given);
        given.assign(40, 'x'); // the device does not read the text it was given
    }
    second.set_type_name(std::string("a_kind_no_other_test_names"));
    EXPECT_EQ(first.get_type_name(), "a_kind_no_other_test_names");
    EXPECT_EQ(&first.get_type_name(), &second.get_type_name());

    std::string const& interned =
        granite::circuit::device::intern_type_name("a_kind_no_other_test_names");
    EXPECT_EQ(&interned, &first.get_type_name());
    plain_device third;
    third.set_interned_type_name(interned);
    EXPECT_EQ(&third.get_type_name(), &interned);

    second.set_type_name("another_kind");
    EXPECT_EQ(second.get_type_name(), "another_kind");
    EXPECT_EQ(first.get_type_name(), "a_kind_no_other_test_names");
}

// The language is kept in 16 bits beside the type name's number, in the padding of the id:
// every identifier reads back as set, one beyond 16 bits is refused, and the container's
// fields take four words with the id.
TEST(device, the_language_reads_back_as_set) {
    namespace lang = granite::language;
    plain_device d;
    for (lang::et_id const l :
         {lang::evIdBase, lang::evIdVoltaic3, lang::evIdPspice, lang::evIdIsspice,
          lang::evIdSpectre, lang::evIdNone, static_cast<lang::et_id>(-32768),
          static_cast<lang::et_id>(32767)}) {
        d.set_language(l);
        EXPECT_EQ(d.get_language(), l);
    }
    d.set_type_name("a_kind_beside_the_language");
    for (lang::et_id const l :
         {static_cast<lang::et_id>(32768), static_cast<lang::et_id>(-32769)}) {
        EXPECT_THROW(d.set_language(l), std::out_of_range) << l;
        EXPECT_EQ(d.get_language(), static_cast<lang::et_id>(32767))
            << "a refused identifier changes nothing";
    }
    EXPECT_EQ(d.get_type_name(), "a_kind_beside_the_language")
        << "the language leaves the type name";
    static_assert(sizeof(granite::circuit::device) == 4 * sizeof(void*),
                  "vtable, id with language and type number, shared set");
}

TEST(device, copies_carry_the_container_fields) {
    granite::circuit::names n;
    rc_device source(reducer::evCapacitor, 1e-12);
    source.set_type_name("capacitor");
    source.set_id(n.get_map(id::evDevice).add_name("c1"));
    source.set_language(granite::language::evIdIsspice);

    rc_device target;
    target = source; // what a container does when it compacts
    EXPECT_EQ(target.get_type_name(), "capacitor");
    EXPECT_EQ(target.get_id(), source.get_id());
    EXPECT_EQ(target.get_language(), granite::language::evIdIsspice);
    EXPECT_EQ(target.get_reducer_device_type(), reducer::evCapacitor);
    EXPECT_EQ(target.get_reducer_rc_val(), 1e-12);
}

} // namespace
