// Structures: members, typed values, and their two records.
#include "resdb_test_support.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/structure.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using resdb_test::f64;
using resdb_test::str;
using resdb_test::u64;
using resdbapi::structure;

namespace {

// Checks a structure from three sides: its member table, its typed values, and the description and
// values records it writes and reads back. The helper builds the common case, a double at index 0,
// an int at 1 and a string at 2, and returns a fresh one to the calling test. Expected bytes come
// from the u64, f64 and str helpers, so a writer and reader that share a mistake still fail.
structure vis() {
    structure s("yvals");
    EXPECT_TRUE(s.add_double_member("v"));
    EXPECT_TRUE(s.add_int_member("i"));
    EXPECT_TRUE(s.add_string_member("s"));
    return s;
}

} // namespace

TEST(resdb_structure, members_take_the_next_index_once) {
    structure s = vis();
    EXPECT_FALSE(s.add_int_member("v")) << "a name is added once, whatever its type";
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.get_member_index("s"), 2u);
    EXPECT_EQ(s.get_member_name(1), "i");
    EXPECT_EQ(s.get_member_type(0), structure::type_double);
    EXPECT_THROW((void)s.get_member_index("w"), resdbapi::invalid_member);
    EXPECT_THROW((void)s.get_member_name(3), resdbapi::invalid_member);
    EXPECT_THROW((void)s.get_member_type(3), std::out_of_range);
}

TEST(resdb_structure, values_keep_their_type) {
    structure s = vis();
    s.set_value<double>(0, 1.5);
    s.set_value("i", 7);
    s.set_value("s", "text");
    EXPECT_EQ(s.get_value<double>(0), 1.5);
    EXPECT_EQ(s.get_value<int>(1), 7);
    EXPECT_EQ(s.get_value<std::string>(2), "text");

    struct row {
        std::function<void()> call;
        char const* text;
    };
    // The message ends with the key the caller used, index or name. In the first row the literal 3
    // is an int and is not converted for the double member 0, so the type error results; index 3
    // and "vout" match no member at all.
    row const rows[] = {
        {[&] { s.set_value(0, 3); },
         "resdbapi::invalid_member_type: Invalid member type lookup requested: 0"},
        {[&] { s.set_value<double>(3, 1.0); },
         "resdbapi::invalid_member: Invalid member lookup requested: 3"},
        {[&] { s.set_value<double>("i", 1.0); },
         "resdbapi::invalid_member_type: Invalid member type lookup requested: i"},
        {[&] { s.set_value<double>("vout", 1.0); },
         "resdbapi::invalid_member: Invalid member lookup requested: vout"},
        {[&] { (void)s.get_value<int>(0); },
         "resdbapi::invalid_member_type: Invalid member type lookup requested: 0"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            r.call();
            // Without this line a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (resdbapi::invalid const& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
    }
    EXPECT_EQ(s.get_value<double>(0), 1.5) << "a failed set changes nothing";

    structure copy = s;
    copy.set_value<double>(0, 9.0);
    EXPECT_EQ(s.get_value<double>(0), 1.5) << "a copy is independent";
}

TEST(resdb_structure, description_and_values_records) {
    structure s = vis();
    s.set_value<double>(0, 0.5);
    s.set_value(1, -1);
    s.set_value(2, "ab");
    std::ostringstream info;
    s.write_info(info);
    // The record is a member count, then name and type code in index order, with 0 for double, 1
    // for int and 2 for string: 8 + 3 * (8 + 1 + 8) = 59 bytes.
    EXPECT_EQ(info.str(), u64(3) + str("v") + u64(0) + str("i") + u64(1) + str("s") + u64(2));
    std::ostringstream values;
    s.write_data(values);
    EXPECT_EQ(values.str(), f64(0.5) + std::string(8, '\xff') + str("ab"))
        << "an int -1 is eight 0xff bytes";

    std::istringstream info_in(info.str());
    // The description must be read first, because the values record holds no count, names or types
    // to tell read_data what comes next.
    structure back("yvals", info_in);
    std::istringstream values_in(values.str());
    back.read_data(values_in);
    EXPECT_EQ(back.get_value<double>(0), 0.5);
    EXPECT_EQ(back.get_value<int>(1), -1);
    EXPECT_EQ(back.get_value<std::string>(2), "ab");

    std::ostringstream empty;
    structure().write_info(empty);
    EXPECT_EQ(empty.str(), u64(0));
}

TEST(resdb_structure, reading_keeps_the_low_32_bits_and_skips_unknown_types) {
    structure s;
    s.add_int_member("i");
    std::istringstream in(u64(0x1234567800000005ULL));
    s.read_data(in);
    EXPECT_EQ(s.get_value<int>(0), 5);

    // The count covers the entries stored, not the members kept: "b" has the unknown code 7, so
    // its entry is consumed and dropped.
    std::istringstream desc(u64(3) + str("a") + u64(0) + str("b") + u64(7) + str("c") + u64(2));
    structure d("x", desc);
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.get_member_index("c"), 1u)
        << "the member after an unknown type takes the next index";
}

TEST(resdb_structure, text_forms_list_members_by_name) {
    structure s;
    s.add_int_member("b");
    s.add_double_member("a");
    s.set_value<double>("a", 0.5);
    s.set_value("b", 3);
    std::ostringstream line;
    line << s << structure();
    // Order follows the name, not the index: "b" was added first and has index 0, yet prints
    // second.
    EXPECT_EQ(line.str(), "{a=0.5,b=3}{}");
    testing::internal::CaptureStdout();
    s.debug("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "structure: name()\n    a: #1 type(0)\n    b: #0 type(1)\n");
}

TEST(resdb_structure, truncated_records_are_corrupt) {
    std::string const desc = u64(2) + str("ab") + u64(0) + str("c") + u64(2);
    // Each proper prefix of the 43 bytes is tried, from the empty stream to one byte short. A cut
    // at 26 ends cleanly after the first member, but the count still promises two.
    for (std::size_t cut = 0; cut < desc.size(); ++cut) {
        std::istringstream in(desc.substr(0, cut));
        structure s;
        EXPECT_THROW(s.read_info(in), resdbapi::corrupt_file) << cut;
    }
    // A count of 2^40 with nothing behind it must end as corrupt_file; an allocation error from
    // trusting the count would fail here.
    std::istringstream huge(u64(1ULL << 40));
    structure s;
    EXPECT_THROW(s.read_info(huge), resdbapi::corrupt_file);
}
