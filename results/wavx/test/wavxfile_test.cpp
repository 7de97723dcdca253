// The file object end to end: exact records, lazy reading, updates, save-as and the faults
// mended on the way (writes that destroyed files, reads that silenced them).
#include "wavx_test_support.h"

#include "wavxapi/blocks.h"
#include "wavxapi/context.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <regex>
#include <sys/resource.h>

namespace {

using wavx_test::read_file;
using wavx_test::scratch;
using wavxapi::data;
using wavxapi::wavxfile;

// Dates and user names differ between runs and machines, so each is replaced by a fixed letter
// before files are compared. The pattern stops at the next opening bracket, so the created and
// updated stamps are replaced separately and the text between them stays: a date of
// 20240101T000000 becomes D.
std::string normalise_stamps(std::string text) {
    text = std::regex_replace(text, std::regex("<date>[^<]*</date>"), "<date>D</date>");
    return std::regex_replace(text, std::regex("<user>[^<]*</user>"), "<user>U</user>");
}

// Common fixture: a text file with one context and two vectors of two values. The file object goes
// out of scope on return, which completes the file, so callers can read or reopen the path at
// once.
void write_tran(std::string const& path) {
    wavxfile f(path, wavxapi::format_text, false);
    auto* tran = f.obtain_context("set", "tran", "");
    double times[] = {0, 1e-3};
    double values[] = {0, 0.6321205588};
    tran->set_data("Times", new wavxapi::data_vector_double(2, times, data::method_copy));
    tran->set_data("Values", new wavxapi::data_vector_double(2, values, data::method_copy));
}

// Cuts the file at fixed offsets, each the sum of the lengths before it: 85 bytes of header, 16 of
// context record up to 101, 46 for Times up to 147 and 47 for Values up to 194. One byte more in a
// record shifts all that follows, including the offsets 101 and 147 in the index and the 194 in
// the trailer.
TEST(wavx_file, text_file_byte_for_byte) {
    scratch dir;
    std::string const p = dir.path("tran.wavx");
    write_tran(p);
    std::string const bytes = read_file(p);
    std::string const head = wavx_test::header(false, false);
    // Fatal, since the offsets below assume this length.
    ASSERT_EQ(head.size(), 85u);
    EXPECT_EQ(bytes.substr(0, 85), head);
    // The number before the name is its length, 4 for tran.
    EXPECT_EQ(bytes.substr(85, 16), "STRUC: 1 4 tran\n");
    // After the name stand the shape, the element type and the count: 2 for a vector, 1 for
    // double, then two values. The first two come back in the index as grp and typ, and the index
    // offset points at the start of this line.
    EXPECT_EQ(bytes.substr(101, 46), "DATA: Times 2 1 2\n0.0000000e+00 1.0000000e-03\n");
    // Text keeps seven decimals, so 0.6321205588 is rounded to 6.3212056e-01. Tests that read it
    // back therefore expect 0.63212056 and not the number given to the block.
    EXPECT_EQ(bytes.substr(147, 47), "DATA: Values 2 1 2\n0.0000000e+00 6.3212056e-01\n");
    // The trailer counts the bytes ahead of the index, so stamps of another length do not alter it
    // and can be normalised without touching the rest.
    EXPECT_EQ(normalise_stamps(bytes.substr(194)),
              "<index>\n<header>\n<created>\n<date>D</date>\n<user>U</user>\n</created>\n"
              "<updated>\n<date>D</date>\n<user>U</user>\n</updated>\n<format>TEXT</format>\n"
              "<endianess>LITTLE</endianess>\n</header>\n<collections>\n"
              "<context id='tran' ttl='' typ='set'>\n"
              "<data id='Times' grp='2' typ='1' off='101'>\n</data>\n"
              "<data id='Values' grp='2' typ='1' off='147'>\n</data>\n"
              "</context>\n</collections>\n</index>\n!194\n");
}

// Opening creates the blocks from the index without their values; a vector is loaded when
// get_value first asks for an element. The destructor of a file opened for update could write, so
// the comparison after the scope shows that loading values does not count as a change.
TEST(wavx_file, reopened_values_load_on_first_use_and_closing_changes_nothing) {
    scratch dir;
    std::string const p = dir.path("tran.wavx");
    write_tran(p);
    std::string const before = read_file(p);
    {
        wavxfile f(p, wavxfile::access_existing);
        ASSERT_TRUE(f.good) << f.error_text;
        // Update mode matters here: with read-only access the unchanged bytes at the end would
        // prove little.
        EXPECT_EQ(f.open_mode, wavxfile::open_update);
        auto* tran = f.obtain_context("set", "tran", "");
        ASSERT_NE(tran, nullptr);
        auto* times = dynamic_cast<wavxapi::data_vector_double*>(tran->data_items.at("Times"));
        ASSERT_NE(times, nullptr);
        // The flag is looked at before and after get_value, so the order of these three checks is
        // the test itself.
        EXPECT_FALSE(times->loaded);
        EXPECT_EQ(times->get_value(1), 1e-3);
        EXPECT_TRUE(times->loaded);
        auto* values = dynamic_cast<wavxapi::data_vector_double*>(tran->data_items.at("Values"));
        EXPECT_EQ(values->get_value(1), 0.63212056);
    }
    EXPECT_EQ(read_file(p), before);
}

// The offset of the first occurrence of what in bytes, or npos.
std::string record_after(std::string const& bytes, std::string const& start, std::size_t length) {
    // Returns up to length bytes from the first match. A start that is not found gives an empty
    // string, so the caller sees a failed comparison instead of an exception from substr.
    std::size_t const at = bytes.find(start);
    return at == std::string::npos ? "" : bytes.substr(at, length);
}

// The expected lengths add up the DATA line, the byte count, the raw bytes and a line feed. For x
// that is 12, then 4 for the count, 8 for the double and 1, which makes 25. Raw values are
// little-endian, so 0.5 ends in E0 3F.
TEST(wavx_file, binary_records) {
    scratch dir;
    std::string const p = dir.path("records.wavx");
    {
        wavxfile f(p, wavxapi::format_binary, false);
        auto* c = f.obtain_context("set", "c", "");
        c->set_data("x", new wavxapi::data_single_double(0.5));
        std::int32_t ints[] = {1, 2, 3};
        c->set_data("v", new wavxapi::data_vector_int(3, ints, data::method_copy));
        // A vector of no elements still gets a record, with a byte count of 0 and nothing before
        // the closing line feed. The count alone makes it empty; the pointer is a valid one.
        c->set_data("e", new wavxapi::data_vector_int(0, ints, data::method_copy));
        c->set_data("m", new wavxapi::data_single_long(-1));
    }
    std::string const bytes = read_file(p);
    // The length is passed along with the literal because it holds zero bytes, at which a plain
    // conversion to std::string would stop.
    EXPECT_EQ(record_after(bytes, "DATA: x ", 25),
              std::string("DATA: x 1 1\n1 8 \0\0\0\0\0\0\xE0\x3F\n", 25));
    EXPECT_EQ(record_after(bytes, "DATA: v ", 32),
              std::string("DATA: v 2 4 3\n1 12 \1\0\0\0\2\0\0\0\3\0\0\0\n", 32));
    EXPECT_EQ(record_after(bytes, "DATA: e ", 19), "DATA: e 2 4 0\n1 0 \n");
    // The long type takes four bytes in the file, so -1 is FF four times over.
    EXPECT_EQ(record_after(bytes, "DATA: m ", 21),
              std::string("DATA: m 1 3\n1 4 \xFF\xFF\xFF\xFF\n", 21));
}

// Properties are written as a PLIST line with a path of list names, followed by PROP lines. The
// path is a count and then each name with its length: 2 1 A 1 B is A holding B, and 1 0 is a
// single name of no characters. In PROP: 5 4 deep, 5 is the type double and 4 the length of the
// name.
TEST(wavx_file, property_records) {
    scratch dir;
    std::string const p = dir.path("props.wavx");
    {
        wavxfile f(p, wavxapi::format_text, false);
        auto* c = f.obtain_context("set", "c", "");
        auto* v = new wavxapi::data_single_int(7);
        // Ends up in the file as an ordinary string property called Units, which is why the record
        // for Count is followed by a property list.
        v->set_units("V");
        c->set_data("Count", v);
        c->obtain_proplist("A")
            ->obtain_proplist("B")
            ->prop_set_val<double, wavxapi::prop::prop_double>("deep", 0.25);
        c->prop_set_val<std::string, wavxapi::prop::prop_string>("Units", "x");
        c->prop_set_val<double, wavxapi::prop::prop_double>("Units", 1.0); // another type: ignored
    }
    std::string const bytes = read_file(p);
    EXPECT_NE(bytes.find("DATA: Count 1 4\n7\nPLIST: 1 0 \nPROP: 1 5 Units\n1 V\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("PLIST: 2 1 A 1 B\nPROP: 5 4 deep\n2.5000000e-01\n"), std::string::npos);
    // The string must have survived the later double under the same name. The 1 in front of x is
    // the length of the value.
    EXPECT_NE(bytes.find("PROP: 1 5 Units\n1 x\n"), std::string::npos);
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    auto* c = f.contexts.at("c");
    EXPECT_EQ(c->get_prop_string("Units"), "x");
    EXPECT_EQ((c->obtain_proplist("A")
                   ->obtain_proplist("B")
                   ->prop_get_val<double, wavxapi::prop::prop_double>("deep")),
              0.25);
    EXPECT_EQ(c->data_items.at("Count")->get_units(), "V");
}

// Every shape and element type, in text, binary and compressed binary, with properties of every
// type, through a plain context; strings with blanks and line feeds come back unchanged.
class wavx_round_trip : public testing::TestWithParam<std::pair<wavxapi::et_format_type, bool>> {};

// Looks up a block by name and checks its type. The check is not fatal, because a gtest ASSERT
// cannot be used in a function that returns a value; on a mismatch the name is reported and a null
// pointer is returned.
template <class V> V* cast(wavxapi::context* c, std::string const& name) {
    auto* d = dynamic_cast<V*>(c->data_items.at(name));
    EXPECT_NE(d, nullptr) << name;
    return d;
}

// Writes a single, a vector and a table of each element type plus seven properties, reads one
// value back through the writer, then reopens the file read-only and compares. The doubles have at
// most three significant digits, so the seven decimals of text lose nothing and exact equality
// holds in all three forms.
TEST_P(wavx_round_trip, every_shape_and_element_type) {
    auto const [format, compress] = GetParam();
    scratch dir;
    std::string const p = dir.path("all.wavx");
    std::vector<double> doubles = {1.5, -2.25e-30, 3e300};
    std::vector<float> floats = {0.1f, -7.0f, 1e-20f};
    // The middle value is the smallest 32-bit integer. It is written as a subtraction because
    // 2147483648 does not fit an int, and the minus sign would be applied only afterwards.
    std::vector<std::int32_t> ints = {0, -2147483647 - 1, 2147483647};
    // Blanks, an empty string, line feeds, a tab and a carriage return are what a reader that
    // splits on white space would lose or merge.
    std::vector<std::string> strings = {"a b", "", "line\nfeed \t and\r\n more"};
    {
        wavxfile f(p, format, compress);
        auto* c = f.obtain_context("set", "all", "every kind");
        c->set_data("sd", new wavxapi::data_single_double(doubles[1]));
        c->set_data("sf", new wavxapi::data_single_float(floats[0]));
        c->set_data("sl", new wavxapi::data_single_long(ints[1]));
        c->set_data("si", new wavxapi::data_single_int(ints[2]));
        c->set_data("ss", new wavxapi::data_single_string(strings[2]));
        c->set_data("vd", new wavxapi::data_vector_double(3, doubles.data(), data::method_copy));
        c->set_data("vf", new wavxapi::data_vector_float(3, floats.data(), data::method_copy));
        c->set_data("vl", new wavxapi::data_vector_long(3, ints.data(), data::method_copy));
        c->set_data("vi", new wavxapi::data_vector_int(3, ints.data(), data::method_copy));
        c->set_data("vs", new wavxapi::data_vector_string(3, strings.data(), data::method_copy));
        double* drows[] = {doubles.data()};
        float* frows[] = {floats.data()};
        std::int32_t* irows[] = {ints.data()};
        std::string* srows[] = {strings.data()};
        // A table takes an array of row pointers; this one has one row of three columns, so drows
        // holds one pointer.
        c->set_data("td", new wavxapi::data_table_double(1, 3, drows, data::method_copy));
        c->set_data("tf", new wavxapi::data_table_float(1, 3, frows, data::method_copy));
        c->set_data("tl", new wavxapi::data_table_long(1, 3, irows, data::method_copy));
        c->set_data("ti", new wavxapi::data_table_int(3, 1, irows, data::method_copy));
        c->set_data("ts", new wavxapi::data_table_string(1, 3, srows, data::method_copy));
        using wavxapi::prop;
        c->prop_set_val<std::string, prop::prop_string>("p1", strings[2]);
        c->prop_set_val<std::int32_t, prop::prop_int>("p2", -5);
        c->prop_set_val<std::int32_t, prop::prop_long>("p3", -6);
        c->prop_set_val<float, prop::prop_float>("p4", 0.1f);
        c->prop_set_val<double, prop::prop_double>("p5", 1e-300);
        c->prop_set_val<std::uint32_t, prop::prop_uint>("p7", 4294967295u);
        c->prop_set_val<std::uint32_t, prop::prop_ulong>("p8", 7u);
        // The file stays open after the commit, so the two checks that follow read from a file
        // this same object is still writing.
        c->commit();
        EXPECT_FALSE(cast<wavxapi::data_vector_double>(c, "vd")->loaded); // dropped after writing
        EXPECT_EQ(cast<wavxapi::data_vector_double>(c, "vd")->get_value(2), 3e300); // and read back
    }
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    // Read-only access is given no format, so these two members can only have been learnt from the
    // file.
    EXPECT_EQ(f.read_format, format);
    EXPECT_EQ(f.read_compressed, compress);
    auto* c = f.obtain_context("set", "all", "");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->title, "every kind");
    // A single block exposes its value as a plain field, and reading a field loads nothing, so
    // read_data has to come first. The vectors below need no such call because get_value loads
    // them.
    auto single = [&](auto* block) {
        block->read_data();
        EXPECT_TRUE(block->loaded) << block->name;
        return block->value;
    };
    EXPECT_EQ(single(cast<wavxapi::data_single_double>(c, "sd")), doubles[1]);
    EXPECT_EQ(single(cast<wavxapi::data_single_float>(c, "sf")), floats[0]);
    EXPECT_EQ(single(cast<wavxapi::data_single_long>(c, "sl")), ints[1]);
    EXPECT_EQ(single(cast<wavxapi::data_single_int>(c, "si")), ints[2]);
    EXPECT_EQ(single(cast<wavxapi::data_single_string>(c, "ss")), strings[2]);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cast<wavxapi::data_vector_double>(c, "vd")->get_value(i), doubles[i]);
        EXPECT_EQ(cast<wavxapi::data_vector_float>(c, "vf")->get_value(i), floats[i]);
        EXPECT_EQ(cast<wavxapi::data_vector_long>(c, "vl")->get_value(i), ints[i]);
        EXPECT_EQ(cast<wavxapi::data_vector_int>(c, "vi")->get_value(i), ints[i]);
        EXPECT_EQ(cast<wavxapi::data_vector_string>(c, "vs")->get_value(i), strings[i]);
    }
    // Tables are loaded by an explicit read_data as well, before a row pointer is asked for.
    auto row = [&](auto* table, std::uint32_t r) {
        table->read_data();
        return table->get_row(r);
    };
    auto* td = row(cast<wavxapi::data_table_double>(c, "td"), 0);
    auto* tf = row(cast<wavxapi::data_table_float>(c, "tf"), 0);
    auto* tl = row(cast<wavxapi::data_table_long>(c, "tl"), 0);
    auto* ts = row(cast<wavxapi::data_table_string>(c, "ts"), 0);
    // Fatal, because the loop below indexes these pointers.
    ASSERT_TRUE(td && tf && tl && ts);
    auto* ti = cast<wavxapi::data_table_int>(c, "ti");
    ti->read_data();
    // Fatal too: the loop asks for rows 0 to 2.
    ASSERT_EQ(ti->get_num_rows(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(td[i], doubles[i]);
        EXPECT_EQ(tf[i], floats[i]);
        EXPECT_EQ(tl[i], ints[i]);
        EXPECT_EQ(ts[i], strings[i]);
        EXPECT_EQ(ti->get_row(i)[0], ints[i]);
    }
    using wavxapi::prop;
    EXPECT_EQ(c->get_prop_string("p1"), strings[2]);
    EXPECT_EQ((c->prop_get_val<std::int32_t, prop::prop_int>("p2")), -5);
    EXPECT_EQ((c->prop_get_val<std::int32_t, prop::prop_long>("p3")), -6);
    EXPECT_EQ((c->prop_get_val<float, prop::prop_float>("p4")), 0.1f);
    EXPECT_EQ((c->prop_get_val<double, prop::prop_double>("p5")), 1e-300);
    // This is the largest unsigned 32-bit value, so a path through a signed 32-bit number would
    // not bring it back.
    EXPECT_EQ((c->prop_get_val<std::uint32_t, prop::prop_uint>("p7")), 4294967295u);
    EXPECT_EQ((c->prop_get_val<std::uint32_t, prop::prop_ulong>("p8")), 7u);
    // p2 was stored as prop_int. Both property types carry std::int32_t, so it is the property's
    // own type and not the C++ type that makes the lookup miss and give 0.
    EXPECT_EQ((c->prop_get_val<std::int32_t, prop::prop_long>("p2")), 0); // another type
}

// The same three forms as in wavx_test::forms. Each pair reaches the test through GetParam as
// format and compress.
INSTANTIATE_TEST_SUITE_P(formats, wavx_round_trip,
                         testing::Values(std::make_pair(wavxapi::format_text, false),
                                         std::make_pair(wavxapi::format_binary, false),
                                         std::make_pair(wavxapi::format_binary, true)));

// Text numbers were parsed with the stream's reader, which refuses what its writer prints for
// NaN and the infinities: the whole vector then failed to load.
TEST(wavx_file, text_keeps_nan_and_infinities) {
    scratch dir;
    std::string const p = dir.path("special.wavx");
    double const inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {1, std::nan(""), inf, -inf, 2};
    {
        wavxfile f(p, wavxapi::format_text, false);
        f.obtain_context("set", "c", "")
            ->set_data("v", new wavxapi::data_vector_double(5, v.data(), data::method_copy));
    }
    wavxfile f(p, wavxfile::access_read_only);
    auto* back = dynamic_cast<wavxapi::data_vector_double*>(f.contexts.at("c")->data_items.at("v"));
    EXPECT_EQ(back->get_value(0), 1.0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(back->get_value(1)));
    EXPECT_EQ(back->get_value(2), inf);
    EXPECT_EQ(back->get_value(3), -inf);
    EXPECT_EQ(back->get_value(4), 2.0);
}

// The record reader took the name as one blank-delimited word, so a block whose name holds a
// blank was written but never read back.
TEST(wavx_file, names_with_blanks_load_back) {
    scratch dir;
    std::string const p = dir.path("blanks.wavx");
    std::vector<double> v = {1, 2};
    {
        wavxfile f(p, wavxapi::format_binary, true);
        auto* c = f.obtain_context("set", "a context", "");
        c->set_data("Bin Values", new wavxapi::data_vector_double(2, v.data(), data::method_copy));
        c->set_data("Bin", new wavxapi::data_vector_double(1, v.data(), data::method_copy));
    }
    wavxfile f(p, wavxfile::access_read_only);
    auto* c = f.contexts.at("a context");
    auto* bins = dynamic_cast<wavxapi::data_vector_double*>(c->data_items.at("Bin Values"));
    EXPECT_EQ(bins->get_value(1), 2.0);
    auto* bin = dynamic_cast<wavxapi::data_vector_double*>(c->data_items.at("Bin"));
    EXPECT_EQ(bin->get_value(0), 1.0);
}

// An update writes its records and a complete new index behind the old trailer, and the last
// trailer is the one that counts: reopened, the file shows both tran and more.
TEST(wavx_file, update_appends_after_the_old_trailer) {
    scratch dir;
    std::string const p = dir.path("update.wavx");
    write_tran(p);
    std::string const before = read_file(p);
    {
        wavxfile f(p, wavxfile::access_existing);
        f.obtain_context("set", "more", "")->set_data("x", new wavxapi::data_single_double(2.0));
    }
    std::string const after = read_file(p);
    // Fatal, because substr throws when its start lies past the end of the string.
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before); // the old index and trailer stay intact
    EXPECT_EQ(after.substr(before.size(), 16), "STRUC: 1 4 more\n");
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    EXPECT_EQ(f.contexts.size(), 2u);
    auto* x = dynamic_cast<wavxapi::data_single_double*>(f.contexts.at("more")->data_items.at("x"));
    x->read_data();
    EXPECT_EQ(x->value, 2.0);
}

// A second context is added first so that one remains when tran is gone; a file without contexts
// opens with status 2.
TEST(wavx_file, removing_a_context_rewrites_the_index) {
    scratch dir;
    std::string const p = dir.path("remove.wavx");
    write_tran(p);
    {
        wavxfile f(p, wavxfile::access_existing);
        f.obtain_context("set", "keep", "");
    }
    {
        wavxfile f(p, wavxfile::access_existing);
        f.remove_context("tran");
    }
    std::string const bytes = read_file(p);
    // Each update leaves the earlier index and trailer in the file, so both searches run from the
    // end. The digits after the last exclamation mark must be the position of the last index.
    std::size_t const trailer = bytes.rfind('!');
    EXPECT_EQ(bytes.substr(trailer + 1), std::to_string(bytes.rfind("<index>")) + "\n");
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    EXPECT_EQ(f.contexts.count("tran"), 0u);
    EXPECT_EQ(f.contexts.count("keep"), 1u);
}

// Saves a compressed binary file as text under another name and checks both sides: the copy is
// complete, and the object keeps its own format and its pending block. The values of v have to
// come from the source file and those of w from memory, so the save draws on both.
TEST(wavx_file, save_as_another_path_in_text_leaves_the_object_as_it_was) {
    scratch dir;
    std::string const p = dir.path("source.wavx");
    std::string const q = dir.path("copy.wavx");
    {
        wavxfile f(p, wavxapi::format_binary, true);
        std::vector<double> v = {1, 2, 3};
        f.obtain_context("set", "c", "")
            ->set_data("v", new wavxapi::data_vector_double(3, v.data(), data::method_copy));
    }
    wavxfile f(p, wavxfile::access_existing);
    // A block made in memory and first written by the save-as keeps its values for this file.
    std::vector<double> w = {4, 5};
    f.contexts.at("c")->set_data("w",
                                 new wavxapi::data_vector_double(2, w.data(), data::method_copy));
    EXPECT_EQ(f.save_as(q, "TEXT", false), 0);
    // No side file with this suffix may remain next to the copy.
    EXPECT_FALSE(std::filesystem::exists(q + ".index"));
    EXPECT_EQ(f.format, wavxapi::format_binary);
    EXPECT_TRUE(f.compress);
    EXPECT_TRUE(f.changed == false);
    auto* wv = dynamic_cast<wavxapi::data_vector_double*>(f.contexts.at("c")->data_items.at("w"));
    // At this point w is in copy.wavx but not in source.wavx. Dropping its values now would lose
    // them for this object, since its own file has no record to load them from.
    EXPECT_TRUE(wv->loaded);
    {
        wavxfile copy(q, wavxfile::access_read_only);
        ASSERT_TRUE(copy.good) << copy.error_text;
        EXPECT_EQ(copy.read_format, wavxapi::format_text);
        auto* v =
            dynamic_cast<wavxapi::data_vector_double*>(copy.contexts.at("c")->data_items.at("v"));
        EXPECT_EQ(v->get_value(2), 3.0);
        auto* cw =
            dynamic_cast<wavxapi::data_vector_double*>(copy.contexts.at("c")->data_items.at("w"));
        EXPECT_EQ(cw->get_value(1), 5.0);
    }
    // Closed by hand because source.wavx is reopened below while f is still in scope. This is the
    // write that puts w into it.
    f.close();
    wavxfile again(p, wavxfile::access_read_only);
    auto* back =
        dynamic_cast<wavxapi::data_vector_double*>(again.contexts.at("c")->data_items.at("w"));
    EXPECT_EQ(back->get_value(1), 5.0);
}

// Saving onto the file being read truncated it before its values were copied.
TEST(wavx_file, save_onto_its_own_path) {
    scratch dir;
    std::string const p = dir.path("own.wavx");
    write_tran(p);
    {
        wavxfile f(p, wavxfile::access_existing);
        ASSERT_EQ(f.save(wavxapi::format_binary, true), 0);
        EXPECT_EQ(f.read_format, wavxapi::format_binary);
        auto* times = dynamic_cast<wavxapi::data_vector_double*>(
            f.contexts.at("tran")->data_items.at("Times"));
        EXPECT_EQ(times->get_value(1), 1e-3); // read from the new file
        f.obtain_context("set", "later", "")->set_data("x", new wavxapi::data_single_double(4.0));
    }
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    EXPECT_EQ(f.read_format, wavxapi::format_binary);
    EXPECT_TRUE(f.read_compressed);
    auto* values =
        dynamic_cast<wavxapi::data_vector_double*>(f.contexts.at("tran")->data_items.at("Values"));
    // Still the eight digits of the original text record; the conversion to binary adds no further
    // loss.
    EXPECT_EQ(values->get_value(1), 0.63212056);
    auto* x =
        dynamic_cast<wavxapi::data_single_double*>(f.contexts.at("later")->data_items.at("x"));
    x->read_data();
    EXPECT_EQ(x->value, 4.0);
    // The scratch directory held own.wavx alone, so another entry could only have come from the
    // save.
    for (auto const& entry :
         std::filesystem::directory_iterator(std::filesystem::path(p).parent_path())) {
        EXPECT_EQ(entry.path().filename(), "own.wavx") << "no temporary left behind";
    }
}

// Both refusals are reported by the return value, 3 without a path and 5 for a directory that does
// not exist. They leave good set, and in the first case status stays 0, so a refused save does not
// spoil the object.
TEST(wavx_file, save_without_a_path_and_to_an_unwritable_target) {
    wavxfile none;
    EXPECT_EQ(none.save(wavxapi::format_text, false), 3);
    EXPECT_EQ(none.error_text, "ERROR: You cannot call write without a path to write to.");
    EXPECT_TRUE(none.good);
    EXPECT_EQ(none.status, 0);
    scratch dir;
    wavxfile f(dir.path("a.wavx"), wavxapi::format_binary, false);
    EXPECT_EQ(f.save_as(dir.path("no/such/dir/b.wavx"), wavxapi::format_text, false), 5);
    EXPECT_TRUE(f.good);
}

// The source is text and the copy binary, so its records cannot be carried over byte for byte: the
// values have to be loaded from a file opened for reading only and written anew.
TEST(wavx_file, a_read_only_file_saves_as_another_with_its_records) {
    scratch dir;
    std::string const p = dir.path("ro.wavx");
    write_tran(p);
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_EQ(f.open_mode, wavxfile::open_read);
    ASSERT_EQ(f.save_as(dir.path("copy.wavx"), wavxapi::format_binary, false), 0);
    wavxfile copy(dir.path("copy.wavx"), wavxfile::access_read_only);
    auto* v = dynamic_cast<wavxapi::data_vector_double*>(
        copy.contexts.at("tran")->data_items.at("Values"));
    EXPECT_EQ(v->get_value(1), 0.63212056);
}

// An existing file that is not a visualisation file (no index) was overwritten from offset 0
// by the records of a writer that opened it.
TEST(wavx_file, a_file_whose_index_cannot_be_read_is_never_written) {
    scratch dir;
    std::string const p = dir.path("other.txt");
    wavx_test::write_file(p, "somebody's notes\n");
    {
        wavxfile f(p, wavxapi::format_binary, true);
        EXPECT_FALSE(f.good);
        EXPECT_EQ(f.status, 1);
        f.obtain_context("set", "c", "")->set_data("x", new wavxapi::data_single_double(1.0));
    }
    EXPECT_EQ(read_file(p), "somebody's notes\n");
}

// A lazy read that failed left the shared stream in its failed state: every later read and
// write of the file did nothing, and the file was closed without its index.
TEST(wavx_file, a_failed_lazy_read_leaves_the_file_usable) {
    scratch dir;
    std::string const p = dir.path("bad_offset.wavx");
    // The double 1.0 as eight little-endian bytes ending in F0 3F. The explicit length keeps the
    // zero bytes.
    std::string const records =
        "DATA: ok 1 1\n1 8 " + std::string("\0\0\0\0\0\0\xF0\x3F", 8) + "\n";
    // The record follows the header directly, so its offset is the size of the header: 87 here,
    // two more than for text because BINARY is two characters longer. The flags must be the ones
    // given to assemble, or the entry would point into the wrong place.
    std::size_t const at = wavx_test::header(true, false).size();
    wavx_test::write_file(
        p, wavx_test::assemble(true, false, records,
                               "<context id='c' ttl='' typ='set'>\n"
                               "<data id='far' grp='1' typ='1' off='999999'>\n</data>\n"
                               "<data id='ok' grp='1' typ='1' off='" +
                                   std::to_string(at) + "'>\n</data>\n</context>\n"));
    {
        wavxfile f(p, wavxfile::access_existing);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* far =
            dynamic_cast<wavxapi::data_single_double*>(f.contexts.at("c")->data_items.at("far"));
        far->read_data();
        // The failed load shows in loaded staying false, with the value at zero.
        EXPECT_FALSE(far->loaded);
        EXPECT_EQ(far->value, 0.0);
        f.contexts.at("c")->set_data("new", new wavxapi::data_single_double(3.0));
    }
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    auto* ok = dynamic_cast<wavxapi::data_single_double*>(f.contexts.at("c")->data_items.at("ok"));
    ok->read_data();
    EXPECT_EQ(ok->value, 1.0);
    auto* fresh =
        dynamic_cast<wavxapi::data_single_double*>(f.contexts.at("c")->data_items.at("new"));
    fresh->read_data();
    EXPECT_EQ(fresh->value, 3.0);
}

// An index entry naming another file created that file when the index was read.
TEST(wavx_file, reading_an_entry_for_a_missing_file_creates_nothing) {
    scratch dir;
    std::string const p = dir.path("holder.wavx");
    std::string const text =
        wavx_test::assemble(true, false, "",
                            "<context id='c' ttl='' typ='set'>\n</context>\n"
                            "<context id='m' ttl='t' typ='wavxfile' wavxfile='missing.wavx'/>\n");
    wavx_test::write_file(p, text);
    // Both kinds of access run on the same holder, and the byte comparison after the loop covers
    // the two of them. The second could write on closing but has no change to save.
    for (auto access : {wavxfile::access_read_only, wavxfile::access_existing}) {
        wavxfile f(p, access);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* child = dynamic_cast<wavxfile*>(f.contexts.at("m"));
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->good);
        EXPECT_EQ(child->status, 4);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing.wavx")));
    EXPECT_EQ(read_file(p), text);
}

// Holder and child lie in sub and the entry gives the child by its bare name. It has to be
// resolved against the holder's directory: directly under the scratch directory there is no
// child.wavx.
TEST(wavx_file, a_referenced_file_is_read_from_the_holders_directory_and_keeps_its_entry) {
    scratch dir;
    std::filesystem::create_directories(dir.path("sub"));
    {
        // Goes out of scope before the holder is opened, so the child is complete and has its
        // index by then.
        wavxfile child(dir.path("sub/child.wavx"), wavxapi::format_binary, false);
        child.obtain_context("set", "inner", "")
            ->set_data("x", new wavxapi::data_single_double(6.0));
    }
    std::string const p = dir.path("sub/holder.wavx");
    wavx_test::write_file(
        p,
        wavx_test::assemble(true, false, "",
                            "<context id='c' ttl='' typ='set'>\n</context>\n"
                            "<context id='k' ttl='' typ='wavxfile' wavxfile='child.wavx'/>\n"
                            "<context id='self' ttl='' typ='wavxfile' wavxfile='holder.wavx'/>\n"));
    {
        wavxfile f(p, wavxfile::access_existing);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* k = dynamic_cast<wavxfile*>(f.contexts.at("k"));
        ASSERT_TRUE(k->good) << k->error_text;
        auto* x =
            dynamic_cast<wavxapi::data_single_double*>(k->contexts.at("inner")->data_items.at("x"));
        x->read_data();
        EXPECT_EQ(x->value, 6.0);
        auto* self = dynamic_cast<wavxfile*>(f.contexts.at("self"));
        EXPECT_FALSE(self->good); // a file naming itself is not opened again
        // Gives the close a change to save, which makes it write a new index with the entries for
        // the other files in it.
        f.obtain_context("set", "new", "");
    }
    // Rewriting the index keeps the entry as it was written, relative to the holder.
    EXPECT_NE(read_file(p).find("wavxfile='child.wavx'"), std::string::npos);
    wavxfile f(p, wavxfile::access_read_only);
    // The kept entry must also work: opened from the rewritten index, the child is found again.
    EXPECT_TRUE(dynamic_cast<wavxfile*>(f.contexts.at("k"))->good);
}

// A block 4 GiB or more was written with its byte count cut to 32 bits.
TEST(wavx_file, a_block_of_4_gib_is_refused_with_a_status) {
    scratch dir;
    std::string const p = dir.path("huge.wavx");
    static double never_read = 0;
    {
        wavxfile f(p, wavxapi::format_binary, false);
        auto* c = f.obtain_context("set", "c", "");
        // Borrowed, because a copying block would have to read 4 GiB from the address of one
        // double. For the same reason the size must be refused before a value is touched.
        c->set_data("huge",
                    new wavxapi::data_vector_double(1u << 29, &never_read, data::method_borrow));
        // Added after the block that is refused, so finding it in the file shows that the writer
        // went on.
        c->set_data("small", new wavxapi::data_single_double(1.0));
        EXPECT_EQ(f.close(), 8);
        EXPECT_FALSE(f.good);
    }
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    EXPECT_EQ(f.contexts.at("c")->data_items.count("huge"), 0u);
    EXPECT_EQ(f.contexts.at("c")->data_items.count("small"), 1u);
}

// A full disk left a file without an index and nobody was told.
TEST(wavx_file, a_failed_write_is_reported_and_an_update_leaves_the_old_file) {
    scratch dir;
    std::string const p = dir.path("full.wavx");
    write_tran(p);
    std::string const before = read_file(p);
    struct sigaction ignore {};
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored
    // the write fails with an error, which the file object can notice.
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_action {};
    sigaction(SIGXFSZ, &ignore, &old_action);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered; a process without privileges could not raise the hard limit
    // again.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // The statuses are kept and checked once the limit is back. It holds for the whole process,
    // including test output sent to a file, and a fatal check in between would return with the
    // limit still in force.
    int update_status = 0;
    int new_status = 0;
    {
        std::vector<double> big(10000, 1.0);
        wavxfile f(p, wavxfile::access_existing);
        f.obtain_context("set", "big", "")
            ->set_data("v",
                       new wavxapi::data_vector_double(10000, big.data(), data::method_borrow));
        update_status = f.close();
        wavxfile g(dir.path("new.wavx"), wavxapi::format_binary, false);
        g.obtain_context("set", "big", "")
            ->set_data("v",
                       new wavxapi::data_vector_double(10000, big.data(), data::method_borrow));
        new_status = g.close();
    }
    // The limit is restored before the signal action: in the other order a write in between could
    // still end the process.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &old_action, nullptr);
    EXPECT_EQ(update_status, 7);
    EXPECT_EQ(new_status, 7);
    // Part of the big block may have reached the file before the limit was hit; none of it may
    // remain.
    EXPECT_EQ(read_file(p), before);
}

// The compression flag is given together with text, and both the header and the index record it.
// Opening gives status 2, which tells a file with an index but no contexts from one whose index
// cannot be read, where the status is 1.
TEST(wavx_file, a_new_file_alone_reads_back_as_having_no_contexts) {
    scratch dir;
    std::string const p = dir.path("empty.wavx");
    { wavxfile f(p, wavxapi::format_text, true); }
    std::string const bytes = read_file(p);
    EXPECT_NE(bytes.find("COMPRESS: 1\n"), std::string::npos);
    EXPECT_NE(bytes.find("<compressed/>\n"), std::string::npos);
    wavxfile f(p, wavxfile::access_read_only);
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.error_text, "ERROR: Unable to find any contexts.");
}

// The flag does not change how text values are written: 1.25 appears as 1.2500000e+00. The reader
// must not try to unpack the record because of the flag.
TEST(wavx_file, text_format_with_compression_flag_keeps_text_values) {
    scratch dir;
    std::string const p = dir.path("tc.wavx");
    {
        wavxfile f(p, wavxapi::format_text, true);
        std::vector<double> v = {1.25};
        f.obtain_context("set", "c", "")
            ->set_data("v", new wavxapi::data_vector_double(1, v.data(), data::method_copy));
    }
    EXPECT_NE(read_file(p).find("DATA: v 2 1 1\n1.2500000e+00\n"), std::string::npos);
    wavxfile f(p, wavxfile::access_read_only);
    EXPECT_EQ(dynamic_cast<wavxapi::data_vector_double*>(f.contexts.at("c")->data_items.at("v"))
                  ->get_value(0),
              1.25);
}

// Values compressed ahead of the commit (outside a writer's lock) give the file the commit
// alone gives, byte for byte; values changed after packing, or a level changed, are written as
// they are then; formats without compression pack nothing.
TEST(wavx_file, values_packed_before_the_commit_write_the_same_file) {
    scratch dir;
    // The level is set by a free function and outlasts each file object, so a destructor puts it
    // back to 9 however the test ends, a fatal check included.
    struct compression_level {
        ~compression_level() { wavxapi::set_compression_level(9); }
    } const restore;
    // A slow sine with a small quadratic term, long and varied enough for levels 1 and 9 to give
    // different bytes, which the last check relies on.
    std::vector<double> ramp(5000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = std::sin(1e-3 * double(i)) + 1e-9 * double(i * i);
    }
    std::vector<float> floats = {0.5f, -1.0f, 3.0f};
    std::vector<std::int32_t> ints = {1, -2, 3, 4, 5, 6};
    std::vector<std::string> strings = {"a b", "", "c"};
    enum class et_step { none, pack, pack_then_change, pack_then_level, pack_then_bypass };
    auto write = [&](std::string const& path, wavxapi::et_format_type format, bool compress,
                     et_step step, int level = 9) {
        // Set on each call, because a call with pack_then_level leaves the level at 1.
        wavxapi::set_compression_level(level);
        wavxfile f(path, format, compress);
        auto* c = f.obtain_context("set", "run", "");
        // Nested contexts, one with write_flag off, make sure that packing ahead and the commit
        // alone treat the whole tree alike.
        auto* inner = c->obtain_context("transient", "inner", "");
        auto* hidden = c->obtain_context("set", "hidden", "");
        hidden->write_flag = false;
        // A copy for each call: set_value on a borrowing block would otherwise put 42 into
        // ramp[7], and later files would no longer match the reference.
        std::vector<double> borrowed = ramp; // the block writes into it
        auto* values = new wavxapi::data_vector_double(5000, borrowed.data(), data::method_borrow);
        c->set_data("vd", values);
        c->set_data("vf", new wavxapi::data_vector_float(3, floats.data(), data::method_copy));
        c->set_data("vs", new wavxapi::data_vector_string(3, strings.data(), data::method_copy));
        // Two rows of three, the second starting at the fourth of the six integers.
        std::int32_t* irows[] = {ints.data(), ints.data() + 3};
        c->set_data("ti", new wavxapi::data_table_int(2, 3, irows, data::method_copy));
        c->set_data("sd", new wavxapi::data_single_double(2.5));
        inner->set_data("Values",
                        new wavxapi::data_vector_double(5000, ramp.data(), data::method_copy));
        hidden->set_data("h", new wavxapi::data_vector_double(3, ramp.data(), data::method_copy));
        if (step != et_step::none) {
            c->pack_data();
        }
        if (step == et_step::pack_then_change) {
            // The change goes through the block, so the bytes packed a moment ago no longer count
            // and the commit has to write the 42.
            values->set_value(7, 42.0);
        }
        if (step == et_step::pack_then_bypass) {
            values->values[7] = 42.0; // past the setters: the packed bytes stand
        }
        if (step == et_step::pack_then_level) {
            // The values were packed at level 9; the commit now has to compress them again at 1.
            wavxapi::set_compression_level(1);
        }
        c->commit();
        // borrowed is declared after f and so is destroyed before it. Closing here finishes the
        // file while that array still exists.
        EXPECT_EQ(f.close(), 0) << f.error_text;
    };
    for (auto const& form : wavx_test::forms) {
        std::string const plain = dir.path(std::string(form.label) + "_plain.wavx");
        std::string const packed = dir.path(std::string(form.label) + "_packed.wavx");
        write(plain, form.format, form.compress, et_step::none);
        write(packed, form.format, form.compress, et_step::pack);
        // Compared inside EXPECT_TRUE so that a mismatch prints the label and not two files of
        // thousands of values.
        EXPECT_TRUE(normalise_stamps(read_file(packed)) == normalise_stamps(read_file(plain)))
            << form.label;
    }
    // The block packs only numeric values in memory.
    std::vector<double> three = {1, 2, 3};
    wavxapi::data_vector_double numbers(3, three.data(), data::method_copy);
    wavxapi::data_vector_string texts(3, strings.data(), data::method_copy);
    wavxapi::data_single_double single(1.0);
    wavxapi::data_vector_double empty(0, nullptr, data::method_copy);
    // The result says whether anything was packed. Strings, a single value and a vector of no
    // elements give false, which is no error.
    EXPECT_TRUE(numbers.pack_values());
    EXPECT_FALSE(texts.pack_values());
    EXPECT_FALSE(single.pack_values());
    EXPECT_FALSE(empty.pack_values());

    std::string const changed = dir.path("changed.wavx");
    write(changed, wavxapi::format_binary, true, et_step::pack_then_change);
    {
        wavxfile f(changed, wavxfile::access_read_only);
        auto* v =
            dynamic_cast<wavxapi::data_vector_double*>(f.contexts.at("run")->data_items.at("vd"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->get_value(7), 42.0);
        // The neighbour keeps its old value, so the record was written anew as a whole and not
        // just at index 7.
        EXPECT_EQ(v->get_value(8), ramp[8]);
    }
    // The commit copies the packed bytes: a value changed behind the block's back after packing
    // is not in the file.
    std::string const bypassed = dir.path("bypassed.wavx");
    write(bypassed, wavxapi::format_binary, true, et_step::pack_then_bypass);
    EXPECT_TRUE(normalise_stamps(read_file(bypassed)) ==
                normalise_stamps(read_file(dir.path("compressed_plain.wavx"))));
    std::string const levelled = dir.path("levelled.wavx");
    std::string const at_one = dir.path("at_one.wavx");
    write(levelled, wavxapi::format_binary, true, et_step::pack_then_level);
    write(at_one, wavxapi::format_binary, true, et_step::none, 1);
    EXPECT_TRUE(normalise_stamps(read_file(levelled)) == normalise_stamps(read_file(at_one)));
    // Gives the check before it its meaning: if levels 1 and 9 produced the same bytes, that
    // comparison would hold even with the change of level ignored.
    EXPECT_FALSE(normalise_stamps(read_file(at_one)) ==
                 normalise_stamps(read_file(dir.path("compressed_plain.wavx"))));
}

// A number beyond the two known ones gives a readable name and not an empty string.
TEST(wavx_file, endianess_names) {
    EXPECT_EQ(wavxfile::map_endianess(0), "BIG");
    EXPECT_EQ(wavxfile::map_endianess(1), "LITTLE");
    EXPECT_EQ(wavxfile::map_endianess(2), "unknown");
}

} // namespace
