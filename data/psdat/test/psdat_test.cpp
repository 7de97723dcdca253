/*
 * Exercises psdatapi through real files in both directions. Write tests drive a file and its
 * analyses, then check the stored bytes or read them back through a second file object. Read tests
 * feed hand-built, damaged or cut blocks and check the outcome: usable data, valid set to false,
 * or an exception. A write runs in a fixed order: signals and headers, write_headers, one sweep
 * value plus its column values per point, then close. The last tests check header forms, number
 * parsing, signal copies, write failures and exception texts without reading a complete data file.
 */
#include "psdatapi/file.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using psdatapi::analysis;
using psdatapi::file;

// Gives each test a directory of its own, so fixed names such as "t.dat" can be reused between
// tests and rewritten inside one test.
class probe_files : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name separates tests within a process, and the process id separates parallel
        // runs of the same binary that share one temporary directory.
        dir = std::filesystem::temp_directory_path() /
              (std::string("psdat_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    // Returns the whole file as raw bytes. Binary mode matters because the data holds NULs and
    // arbitrary float bytes. A file that cannot be opened gives an empty string, so callers that
    // index into the result check its size or a known prefix first.
    static std::string slurp(std::string const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void spit(std::string const& p, std::string const& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller opens it for reading. Truncation lets loops rewrite one name
        // with shorter content.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::filesystem::path dir;
};

// Decodes a little-endian unsigned number by starting at its highest byte and shifting towards the
// lowest: the bytes DF 00 00 00 give 0xDF, that is 223. The range at to at + bytes must lie inside
// s, since nothing checks it here.
std::uint64_t le(std::string const& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        // Without the cast to unsigned char, a byte of 0x80 or more would be sign-extended where
        // char is signed and would set the higher bits of v.
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// Writes one analysis the way the output plug-in does; values of point p, column c, part z
// are p + 10 c + 0.5 z.
void write_analysis(file& f, std::vector<std::string> const& names, std::uint64_t points,
                    std::uint64_t size = 1, char const* kind = "Transient Analysis") {
    // The first name is the sweep, so names may not be empty; the rest are value columns. The
    // function must return void because ASSERT_TRUE below leaves it with a plain return.
    analysis& a = f.create_analysis();
    for (auto const& n : names) {
        a.add_signal(n);
    }
    a.headers["AllCol"] = "0";
    // AnaCols counts the sweep column too, so three names store 3 although only two of them carry
    // values.
    a.headers["AnaCols"] = std::to_string(names.size());
    // Holds the place of the point count, which is known only at close. The eight digits fix the
    // width, so the final count, such as 0x00000003, fits over it without moving the names that
    // follow.
    a.headers["AnaRows"] = "0x00000000";
    a.set_header_analysis(kind);
    a.set_header_circuit_name("rc.cir");
    a.set_header_circuit_subtitle("");
    a.set_header_data_size(size);
    a.set_header_run_date("01/02/24");
    a.set_header_run_time("10:11:12");
    a.set_header_tool_name("VOLTAIC");
    a.set_header_tool_version("4.0.0");
    a.set_header_sweep_param(names.front());
    a.set_header_start_sweep(0.0);
    a.set_header_end_sweep(1e-3);
    a.set_header_sweep_mode(1);
    a.set_header_temperature(27.0);
    // Headers must be complete before this call, because the sweep and value containers are placed
    // after the header and name texts.
    ASSERT_TRUE(a.write_headers());
    for (std::uint64_t p = 0; p < points; ++p) {
        // Each point is one sweep value followed by its column values, with the parts of a column
        // next to each other. For size 2 and two columns the order is a real, a imaginary, b real,
        // b imaginary.
        a.write_sweep_value(1e-6 * double(p));
        for (std::size_t c = 1; c < names.size(); ++c) {
            for (std::uint64_t z = 0; z < size; ++z) {
                // Uses c - 1 because column 0 is the sweep. Point 3 of the second value column is
                // 3 + 10 = 13, and its imaginary part is 13.5.
                a.write_value(double(p) + 10.0 * double(c - 1) + 0.5 * double(z));
            }
        }
    }
    // Writes the final point count into the headers, so the block is complete only after this
    // call.
    a.close();
}

TEST_F(probe_files, written_block_layout_is_exact) {
    {
        // The inner scope destroys the writing file before the bytes are read back, so buffered
        // output has reached the disk.
        file f(path("one.dat"), file::em_write);
        write_analysis(f, {"Time", "V(1)", "I(R1)"}, 3);
    }
    std::string const bytes = slurp(path("one.dat"));
    // Eight marker bytes open a block; the low digit of the last one carries the version, here 9.
    // The explicit length and the hex escapes make this a byte string, not text.
    std::string const marker("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xF9", 8);
    ASSERT_GE(bytes.size(), 63u);
    EXPECT_EQ(bytes.substr(0, 8), marker);
    EXPECT_EQ(bytes[8], 'I');
    // The inventory length is its own 13-byte header plus ten entries of 21 bytes: 13 + 210 = 223.
    // An entry is a letter, "=0x", sixteen hex digits and a NUL.
    EXPECT_EQ(le(bytes, 17, 4), 223u);
    EXPECT_EQ(bytes.substr(21, 21), std::string("i=0x0000000000000000\0", 21));
    // Inventory offsets count from the byte after the marker, so H=0xDF (223) means file position
    // 8 + 223.
    EXPECT_EQ(bytes.substr(42, 21), std::string("H=0x00000000000000DF\0", 21));

    auto join = [](std::vector<std::string> const& entries) {
        std::string out;
        for (auto const& e : entries) {
            out += e;
            out += '\0';
        }
        return out;
    };
    // EndSweep and CurTime are padded with zeros to 48 characters, which leaves room for a new
    // value of the same width in place.
    std::string const fixed = std::string(40, '0') + "0.001000";
    // The entries follow the case-insensitive order of their names, except CurTime, which comes
    // last. Empty values such as CirSub keep their entry, and AnaRows already shows the count that
    // close filled in.
    std::string const headers = join({"AllCol=0",
                                      "AnaCols=3",
                                      "Analysis=Transient Analysis",
                                      "AnaRows=0x00000003",
                                      "CirName=rc.cir",
                                      "CirSub=",
                                      "Complex=1",
                                      "DataType=0",
                                      "Date=01/02/24",
                                      "DigCols=0",
                                      "DigRows=0x00000000",
                                      "EndSweep=" + fixed,
                                      "Param1=Time",
                                      "Param2=",
                                      "ProgID=VOLTAIC",
                                      "RevNo=4.0.0",
                                      "StartSweep=0",
                                      "SweepMode=1",
                                      "Temp=27",
                                      "Time=10:11:12",
                                      "CurTime=" + fixed});
    std::string const names("Time\0V(1)\0I(R1)\0", 16);
    std::uint64_t const e = headers.size();
    std::uint64_t const m = names.size();
    // Each offset is the previous one plus a 13-byte container header and its payload. Here the
    // header texts take 362 bytes and the names 16, so n = 598, s = 627 and a = 627 + 13 + 1000 *
    // 8 = 8640.
    std::uint64_t const h = 223, n = 223 + 13 + e, s = n + 13 + m, a = s + 8013;
    EXPECT_EQ(le(bytes, 9, 8), a + 13 + 4000 * 2); // block size
    // N is the fourth inventory entry, so it starts after three entries of 21 bytes. The appended
    // NUL is part of the entry.
    EXPECT_EQ(
        bytes.substr(21 + 21 * 3, 21), "N=0x" + [&] {
            char t[20];
            std::snprintf(t, sizeof t, "%016llX", static_cast<unsigned long long>(n));
            return std::string(t);
        }() + std::string(1, '\0'));
    // Header container: kind, next 0, length 13 + E, entries.
    EXPECT_EQ(bytes[8 + h], 'H');
    EXPECT_EQ(le(bytes, 8 + h + 1, 8), 0u);
    EXPECT_EQ(le(bytes, 8 + h + 9, 4), 13 + e);
    EXPECT_EQ(bytes.substr(8 + h + 13, e), headers);
    EXPECT_EQ(bytes.substr(8 + n + 13, m), names);
    EXPECT_EQ(bytes[8 + s], 'S');
    // Sweep and value lengths count the payload plus 12, one less than the 13-byte container
    // header. The sweep holds 1000 doubles even though three points were written, which gives
    // 8012.
    EXPECT_EQ(le(bytes, 8 + s + 9, 4), 8012u);
    EXPECT_EQ(bytes[8 + a], 'A');
    EXPECT_EQ(le(bytes, 8 + a + 9, 4), 12u + 4000 * 2);
    // Containers keep their full capacity, so the file ends after 1000 rows of two floats: 8 +
    // 8640 + 13 + 8000 = 16661 bytes.
    EXPECT_EQ(bytes.size(), 8 + a + 13 + 4000 * 2);
}

TEST_F(probe_files, round_trip_of_headers_names_and_values) {
    {
        file f(path("rt.dat"), file::em_write);
        write_analysis(f, {"Time", "V(1)", "I(R1)"}, 1500);
    }
    file f(path("rt.dat"), file::em_read);
    ASSERT_TRUE(f.valid);
    ASSERT_EQ(f.analyses.size(), 1u);
    analysis& a = f.analyses[0];
    EXPECT_EQ(a.get_header("AnaCols"), "3");
    // 1500 points are 0x5DC, stored in the same eight digits as the placeholder.
    EXPECT_EQ(a.get_header("AnaRows"), "0x000005DC");
    EXPECT_EQ(a.get_header_num_points(), 1500u);
    EXPECT_EQ(a.get_header_num_signals(), 2u);
    EXPECT_EQ(a.get_header_analysis(), "Transient Analysis");
    EXPECT_EQ(a.get_header_tool_name(), "VOLTAIC");
    EXPECT_DOUBLE_EQ(a.get_header_end_sweep(), 1e-3);
    EXPECT_DOUBLE_EQ(a.get_header_temperature(), 27.0);
    // Reading takes the first name as the sweep, so signals holds value columns only and their
    // indexes start at 0. While writing, signals[0] is the sweep instead.
    ASSERT_EQ(a.signals.size(), 2u);
    EXPECT_EQ(a.signals[1].name, "I(R1)");
    EXPECT_EQ(a.signals[1].index, 1u);
    ASSERT_TRUE(a.sweep_values);
    EXPECT_EQ((*a.sweep_values)[1499], 1e-6 * 1499); // doubles come back exactly
    auto const* y = a.signals[1].get_y_values();
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->size(), 1500u);
    // Values are stored as floats and widened when read, so the expected number takes the same way
    // through float. Column 1 at point 1234 is 1244.
    EXPECT_EQ((*y)[1234], double(static_cast<float>(1234 + 10)));
    EXPECT_EQ(a.signals[0].get_sweep_values(), &*a.sweep_values);
}

// Point 1001 opens the second pair of containers; the chains link the pairs in order.
TEST_F(probe_files, containers_chain_in_pairs_of_a_thousand_points) {
    {
        file f(path("chain.dat"), file::em_write);
        write_analysis(f, {"Time", "a", "b"}, 2500);
    }
    std::string const bytes = slurp(path("chain.dat"));
    // The size in bytes of one sweep container plus one value container with two columns: 8013 +
    // 8013 = 16026. It is also the distance between two containers of the same kind.
    std::uint64_t const pair = 8013 + 13 + 4000 * 2;
    file f(path("chain.dat"), file::em_read);
    ASSERT_EQ(f.analyses.size(), 1u);
    auto const& inv = f.analyses[0].reader.inventory;
    std::uint64_t const s = inv.get_section_pos("S");
    std::uint64_t const a = inv.get_section_pos("A");
    // A next field counts from the start of its own container, so each link of a chain holds the
    // same distance, and 0 marks the last container. 2500 points need three pairs, the last one
    // half filled but stored in full.
    EXPECT_EQ(le(bytes, s + 1, 8), pair);
    EXPECT_EQ(le(bytes, a + 1, 8), pair);
    EXPECT_EQ(le(bytes, s + pair + 1, 8), pair);
    EXPECT_EQ(le(bytes, s + 2 * pair + 1, 8), 0u);
    EXPECT_EQ(le(bytes, a + 2 * pair + 1, 8), 0u);
    EXPECT_EQ(bytes.size(), s + 3 * pair);
    auto const* v = f.analyses[0].signals[0].get_y_values();
    ASSERT_NE(v, nullptr);
    for (std::size_t p = 0; p < 2500; ++p) {
        ASSERT_EQ((*v)[p], double(p)) << p;
    }
    EXPECT_EQ((*f.analyses[0].signals[1].get_y_values())[2499], 2509.0);
}

TEST_F(probe_files, complex_rows_interleave_real_and_imaginary_parts) {
    {
        file f(path("cx.dat"), file::em_write);
        write_analysis(f, {"Frequency", "a", "b"}, 4, 2, "AC Sweep");
    }
    file f(path("cx.dat"), file::em_read);
    ASSERT_EQ(f.analyses.size(), 1u);
    auto& a = f.analyses[0];
    EXPECT_EQ(a.get_header_data_size(), 2u);
    std::string const bytes = slurp(path("cx.dat"));
    // Skips the 13-byte container header to reach the first row. Its four floats are a real, a
    // imaginary, b real and b imaginary, so byte 12 starts the last one.
    std::uint64_t const row0 = a.reader.inventory.get_section_pos("A") + 13;
    EXPECT_EQ(le(bytes, row0 + 12, 4), std::bit_cast<std::uint32_t>(10.5f)); // b, imaginary part
    auto* b = &a.signals[1];
    EXPECT_EQ((*b->get_real_values())[3], 13.0);
    EXPECT_EQ((*b->get_imag_values())[3], 13.5);
    EXPECT_EQ((*a.signals[0].get_imag_values())[2], 2.5);
}

TEST_F(probe_files, sweep_only_analysis_has_an_empty_value_container) {
    {
        file f(path("s.dat"), file::em_write);
        write_analysis(f, {"Time"}, 5);
    }
    std::string const bytes = slurp(path("s.dat"));
    file f(path("s.dat"), file::em_read);
    ASSERT_EQ(f.analyses.size(), 1u);
    std::uint64_t const a = f.analyses[0].reader.inventory.get_section_pos("A");
    // With no value columns the payload is empty, and the length is the bare 12 that is added to a
    // payload.
    EXPECT_EQ(le(bytes, a + 9, 4), 12u);
    EXPECT_EQ(f.analyses[0].sweep_values->at(4), 4e-6);
    EXPECT_TRUE(f.analyses[0].signals.empty());
}

TEST_F(probe_files, analyses_follow_each_other) {
    {
        file f;
        // Path and mode must be set before write_file, which takes no arguments.
        f.path = path("two.dat");
        f.mode = file::em_write;
        f.write_file();
        write_analysis(f, {"Time", "v"}, 10);
        write_analysis(f, {"Frequency", "w", "x"}, 1001, 1, "AC Sweep");
        f.close();
    }
    file f(path("two.dat"), file::em_read);
    ASSERT_TRUE(f.valid);
    ASSERT_EQ(f.analyses.size(), 2u);
    auto const& first = f.analyses[0].reader.inventory;
    // The next field of the inventory container holds the block size, and adding it to the base of
    // the first block gives the start of the second.
    EXPECT_EQ(f.analyses[1].reader.inventory.start, first.base + first.container.next);
    EXPECT_EQ(f.analyses[1].get_header_analysis(), "AC Sweep");
    // With 1001 points the last one opens a second container pair, so this value, 1000 + 10, also
    // checks that the second block follows its own chain.
    EXPECT_EQ((*f.analyses[1].signals[1].get_y_values())[1000], 1010.0);
    // Signals of analyses moved into the list point at their analysis.
    EXPECT_EQ(f.analyses[1].signals[0].owner, &f.analyses[1]);
}

TEST_F(probe_files, unclosed_last_block_keeps_the_earlier_analyses) {
    {
        file f(path("open.dat"), file::em_write);
        write_analysis(f, {"Time", "v"}, 3);
        // This analysis is never closed, so its block stays unfinished when the file object goes
        // away.
        analysis& a = f.create_analysis();
        a.add_signal("Time");
        a.write_headers();
        a.write_sweep_value(1.0);
    }
    // The reader reports a rejected analysis on standard output and does not throw here, so the
    // text is captured for comparison.
    testing::internal::CaptureStdout();
    file f(path("open.dat"), file::em_read);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Invalid analysis\n");
    EXPECT_FALSE(f.valid);
    EXPECT_EQ(f.analyses.size(), 1u);
}

TEST_F(probe_files, unreadable_files_throw_invalid_section_h) {
    spit(path("empty.dat"), "");
    spit(path("text.dat"), "not a probe data file at all");
    for (std::string const& p : {path("missing.dat"), path("empty.dat"), path("text.dat")}) {
        SCOPED_TRACE(p);
        try {
            file f(p, file::em_read);
            // Reached only if the constructor accepts the file. FAIL returns from the test, so the
            // remaining paths are skipped.
            FAIL() << "no exception";
        } catch (psdatapi::invalid_section const& e) {
            EXPECT_STREQ(e.what(), "psdatapi::invalid_section: Invalid section: H");
        }
    }
}

// Blocks of versions 7 and 8, made by hand: 9-byte container headers, 4-byte next fields, and
// the older length conventions of the sweep and value containers.
struct block_builder {
    int version;
    std::string out;
    std::size_t header_size() const { return version == 9 ? 13 : 9; }
    // Encodes the low bytes of v in little-endian order, the inverse of le. The result does not
    // depend on the byte order of the host.
    static std::string word(std::uint64_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) {
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return s;
    }
    // The caller passes length instead of deriving it from the payload, because the length
    // conventions differ between container kinds and versions.
    std::string container(char kind, std::uint64_t next, std::uint64_t length,
                          std::string const& payload) const {
        return std::string(1, kind) + word(next, version == 9 ? 8 : 4) + word(length, 4) + payload;
    }
    // One block with the given headers, names, sweep values and rows of C float values.
    std::string block(std::string const& headers, std::string const& names,
                      std::vector<double> const& sweep, std::vector<float> const& values) const {
        std::string sp;
        for (double x : sweep) {
            sp += word(std::bit_cast<std::uint64_t>(x), 8);
        }
        std::string ap;
        for (float y : values) {
            ap += word(std::bit_cast<std::uint32_t>(y), 4);
        }
        std::size_t const hs = header_size();
        std::size_t const extra = version == 7 ? 8 : 12; // S and A lengths: payload plus this
        // The inventory has four entries of 21 bytes. In version 9 its length is 13 + 84 = 97, in
        // versions 7 and 8 it is 9 + 84 = 93, and the header container starts at that offset.
        std::size_t const inv_len = hs + 4 * 21;
        std::uint64_t const h = inv_len, n = h + hs + headers.size(), s = n + hs + names.size(),
                            a = s + hs + sp.size();
        auto entry = [](char const* name, std::uint64_t v) {
            char t[32];
            std::snprintf(t, sizeof t, "%s=0x%016llX", name, static_cast<unsigned long long>(v));
            return std::string(t) + '\0';
        };
        std::string const entries = entry("H", h) + entry("N", n) + entry("S", s) + entry("A", a);
        // The block size counts from the inventory container and leaves out the marker. It goes
        // into the next field of the inventory, while the other containers get 0 because each
        // chain has one link.
        std::uint64_t const size = a + hs + ap.size();
        // The physical order must match the offsets computed above: inventory, headers, names,
        // sweep, values. Version 9 gives the last marker byte 0xF9.
        return std::string(7, '\xFF') + static_cast<char>(0xF0 + version) +
               container('I', size, inv_len, entries) +
               container('H', 0, hs + headers.size(), headers) +
               container('N', 0, hs + names.size(), names) +
               container('S', 0, extra + sp.size(), sp) + container('A', 0, extra + ap.size(), ap);
    }
};

TEST_F(probe_files, versions_seven_to_nine_are_read) {
    // The explicit length keeps the embedded NULs, which a plain C string would end at. It must
    // equal the sum of the entries: 10 + 12 + 10 = 32.
    std::string const headers("AnaCols=3\0AnaRows=0x2\0Complex=1\0", 32);
    std::string const names("Time\0x\0y\0", 9);
    for (int version : {7, 8, 9}) {
        SCOPED_TRACE(version);
        block_builder b{version, {}};
        // The four floats form two rows of columns x and y, so x reads as 1, 3 and y as 2, 4.
        spit(path("v.dat"), b.block(headers, names, {0.5, 1.5}, {1, 2, 3, 4}));
        file f(path("v.dat"), file::em_read);
        ASSERT_TRUE(f.valid);
        ASSERT_FALSE(f.analyses.empty());
        ASSERT_EQ(f.analyses.size(), 1u);
        auto& a = f.analyses[0];
        EXPECT_EQ(a.reader.inventory.version, static_cast<std::uint64_t>(version));
        EXPECT_EQ(*a.sweep_values, (std::vector<double>{0.5, 1.5}));
        EXPECT_EQ(*a.signals[0].get_y_values(), (std::vector<double>{1, 3}));
        EXPECT_EQ(*a.signals[1].get_y_values(), (std::vector<double>{2, 4}));
        EXPECT_EQ(a.get_header("Analysis"), "none"); // initial headers stay
    }
    block_builder b{9, {}};
    std::string blk = b.block(headers, names, {0.5, 1.5}, {1, 2, 3, 4});
    // Byte 7 is the last marker byte; 0xFA would stand for version 10, which the reader does not
    // accept.
    blk[7] = static_cast<char>(0xFA);
    spit(path("fa.dat"), blk);
    EXPECT_THROW(file(path("fa.dat"), file::em_read), psdatapi::invalid_section);
}

TEST_F(probe_files, header_and_name_lists_from_other_writers) {
    // Names match without regard to case, so "anacols" lands in the existing AnaCols entry.
    // LoneText has no equals sign and serves as both name and value.
    std::string const headers = std::string("anacols=3") + '\0' + "AnaRows=0x1" + '\0' +
                                "ANAROWS=0x2" + '\0' + "Complex=1" + '\0' + "LoneText" + '\0';
    std::string const names("Time\0x\0x\0y\0", 11);
    block_builder b{9, {}};
    spit(path("o.dat"), b.block(headers, names, {1, 2}, {1, 2, 3, 4}));
    file f(path("o.dat"), file::em_read);
    ASSERT_EQ(f.analyses.size(), 1u);
    auto& a = f.analyses[0];
    EXPECT_EQ(a.get_header_num_points(), 2u);               // the later entry of the same name wins
    EXPECT_EQ(a.headers.find("AnaCols")->first, "AnaCols"); // the first spelling stays
    EXPECT_EQ(a.get_header("LoneText"), "LoneText");
    ASSERT_EQ(a.signals.size(), 2u); // a repeated name makes no second signal
    EXPECT_EQ(a.signals[1].name, "y");
    EXPECT_EQ(a.signals[1].index, 1u);
}

// One text may not hold a large part of the file (a container whose length runs through a huge
// file): texts stop at csMaxText bytes, and a longer one makes the analysis unreadable.
TEST_F(probe_files, texts_longer_than_the_limit_are_not_read) {
    std::string const names("Time\0x\0", 7);
    block_builder b{9, {}};
    std::uint64_t const limit = psdatapi::bitstream::csMaxText;
    struct row {
        std::uint64_t title_bytes; // the whole header text "Title=ttt..."
        bool readable;
        char const* why;
    } const rows[] = {
        {limit, true, "a text of the limit is read"},
        {limit + 1, false, "one byte more is refused"},
        {8 * limit, false, "far more is refused"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // "Title=" takes six characters, so the whole text, without its NUL, is exactly
        // title_bytes long. The limit applies to this whole text, not to the value alone.
        std::string const title = "Title=" + std::string(r.title_bytes - 6, 't');
        std::string const headers =
            std::string("AnaCols=2\0AnaRows=0x1\0Complex=1\0", 32) + title + '\0';
        spit(path("t.dat"), b.block(headers, names, {0.5}, {1}));
        // Keeps reader messages about refused rows out of the test output; their wording is not
        // compared.
        testing::internal::CaptureStdout();
        file f(path("t.dat"), file::em_read);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.valid, r.readable);
        if (r.readable) {
            ASSERT_EQ(f.analyses.size(), 1u);
            EXPECT_EQ(f.analyses[0].get_header("Title").size(), r.title_bytes - 6);
        }
    }
}

// Damaged blocks: every one ends the reading cleanly, with a clear outcome.
TEST_F(probe_files, damaged_blocks_fail_cleanly) {
    std::string const names("Time\0x\0y\0", 9);
    block_builder b{9, {}};
    auto make = [&](std::string const& headers) {
        return b.block(headers, names, {0.5, 1.5}, {1, 2, 3, 4});
    };
    std::string const good = make(std::string("AnaCols=3\0AnaRows=0x2\0Complex=1\0", 32));
    // The parts before the sweep container are the marker, the inventory header and entries, the
    // 32 header bytes and the 9 name bytes with their container headers: position 172. The value
    // container follows at 172 + 13 + 16 = 201. Changing the headers of good moves both.
    std::size_t const s_at = 8 + 13 + 84 + 13 + 32 + 13 + 9;
    std::size_t const a_at = s_at + 13 + 16;
    struct row {
        std::string bytes;
        bool readable; // the analysis is read, possibly without values
        bool values;   // column x can be read
        char const* why;
    };
    std::vector<row> rows = {
        {make(std::string("AnaCols=3\0AnaRows=0xFFFFFFFFFFFF\0Complex=1\0", 42)), false, false,
         "point count beyond the file"},
        {make(std::string("AnaCols=0\0AnaRows=0x2\0Complex=1\0", 32)), true, false,
         "no value columns"},
        {make(std::string("AnaCols=3\0AnaRows=0x2\0Complex=0\0", 32)), true, false, "value size 0"},
        {make(std::string("AnaCols=3\0AnaRows=0x2\0Complex=2\0", 32)), true, false,
         "rows larger than stored"},
    };
    std::string kindless = good;
    kindless[a_at] = 'Z';
    std::string cut_text = good;
    cut_text[8 + 13 + 84 + 13 + 31] = 'X'; // the last header loses its NUL
    std::string bad_size = good;
    std::uint64_t const huge = 1ull << 40;
    // Overwrites the block size, which follows the marker and the kind byte. memcpy stores host
    // byte order, which agrees with the file on a little-endian machine.
    std::memcpy(bad_size.data() + 9, &huge, 8);
    rows.push_back({good + "trailing", false, false, "bytes after the last block"});
    rows.push_back({kindless, true, false, "value container of the wrong kind"});
    rows.push_back({cut_text, false, false, "header text without its end"});
    rows.push_back({bad_size, false, false, "block size beyond the file"});
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        spit(path("d.dat"), r.bytes);
        testing::internal::CaptureStdout();
        try {
            file f(path("d.dat"), file::em_read);
            EXPECT_EQ(f.valid, r.readable);
            if (!f.analyses.empty()) {
                // Values are fetched on request, so an analysis can be readable while its values
                // are not. For such rows get_y_values must return null; an exception would reach
                // the handler below and fail the row.
                EXPECT_EQ(f.analyses[0].signals[0].get_y_values() != nullptr, r.values);
            } else {
                EXPECT_FALSE(r.readable);
            }
        } catch (psdatapi::invalid const& e) {
            // Rejection by exception is accepted for unreadable rows as well as valid being false.
            EXPECT_FALSE(r.readable) << e.what();
        }
        testing::internal::GetCapturedStdout();
    }
}

// Chains whose next fields end early or point backwards must end, not loop.
TEST_F(probe_files, broken_chains_end_the_read) {
    {
        file f(path("c.dat"), file::em_write);
        // 1500 points fill one container pair and open a second, so each chain has one link that
        // can be broken.
        write_analysis(f, {"Time", "v"}, 1500);
    }
    std::string const good = slurp(path("c.dat"));
    std::uint64_t s = 0;
    std::uint64_t a = 0;
    {
        file f(path("c.dat"), file::em_read);
        s = f.analyses[0].reader.inventory.get_section_pos("S");
        a = f.analyses[0].reader.inventory.get_section_pos("A");
    }
    struct row {
        std::uint64_t at;
        std::uint64_t next;
        bool sweep_ok;
        char const* why;
    } const rows[] = {
        {s + 1, 0, false, "sweep chain ends early"},
        {s + 1, ~std::uint64_t{0} - 10, false, "sweep chain wraps backwards"},
        {a + 1, 0, true, "value chain ends early"},
        {a + 1, 1ull << 50, true, "value chain leaves the file"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string bytes = good;
        std::memcpy(bytes.data() + r.at, &r.next, 8);
        spit(path("b.dat"), bytes);
        testing::internal::CaptureStdout();
        file f(path("b.dat"), file::em_read);
        testing::internal::GetCapturedStdout();
        // The sweep is read when the file is opened, so a broken sweep chain makes the file
        // invalid. A broken value chain leaves it valid and shows up as null when a column is
        // requested.
        EXPECT_EQ(f.valid, r.sweep_ok);
        if (r.sweep_ok && !f.analyses.empty()) {
            EXPECT_EQ(f.analyses[0].signals[0].get_y_values(), nullptr);
        }
    }
}

// A written file cut at every byte: each read ends in a clean outcome.
TEST_F(probe_files, truncation_at_every_byte_fails_cleanly) {
    std::string const names("Time\0x\0", 7);
    block_builder b{9, {}};
    std::string const good =
        b.block(std::string("AnaCols=2\0AnaRows=0x2\0Complex=1\0", 32), names, {1, 2}, {3, 4});
    // The bound leaves out the full length of 220 bytes, the one size that is complete. A cut of 0
    // gives an empty file.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        spit(path("t.dat"), good.substr(0, cut));
        testing::internal::CaptureStdout();
        try {
            file f(path("t.dat"), file::em_read);
            EXPECT_FALSE(f.valid);
            EXPECT_TRUE(f.analyses.empty());
        } catch (psdatapi::invalid_section const&) {
        }
        testing::internal::GetCapturedStdout();
    }
}

TEST(psdat_headers, setters_store_fixed_forms) {
    analysis a;
    a.set_header_end_sweep(0.001);
    EXPECT_EQ(a.get_header("EndSweep"), std::string(40, '0') + "0.001000");
    // set_header_end_sweep also stores its text as CurTime.
    EXPECT_EQ(a.get_header("CurTime"), a.get_header("EndSweep"));
    a.set_header_end_sweep(-2.5);
    // The sign takes one of the padding zeros, so the text keeps its 48 characters.
    EXPECT_EQ(a.get_header("EndSweep"), "-" + std::string(39, '0') + "2.500000");
    a.set_header_start_sweep(0.1);
    // Start sweep and temperature are stored with 17 significant digits, enough to recover the
    // same double, which is why 0.1 shows its rounding tail.
    EXPECT_EQ(a.get_header("StartSweep"), "0.10000000000000001");
    a.set_header_temperature(1e-30);
    EXPECT_EQ(a.get_header("Temp"), "1.0000000000000001e-30");
    a.set_header_sweep_mode(3);
    EXPECT_EQ(a.get_header_sweep_mode(), 3u);
    a.headers["analysis"] = "DC Sweep";
    // Writing through another spelling changes the value of the existing entry and keeps its key,
    // so the total of 21 entries does not grow.
    EXPECT_EQ(a.headers.find("Analysis")->first, "Analysis");
    EXPECT_EQ(a.get_header_analysis(), "DC Sweep");
    EXPECT_EQ(a.headers.size(), 21u);
}

TEST(psdat_headers, getters_refuse_absent_and_malformed_values) {
    analysis a;
    try {
        (void)a.get_header_curr_time();
        FAIL() << "no exception";
    } catch (psdatapi::invalid_param const& e) {
        EXPECT_STREQ(e.what(), "psdatapi::invalid_param: Invalid param: CurTime");
    }
    EXPECT_THROW((void)a.get_header_temperature(), boost::bad_lexical_cast); // Temp starts empty
    a.headers["SweepMode"] = "-1";
    // A minus sign wraps in unsigned parsing instead of being refused: "-1" becomes 2^64 - 1.
    EXPECT_EQ(a.get_header_sweep_mode(), ~std::uint64_t{0});
    // The signal count is AnaCols minus the sweep column, so a count of 0 wraps to the largest
    // value. Callers must not use it as a loop bound before the columns are known.
    EXPECT_EQ(a.get_header_num_signals(), ~std::uint64_t{0}); // AnaCols starts at 0
}

TEST(psdat_helpers, numbers_and_order) {
    struct row {
        char const* text;
        std::uint64_t dec, hex;
    } const rows[] = {
        {"42", 42, 0x42},
        {"  17abc", 17, 0x17ABC},
        {"0x1F", 0, 0x1F},
        {"", 0, 0},
        {"zz", 0, 0},
        {"99999999999999999999999", ~0ull, ~0ull},
        {"0X00000010", 0, 0x10},
        {"-1", ~0ull, ~0ull},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(psdatapi::str2size_t(r.text), r.dec);
        EXPECT_EQ(psdatapi::hexstr2size_t(r.text), r.hex);
    }
    psdatapi::str_iless less;
    // Neither order is less, which an ordered container treats as the same key. The last case
    // shows that a prefix sorts before the longer name.
    EXPECT_FALSE(less("AnaCols", "anacols"));
    EXPECT_FALSE(less("anacols", "AnaCols"));
    EXPECT_TRUE(less("AnaCols", "AnaRows"));
    EXPECT_TRUE(less("Ana", "anacols"));
}

TEST(psdat_signals, add_signal_and_copies) {
    analysis a;
    auto& t = a.add_signal("Time");
    EXPECT_EQ(t.index, 0u);
    a.add_signal("v");
    a.add_signal("V");
    // Adding a known name returns the existing signal. Signal names are compared with case, so "v"
    // and "V" are two signals, unlike header names.
    EXPECT_EQ(&a.add_signal("v"), &a.signals[1]);
    EXPECT_EQ(a.signals.size(), 3u);
    EXPECT_EQ(a.signals[2].index, 2u);
    analysis copy(a);
    for (auto const& s : copy.signals) {
        // A copied analysis must point its signals at itself and its own reader; pointers to the
        // source would dangle once the source is gone.
        EXPECT_EQ(s.owner, &copy);
        EXPECT_EQ(s.source, &copy.reader);
    }
    EXPECT_EQ(copy.points, 0u);
    psdatapi::signal lone("x", 4);
    psdatapi::signal lone_copy(lone);
    // A signal that belongs to no analysis has nowhere to read from and answers null instead of
    // throwing.
    EXPECT_EQ(lone_copy.get_y_values(), nullptr);
}

TEST_F(probe_files, writing_refuses_what_the_format_cannot_hold) {
    file f(path("w.dat"), file::em_write);
    analysis& empty = f.create_analysis();
    EXPECT_THROW(empty.write_headers(), psdatapi::invalid_signal);
    analysis& bad = f.create_analysis();
    bad.add_signal("Time");
    // The data size is the number of floats per value, 1 for real and 2 for complex data; 3 is
    // refused before the analysis is written.
    bad.set_header_data_size(3);
    EXPECT_THROW(bad.write_headers(), psdatapi::invalid_param);
    // A signal of an analysis being written has no values to read.
    analysis& open = f.create_analysis();
    open.add_signal("Time");
    open.add_signal("v");
    EXPECT_THROW(open.signals[1].get_y_values(), psdatapi::invalid_section);
}

// AnaCols that gains a digit at close would overwrite the names: the close refuses and says so.
TEST_F(probe_files, longer_final_header_is_refused) {
    {
        file f(path("h.dat"), file::em_write);
        analysis& a = f.create_analysis();
        for (int i = 0; i < 10; ++i) {
            a.add_signal("s" + std::to_string(i));
        }
        // Ten signals make the final text "10", one byte longer than the "9" stored by
        // write_headers, and the names follow after the header texts.
        a.headers["AnaCols"] = "9"; // not set to its final value
        a.write_headers();
        a.write_sweep_value(1.0);
        for (int i = 0; i < 9; ++i) {
            a.write_value(i);
        }
        try {
            a.close();
            FAIL() << "no exception";
        } catch (psdatapi::invalid_header const& e) {
            // rfind with position 0 can match only at the start, so this checks the prefix and
            // leaves the rest of the message free.
            EXPECT_EQ(std::string(e.what()).rfind("psdatapi::invalid_header: ", 0), 0u);
        }
    }
    file f(path("h.dat"), file::em_read);
    ASSERT_TRUE(f.valid);
    ASSERT_EQ(f.analyses.size(), 1u);
    // s0 is the sweep and s1 to s9 are the nine value columns. The refusal leaves a block that can
    // still be read.
    EXPECT_EQ(f.analyses[0].signals.size(), 9u); // the names were not overwritten
}

// A stream that cannot be written (no such directory, a full disk) stops the writer at once:
// every call answers false, nothing is written at a position computed from the failed stream
// (the sanitizer build would report the overwrite), and the close names the system's reason.
TEST_F(probe_files, failed_stream_stops_the_writer_and_reports_the_system_error) {
    struct row {
        std::string path;
        char const* reason;
        char const* why;
    };
    row const rows[] = {
        {path("no/such/dir/w.dat"), "No such file or directory", "the open fails"},
        {"/dev/full", "No space left on device", "every write fails once buffers are flushed"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        file f(r.path, file::em_write);
        analysis& a = f.create_analysis();
        a.add_signal("Time");
        a.add_signal("v");
        a.headers["AnaCols"] = "2";
        bool all_written = a.write_headers();
        // More points than one container pair holds: new containers are linked from positions.
        for (int i = 0; i < 2500; ++i) {
            // The call stands left of && on purpose: with all_written first, the short circuit
            // would stop calling the writer after the first failure.
            all_written = a.write_sweep_value(i) && all_written;
            all_written = a.write_value(i) && all_written;
        }
        EXPECT_FALSE(all_written);
        try {
            a.close();
            FAIL() << "no exception";
        } catch (psdatapi::invalid_file const& e) {
            EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
        }
        try {
            // The file reports the failure again with its path in front, even though the analysis
            // has already thrown.
            f.close();
            FAIL() << "no exception";
        } catch (psdatapi::invalid_file const& e) {
            EXPECT_EQ(std::string(e.what()).rfind("psdatapi::invalid_file: " + r.path, 0), 0u);
            EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
        }
        EXPECT_FALSE(f.valid);
        EXPECT_NO_THROW(f.close()); // reported once
    }
}

// A FIFO would block the reader forever: it is refused at once.
TEST_F(probe_files, fifo_is_refused_without_reading) {
    std::string const fifo = path("pipe.dat");
    // The mode gives read and write access to the owner. Without a writer on the other end, an
    // ordinary open for reading would wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        file f(fifo, file::em_read);
        FAIL() << "no exception";
    } catch (psdatapi::invalid_file const& e) {
        EXPECT_STREQ(e.what(),
                     ("psdatapi::invalid_file: " + fifo + ": not a regular file").c_str());
    }
}

TEST(psdat_exceptions, texts_and_type_identities) {
    EXPECT_STREQ(psdatapi::invalid_signal("v").what(),
                 "psdatapi::invalid_signal: Invalid signal: v");
    // The explicit std::uint64_t picks the constructor for an index, whose text differs from the
    // one for a name.
    EXPECT_STREQ(psdatapi::invalid_signal(std::uint64_t{12}).what(),
                 "psdatapi::invalid_signal: Invalid signal index: 12");
    EXPECT_STREQ(psdatapi::invalid().what(), "");
    EXPECT_STREQ(psdatapi::duplicate().what(), "");
    // Each class must have a csTypeInfo of its own; one merely inherited would name the base class
    // and fail the comparison.
    EXPECT_EQ(psdatapi::invalid_section::csTypeInfo, typeid(psdatapi::invalid_section));
    EXPECT_EQ(psdatapi::invalid_param::csTypeInfo, typeid(psdatapi::invalid_param));
    EXPECT_EQ(psdatapi::duplicate::csTypeInfo, typeid(psdatapi::duplicate));
    EXPECT_EQ(psdatapi::invalid::csTypeInfo, typeid(psdatapi::invalid));
}

} // namespace
