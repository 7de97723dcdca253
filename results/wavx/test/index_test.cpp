// Reading the index of files this library did not write: every malformed case ends in a status
// and a readable rest, never in a read past the end or an allocation the file cannot back.
#include "wavx_test_support.h"

#include "wavxapi/context.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/events.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using wavx_test::assemble;
using wavx_test::scratch;
using wavxapi::data;
using wavxapi::wavxfile;

// Compared character by character with error_text, including the line break and the indent of the
// second line, so a change of wording in the library has to be made here too.
std::string const csNoIndex =
    "ERROR: Specified wavx file does not contain an index table.\n"
    "       Run the wavxTool -addindex command on this wavx file and try again.";

TEST(wavx_index, malformed_files_get_their_status) {
    // The smallest entry the reader accepts. Rows below reuse it when the fault lies elsewhere in
    // the file, so that the context itself cannot cause the status.
    std::string const ok_context = "<context id='c' ttl='' typ='set'>\n</context>\n";
    std::string const good = assemble(true, false, "", ok_context);
    // The trailer is "!", the index offset and a line break, looked for in the last 19 bytes.
    // Nineteen x's push it out of that window, while the eight bytes of "trailing" leave it
    // inside. Rows that cut at rfind('!') keep a well-formed index and change only the offset.
    // Rows built by hand from header() use its size as the offset, because there the index follows
    // it directly.
    struct row {
        std::string bytes;
        // In these rows 1 means no trailer was found, 2 that the index could not be used, and 6
        // that a shape or type code is out of range.
        int status;
        // An empty text is a real expectation, not a wildcard: those rows must leave error_text
        // empty and report through the status alone.
        std::string text;
        char const* why;
    } const rows[] = {
        {"no trailer at all\n", 1, csNoIndex, "no ! in the last 19 bytes"},
        {good + std::string(19, 'x'), 1, csNoIndex, "the trailer pushed out of the last 19 bytes"},
        {good + "trailing", 0, "", "a few bytes after the trailer are tolerated"},
        {wavx_test::header(true, false) + "<index><header>\n!" +
             std::to_string(wavx_test::header(true, false).size()) + "\n",
         2, "ERROR: Index table XML is not well-formed.", "malformed XML"},
        {wavx_test::header(true, false) + "<index>\n<header>\n</header>\n<collections>\n" +
             ok_context + "</collections>\n</index>\n!" +
             std::to_string(wavx_test::header(true, false).size()) + "\n",
         2, "ERROR: Endianess not specified.", "no endianess"},
        {assemble(true, false, "", ok_context, "little"), 2,
         "ERROR: Invalid endianess.  Must be 'little' or 'big'.", "only the upper-case words"},
        {assemble(true, false, "", ""), 2, "ERROR: Unable to find any contexts.",
         "empty collections"},
        {good.substr(0, good.rfind('!')) + "!-5\n", 2, "ERROR: Index table XML is not well-formed.",
         "a negative index offset"},
        {good.substr(0, good.rfind('!')) + "!9999999\n", 2,
         "ERROR: Index table XML is not well-formed.", "an index offset past the end"},
        {assemble(true, false, "", "<context id='c' typ='set'>\n</context>\n"), 2, "",
         "a context without its title"},
        {assemble(true, false, "",
                  "<context id='c' ttl='' typ='set'>\n<data id='x' grp='4' typ='1' "
                  "off='90'>\n</data>\n</context>\n"),
         6, "", "shape 4"},
        {assemble(true, false, "",
                  "<context id='c' ttl='' typ='set'>\n<data id='x' grp='1' typ='0' "
                  "off='90'>\n</data>\n</context>\n"),
         6, "", "type 0"},
        {assemble(true, false, "",
                  "<context id='c' ttl='' typ='set'>\n<data id='x' grp='2' typ='6' "
                  "off='90'>\n</data>\n</context>\n"),
         6, "", "type 6"},
        {assemble(true, false, "",
                  "<context id='c' ttl='' typ='set'>\n<data id='x' grp='1444444444444444444' "
                  "typ='7' off='90'>\n</data>\n</context>\n"),
         6, "", "codes too large for arithmetic"},
        {assemble(true, false, "",
                  "<context id='c' ttl='' typ='set'>\n<data id='x' grp='2' "
                  "typ='1'>\n</data>\n</context>\n"),
         2, "", "a block without its offset"},
        {assemble(true, false, "",
                  "<context id='c' ttl='' typ='set'>\n<proplist>\n<prop key='k' "
                  "typ='2'/>\n</proplist>\n</context>\n"),
         2, "", "a property without its offset"},
        {assemble(true, false, "",
                  ok_context + "<context id='c' ttl='' typ='other'>\n</context>\n"),
         2, "", "one name with two types"},
        {assemble(true, false, "",
                  ok_context + "<context id='f' ttl='' typ='wavxfile'>\n</context>\n"),
         2, "", "a file entry without its path (a file object is never made by its kind)"},
        {assemble(true, false, "", "<!DOCTYPE index [<!ENTITY a 'aaaaaaaaaa'>]>" + ok_context), 2,
         "ERROR: Index table XML is not well-formed.", "a document type declaration is refused"},
    };
    scratch dir;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const p = dir.path("bad.wavx");
        wavx_test::write_file(p, r.bytes);
        {
            // Opened with access_existing, which can change a file, and not read-only. The scope
            // ends before the bytes are compared, so the check also covers whatever closing does
            // after a failed open.
            wavxfile f(p, wavxfile::access_existing);
            EXPECT_EQ(f.status, r.status);
            EXPECT_EQ(f.good, r.status == 0);
            EXPECT_EQ(f.error_text, r.text);
        }
        EXPECT_EQ(wavx_test::read_file(p), r.bytes); // never written to
    }
}

TEST(wavx_index, paths_that_cannot_be_opened) {
    scratch dir;
    // A read-only open must not create the file as a side effect, which the exists check below
    // confirms.
    wavxfile missing(dir.path("absent.wavx"), wavxfile::access_read_only);
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.error_text, "ERROR: Could not open wavxfile for reading.");
    EXPECT_FALSE(std::filesystem::exists(dir.path("absent.wavx")));
    // An empty name gives the scratch directory itself, which exists but is no file to read.
    wavxfile directory(dir.path(""), wavxfile::access_read_only);
    EXPECT_EQ(directory.status, 4);
    // The constructor that takes a format and a compress flag creates a file. Here the parent
    // directories do not exist, so the failure is the one for writing, 5 and not 4.
    wavxfile unwritable(dir.path("no/such/dir/x.wavx"), wavxapi::format_binary, false);
    EXPECT_EQ(unwritable.status, 5);
    EXPECT_EQ(unwritable.error_text, "ERROR: Could not open wavxfile for writing.");
}

// Records that claim more than the file holds: the block stays unloaded (and nothing is
// allocated for the claim, which ASan would show as an oversized allocation).
TEST(wavx_index, records_that_do_not_fit_load_nothing) {
    // One byte longer than the name given in the last row's index entry, so the record found at
    // the offset belongs to another block, and the mismatch only shows at the end of a very long
    // name.
    std::string const name(1000000, 'n');
    struct row {
        // A record starts with its name, shape, type and any counts, then the widths and the
        // values. The claims agree with themselves where possible: 2147483648 doubles of 8 bytes
        // are the stated 17179869184 bytes, so only a comparison with the file's size can refuse
        // them. The table's 65536 * 65536 cells are 2^32, which wraps to 0 in 32-bit arithmetic.
        std::string record;
        // Shape 1 is a single value, 2 a vector and 3 a table. Among the types, 1 is double and 5
        // is string. Both codes go into the index entry and must match the record, or the row
        // would test something else.
        int group;
        int type;
        std::string name;
        bool compressed;
        // More than a label: a row whose reason contains the word "text" is written as a text
        // file, the others as binary. Rewording a reason can change what its row tests.
        char const* why;
    } const rows[] = {
        {"DATA: x 1 1\n1 100 " + std::string(100, 'a') + "\n", 1, 1, "x", false,
         "a single width of 100"},
        {"DATA: x 2 1 2147483648\n1 17179869184 abc\n", 2, 1, "x", false,
         "a count of 2^31 in a small file"},
        {"DATA: x 2 4 2\n1 1 8 200 abc\n", 2, 4, "x", true, "a compressed length past the end"},
        {"DATA: x 2 5 1\n1000000000000 abc\n", 2, 5, "x", false, "a string length of 10^12"},
        {"DATA: x 1 5\n1000000000000 1000000000000 abc\n", 1, 5, "x", false,
         "a single string of 10^12"},
        {"DATA: x 3 1 65536 65536\n1 abc\n", 3, 1, "x", false, "a table of 2^32 cells"},
        {"DATA: x 2 5 1000000\n1 a\n", 2, 5, "x", false, "a string count above the bytes left"},
        {"DATA: x 2 1 3\n1.0 2.0\n", 2, 1, "x", false, "a text vector cut short"},
        {"DATA: x 2 1 2\n1.0 abc\n", 2, 1, "x", false, "a text value that is no number"},
        {"DATA: " + name + " 1 1\n1 8 abcdefgh\n", 1, 1, name.substr(1), false,
         "a 10^6-byte name that is not the block's"},
    };
    scratch dir;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        bool const text_values = std::string(r.why).find("text") != std::string::npos;
        // The record follows the header directly, so the header's length is the record's offset.
        // It is computed with the same two flags that are given to assemble below.
        std::size_t const at = wavx_test::header(!text_values, r.compressed).size();
        std::string const entry = "<context id='c' ttl='' typ='set'>\n<data id='" + r.name +
                                  "' grp='" + std::to_string(r.group) + "' typ='" +
                                  std::to_string(r.type) + "' off='" + std::to_string(at) +
                                  "'>\n</data>\n</context>\n";
        std::string const p = dir.path("bad.wavx");
        wavx_test::write_file(p, assemble(!text_values, r.compressed, r.record, entry));
        wavxfile f(p, wavxfile::access_read_only);
        // The index is well-formed in each row, so opening has to succeed; the fault comes to
        // light only when the record is read.
        ASSERT_TRUE(f.good) << f.error_text;
        data* block = f.contexts.at("c")->data_items.at(r.name);
        block->read_data();
        EXPECT_FALSE(block->loaded);
        // Only the rows with a vector of doubles get past this cast. For them a value asked of the
        // unloaded block is 0.0, and no array may have been allocated. The other rows are checked
        // through the loaded flag alone.
        if (auto* v = dynamic_cast<wavxapi::data_vector_double*>(block)) {
            EXPECT_EQ(v->get_value(0), 0.0);
            EXPECT_EQ(v->values, nullptr);
        }
    }
}

TEST(wavx_index, big_endian_values_are_reversed) {
    std::size_t const at = wavx_test::header(true, false).size();
    // The bytes 3F E0 followed by six zeros are 0.5 as a big-endian double. The explicit length 8
    // is needed because a string made from the bare literal would end at the first zero byte.
    std::string const d = "DATA: d 1 1\n1 8 " + std::string("\x3F\xE0\0\0\0\0\0\0", 8) + "\n";
    // Two four-byte values, each reversed on its own: FF FF FF FF is -1 and 00 00 00 07 is 7.
    // Reversing the eight bytes as one unit would swap the two.
    std::string const v =
        "DATA: v 2 3 2\n1 8 " + std::string("\xFF\xFF\xFF\xFF\0\0\0\x07", 8) + "\n";
    std::string const pr =
        "PLIST: 1 0 \nPROP: 3 1 l\n4 " + std::string("\xFF\xFF\xFF\xFE", 4) + "\n";
    // The offsets assume the order d, v, pr in which the records are joined below. The 12 skips
    // the line "PLIST: 1 0 " with its line break, because a property's offset points at its own
    // PROP line and not at the list.
    std::string const entry =
        "<context id='c' ttl='' typ='set'>\n<proplist>\n<prop key='l' typ='3' off='" +
        std::to_string(at + d.size() + v.size() + 12) +
        "'/>\n</proplist>\n<data id='d' grp='1' typ='1' off='" + std::to_string(at) +
        "'>\n</data>\n<data id='v' grp='2' typ='3' off='" + std::to_string(at + d.size()) +
        "'>\n</data>\n</context>\n";
    scratch dir;
    std::string const p = dir.path("big.wavx");
    wavx_test::write_file(p, assemble(true, false, d + v + pr, entry, "BIG"));
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    EXPECT_EQ(f.endianess, wavxapi::endian_big);
    auto* c = f.contexts.at("c");
    auto* single = dynamic_cast<wavxapi::data_single_double*>(c->data_items.at("d"));
    // The value field is read directly on the next line, so the block must be loaded first. The
    // vector below goes through get_value and needs no such call.
    single->read_data();
    EXPECT_EQ(single->value, 0.5);
    auto* longs = dynamic_cast<wavxapi::data_vector_long*>(c->data_items.at("v"));
    EXPECT_EQ(longs->get_value(0), -1);
    EXPECT_EQ(longs->get_value(1), 7);
    EXPECT_EQ((c->prop_get_val<std::int32_t, wavxapi::prop::prop_long>("l")), -2);
}

TEST(wavx_index, index_details) {
    scratch dir;
    std::string const p = dir.path("details.wavx");
    // The record belongs to a property named "other", while the index below points the property
    // "k" at it. The reader has to notice that the names differ and not take the 7 as the value of
    // "k".
    std::string const records = "PLIST: 1 0 \nPROP: 2 5 other\n7\n";
    std::size_t const at = wavx_test::header(false, false).size();
    // The first name uses the five predefined XML entities and must come back decoded. The two
    // elements named "twice" have the same type and are merged, unlike the pair with different
    // types that is refused above.
    std::string const idx =
        "<context id='a&amp;&lt;&gt;&quot;&apos;' ttl='t' typ='set'>\n</context>\n"
        "<context id='twice' ttl='' typ='set'>\n<proplist>\n<prop key='k' typ='2' off='" +
        std::to_string(at + 12) +
        "'/>\n<prop key='n' typ='6'/>\n</proplist>\n</context>\n"
        "<context id='twice' ttl='' typ='set'>\n<context id='inner' ttl='' "
        "typ='set'>\n</context>\n</context>\n";
    std::string file = assemble(false, false, records, idx);
    // No <format>: text.
    std::size_t const f0 = file.find("<format>");
    // Removes the whole element with its line break: "</format>" has 9 characters and the line
    // break makes 10.
    file.erase(f0, file.find("</format>\n") + 10 - f0);
    // The trailer is written anew from the place where the index now starts, so it stays right
    // wherever the erased element stood.
    std::size_t const idx_at = file.find("<index>");
    file = file.substr(0, file.rfind('!')) + "!" + std::to_string(idx_at) + "\n";
    wavx_test::write_file(p, file);
    {
        wavxfile f(p, wavxfile::access_existing);
        ASSERT_TRUE(f.good) << f.error_text;
        EXPECT_EQ(f.read_format, wavxapi::format_text);
        EXPECT_EQ(f.contexts.count("a&<>\"'"), 1u);
        auto* twice = f.contexts.at("twice");
        EXPECT_EQ(twice->contexts.count("inner"), 1u);   // both elements fill one context
        EXPECT_NE(twice->obtain_proplist("n"), nullptr); // typ 6 without entries: an empty list
        // The offset names a record of another property: the default, and the file stays usable.
        EXPECT_EQ((twice->prop_get_val<std::int32_t, wavxapi::prop::prop_int>("k")), 0);
        // Setting the value must work after the failed read, and it must be saved when this scope
        // ends. The second open below therefore finds 9 and no longer the default.
        twice->prop_set_val<std::int32_t, wavxapi::prop::prop_int>("k", 9);
        EXPECT_EQ((twice->prop_get_val<std::int32_t, wavxapi::prop::prop_int>("k")), 9);
    }
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    EXPECT_EQ((f.contexts.at("twice")->prop_get_val<std::int32_t, wavxapi::prop::prop_int>("k")),
              9);
}

// Every byte value in a context name either comes back or is refused with a status: an index
// its own reader rejects is never written.
TEST(wavx_index, every_byte_in_a_name_round_trips_or_is_refused) {
    scratch dir;
    std::string const p = dir.path("bytes.wavx");
    // Counts the names refused at close. The total checked at the end leaves 256 - 157 = 99 byte
    // values that have to come back intact.
    int refused = 0;
    for (int b = 0; b < 256; ++b) {
        // The letters on both sides keep the byte away from the ends of the name. They also make a
        // byte from 0x80 up stand alone, which is not valid UTF-8. Built by appending, the name
        // keeps even a zero byte.
        std::string const name = std::string("a") + static_cast<char>(b) + "z";
        int status = 0;
        {
            wavxfile f(p + std::to_string(b), wavxapi::format_text, false);
            // An index without contexts is refused with status 2, as the table above shows. This
            // context keeps the file readable when the other one is left out.
            f.obtain_context("set", "plain", "");
            // The same name serves as context name, title, property key and block name, so one
            // pass tries the byte in four places of the index.
            auto* c = f.obtain_context("set", name, name);
            c->prop_set_val<std::string, wavxapi::prop::prop_string>(name, "v");
            c->set_data(name, new wavxapi::data_single_int(b));
            // Closed by hand because the status is needed; a destructor could not return it.
            status = f.close();
        }
        wavxfile f(p + std::to_string(b), wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << b << ": " << f.error_text;
        // Status 9 does not spoil the file: it still opened above, and only the refused context
        // must be missing from it.
        if (status == 9) {
            ++refused;
            EXPECT_EQ(f.contexts.count(name), 0u) << b;
            continue;
        }
        EXPECT_EQ(status, 0) << b;
        ASSERT_EQ(f.contexts.count(name), 1u) << b;
        auto* c = f.contexts.at(name);
        EXPECT_EQ(c->title, name);
        EXPECT_EQ(c->get_prop_string(name), "v");
        auto* block = dynamic_cast<wavxapi::data_single_int*>(c->data_items.at(name));
        block->read_data();
        EXPECT_EQ(block->value, b) << b;
    }
    // 0x00-0x1F less tab, line feed and carriage return, and the lone bytes 0x80-0xFF.
    EXPECT_EQ(refused, 29 + 128);
}

// A sample file cut at every byte: whatever is left, opening and loading everything ends in a
// status or in values, never in a crash or a read past the end (ASan and UBSan runs).
void load_everything(wavxapi::context* c) {
    // Values are not checked, since a cut file may rightly give any of them or none. What counts
    // is that each call returns.
    for (auto& [name, block] : c->data_items) {
        block->read_data();
        c->prop_get_val<double, wavxapi::prop::prop_double>("d");
        block->get_prop_string("s");
    }
    // Goes down into nested contexts, which the sample has, so their blocks are read too.
    for (auto& [name, child] : c->contexts) {
        load_everything(child);
    }
}

// Writes a small file with a vector, strings, a table, properties and a nested context, and
// returns its bytes. The path is fixed, so a second call in the same directory replaces the first
// file.
std::string sample_file(scratch const& dir, bool binary, bool compress) {
    std::string const p = dir.path("sample.wavx");
    {
        wavxfile f(p, binary ? wavxapi::format_binary : wavxapi::format_text, compress);
        auto* c = f.obtain_context("set", "c", "");
        // Declared after f, so v and s are destroyed before it. The blocks need method_copy:
        // anything f still writes while it is being closed must not point into these vectors.
        std::vector<double> v = {1, 2, 3};
        std::vector<std::string> s = {"a b", "c"};
        auto* vector = new wavxapi::data_vector_double(3, v.data(), data::method_copy);
        vector->prop_set_val<double, wavxapi::prop::prop_double>("d", 2.5);
        c->set_data("v", vector);
        c->set_data("s", new wavxapi::data_vector_string(2, s.data(), data::method_copy));
        // The table takes an array of row pointers. Its single row of two cells is the same pair
        // of strings that the vector s holds.
        std::string* rows[] = {s.data()};
        c->set_data("t", new wavxapi::data_table_string(1, 2, rows, data::method_copy));
        c->prop_set_val<std::string, wavxapi::prop::prop_string>("s", "text");
        c->obtain_context("set", "d", "")->set_data("x", new wavxapi::data_single_string("xy"));
    }
    // Read only after the scope above has ended the file object, so that the index and the trailer
    // are on disk.
    return wavx_test::read_file(p);
}

TEST(wavx_index, truncation_at_every_byte) {
    scratch dir;
    for (bool binary : {false, true}) {
        // One flag sets both choices, so the two samples are plain text and compressed binary.
        std::string const whole = sample_file(dir, binary, binary);
        std::size_t const index = whole.find("<index>");
        std::string const tail = whole.substr(index);
        // The index without its last line, so that a trailer with another offset can be put behind
        // it.
        std::string const trailer_free = tail.substr(0, tail.rfind('!'));
        // Starts with an empty file and stops one byte short of the whole one.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            // A new name each time: rewriting one file makes the file system flush it at close.
            std::string const p =
                dir.path("cut" + std::to_string(binary) + "_" + std::to_string(cut) + ".wavx");
            // The plain cut, and the records cut with the index kept behind them.
            wavx_test::write_file(p, whole.substr(0, cut));
            {
                wavxfile f(p, wavxfile::access_read_only);
                // A wavxfile is itself a context, so the walk can start at the file. It is also
                // made when the open failed, without a look at f.good, because a failed open must
                // leave an object that can be used.
                load_everything(&f);
            }
            // Here the records are cut but the index survives. With cut = 100 the index starts at
            // byte 100 and the trailer says !100, while the offsets inside still refer to the
            // whole file. Blocks may then point into the index or past the end.
            if (cut < index) {
                std::string const q = p + ".kept";
                wavx_test::write_file(q, whole.substr(0, cut) + trailer_free + "!" +
                                             std::to_string(cut) + "\n");
                // Opened with access_existing this time, so closing a damaged file that may be
                // written is covered as well.
                wavxfile f(q, wavxfile::access_existing);
                load_everything(&f);
            }
        }
    }
}

TEST(wavx_index, a_full_walk_fires_in_tree_order) {
    scratch dir;
    std::string const p = dir.path("walk.wavx");
    {
        wavxfile f(p, wavxapi::format_binary, false);
        f.obtain_context("set", "A", "")->set_data("b", new wavxapi::data_single_double(1));
    }
    std::vector<std::string> events;
    std::vector<boost::signals2::connection> connections;
    // The generic names and those with a type are connected side by side, so the log shows in
    // which order the two fire for one context.
    for (char const* name : {"context:begin", "context:begin:wavxfile", "context:begin:set",
                             "proplist:begin", "proplist:end", "data:begin", "data:end",
                             "context:end:set", "context:end:wavxfile", "context:end"}) {
        // The handler holds a reference to the local events vector, and name is captured by value
        // because the loop variable changes.
        connections.push_back(wavxapi::connect_event(
            name, [&events, name](std::any&, std::any&) { events.emplace_back(name); }));
    }
    // Opened with the handlers already connected. The expected list holds the walk alone, so
    // opening must not fire any of these events.
    wavxfile f(p, wavxfile::access_read_only);
    f.walk_full_hierarchy(std::any());
    // The connections do not end by themselves when the vector goes. Left in place, the handlers
    // would write to the destroyed events vector when a later test fires the same names.
    for (auto& c : connections) {
        c.disconnect();
    }
    // On the way in the generic event comes before the typed one, and on the way out after it, so
    // the pairs nest. Each property list comes before the children, and it fires even though none
    // was filled here. The block "b" has its own list between data:begin and data:end.
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "context:begin", "context:begin:wavxfile", "proplist:begin", "proplist:end",
                  "context:begin", "context:begin:set", "proplist:begin", "proplist:end",
                  "data:begin", "proplist:begin", "proplist:end", "data:end", "context:end:set",
                  "context:end", "context:end:wavxfile", "context:end"}));
}

} // namespace
