// The restart store and its file: the exact layout, every message of a refused file, and
// damaged files (truncated anywhere, absurd lengths and counts) failing cleanly.
#include "voltaic/circuit/save_restore.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/names.h"
#include "osprey/info.h"

#include "voltaic_test/capture.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using voltaic::save_restore;
namespace fs = std::filesystem;
using granite::circuit::id;

namespace {

class restart_file : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("restart_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / "run.restart").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(std::string const& b) const { std::ofstream(path, std::ios::binary) << b; }

    // Device names of a run are its own, so that runs can share the name map.
    void save_and_read_back_records_of_any_length(int run);

    fs::path dir;
    std::string path;
    granite::circuit::names names;
};

std::string word(std::uint64_t v) {
    std::ostringstream os;
    save_restore::write_word(os, v);
    return os.str();
}
std::string str(std::string const& s) {
    return word(s.size()) + s;
}
std::string header() {
    return str("VOLTAIC4_RESTART") + str(osprey::info::instance().get_version());
}
// The records followed by the closing record that a file written now carries.
std::string sealed(std::string const& records) {
    boost::crc_32_type crc;
    crc.process_bytes(records.data(), records.size());
    return records + str("CHECKSUM") + word(crc.checksum());
}
std::size_t errors_in(std::vector<std::string> const& lines) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [](std::string const& l) { return l.rfind("vlt/error ", 0) == 0; }));
}

} // namespace

TEST_F(restart_file, an_empty_store_is_72_bytes_and_the_version) {
    save_restore s;
    ASSERT_TRUE(s.save(path));
    auto const v = osprey::info::instance().get_version().size();
    EXPECT_EQ(bytes().size(), 72 + v);
    EXPECT_EQ(bytes(), sealed(header() + word(0) + word(0)));
    save_restore back;
    back.data["stale"] = "x";
    back.restart_time = 2e-9;
    EXPECT_TRUE(back.restore(path, names));
    EXPECT_TRUE(back.data.empty());
    EXPECT_EQ(back.restart_time, 0.0);
}

TEST_F(restart_file, named_records_in_byte_order_and_device_records_by_name) {
    auto const& r1 = names.get_map(id::evDevice).add_name("x1.r1");
    auto const& c2 = names.get_map(id::evDevice).add_name("c2");
    save_restore s;
    s.set_data("measure:::m1", "M");
    s.set_data("_results_", "R");
    s.set_data("_newton_tran_", std::string("N\0N", 3));
    s.set_data("", "");
    s.circuit_data[r1] = "dev1";
    s.circuit_data[c2] = "";
    s.circuit_data[id()] = "nameless";
    ASSERT_TRUE(s.save(path));
    std::string const named = word(4) + str("") + str("") + str("_newton_tran_") +
                              str(std::string("N\0N", 3)) + str("_results_") + str("R") +
                              str("measure:::m1") + str("M");
    std::string const file = bytes();
    ASSERT_EQ(file.substr(0, header().size() + named.size()), header() + named);
    // Device records follow in the order of their ids, with their full names.
    std::string devices;
    for (auto const& [k, v] : s.circuit_data)
        devices += str(std::string(k.get_name())) + str(v);
    EXPECT_EQ(file, sealed(header() + named + word(3) + devices));

    save_restore back;
    ASSERT_TRUE(back.restore(path, names));
    EXPECT_EQ(back.data, s.data);
    EXPECT_EQ(back.circuit_data, s.circuit_data);
}

// The checksum, summed piece by piece as the file is written by one thread, or over stretches
// of the file in parallel and joined by several (the short words and names, records of every
// length, stretches that end inside a record, a name or a word), is the CRC-32 of the whole
// file at once, and the file reads back.
// Faults caught: another start value, a piece left out of the checksum, a stretch joined at
// another length or summed from another place.
TEST_F(restart_file, the_checksum_over_records_of_any_length_is_that_of_the_whole_file) {
    for (int const threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        tbb::task_arena(threads).execute(
            [&] { save_and_read_back_records_of_any_length(threads); });
    }
}

void restart_file::save_and_read_back_records_of_any_length(int run) {
    save_restore s;
    std::mt19937 rng(5);
    auto random_bytes = [&](std::size_t length) {
        std::string value(length, '\0');
        for (char& ch : value)
            ch = static_cast<char>(rng());
        return value;
    };
    for (std::size_t const length : {0, 1, 3, 7, 8, 15, 31, 64, 255, 4096, 1 << 20})
        s.set_data("r" + std::to_string(length), random_bytes(length));
    // Many short device records after the long ones: stretches end in every kind of piece.
    auto& devices = names.get_map(id::evDevice);
    for (std::size_t k = 0; k < 20000; ++k)
        s.circuit_data[devices.add_name("d" + std::to_string(run) + "_" + std::to_string(k))] =
            random_bytes(k % 41);
    ASSERT_TRUE(s.save(path));
    std::string named = word(s.data.size());
    for (auto const& [name, value] : s.data)
        named += str(name) + str(value);
    std::string device_records = word(s.circuit_data.size());
    for (auto const& [k, v] : s.circuit_data)
        device_records += str(std::string(k.get_name())) + str(v);
    EXPECT_EQ(bytes(), sealed(header() + named + device_records));
    save_restore back;
    ASSERT_TRUE(back.restore(path, names));
    EXPECT_EQ(back.data, s.data);
    EXPECT_EQ(back.circuit_data, s.circuit_data);
}

// A record stored in pieces is the record of their bytes joined: in the file at its place in
// the name order among the whole records, with one length word and a checksum over its
// pieces, written by one thread and by several; it reads back whole. Pieces of every length
// (none, empty ones, one past a checksum stretch) are joined in their order.
// Faults caught: the pieced records written before or after the whole ones, each piece given
// its own length, an empty piece left as a word, the count without the pieced records.
TEST_F(restart_file, a_record_in_pieces_is_written_as_the_record_joined) {
    std::vector<std::string> const parts = {"head", "", std::string(200000, 'p'),
                                            std::string("\0\x01", 2), ""};
    std::string joined;
    for (std::string const& p : parts)
        joined += p;
    for (int const threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        save_restore s;
        s.set_data("a", "first");
        s.set_data("z", "last");
        ASSERT_TRUE(s.set_pieces("m", std::vector<std::string>(parts)));
        ASSERT_TRUE(s.set_pieces("b", {}));
        save_restore whole;
        whole.set_data("a", "first");
        whole.set_data("z", "last");
        whole.set_data("m", joined);
        whole.set_data("b", "");
        std::string held;
        EXPECT_EQ(*s.find_record("m", held), joined);
        EXPECT_EQ(*s.find_record("b", held), "");
        EXPECT_EQ(s.find_record("a", held), &s.data.at("a")) << "a whole record as it stands";
        EXPECT_EQ(s.find_record("n", held), nullptr);
        std::string written;
        tbb::task_arena(threads).execute([&] {
            ASSERT_TRUE(whole.save(path));
            written = bytes();
            ASSERT_TRUE(s.save(path));
        });
        EXPECT_EQ(bytes(), written);
        EXPECT_EQ(written,
                  sealed(header() + word(4) + str("a") + str("first") + str("b") + str("") +
                         str("m") + str(joined) + str("z") + str("last") + word(0)));
        save_restore back;
        ASSERT_TRUE(back.restore(path, names));
        EXPECT_EQ(back.data, whole.data);
        EXPECT_TRUE(back.pieced.empty());
    }
}

// One name names one record, whole or in pieces: the first stays, the later one is refused,
// and clear empties both kinds. A record in pieces counts in the memory figure as it would
// whole.
TEST(restart_store, a_name_is_taken_once_whole_or_in_pieces) {
    save_restore s;
    ASSERT_TRUE(s.set_data("w", "1"));
    EXPECT_FALSE(s.set_pieces("w", {"2"}));
    ASSERT_TRUE(s.set_pieces("p", {"3", "4"}));
    EXPECT_FALSE(s.set_data("p", "5"));
    EXPECT_FALSE(s.set_data("p", std::string(100, '5')));
    EXPECT_FALSE(s.set_pieces("p", {"6"}));
    std::string held;
    EXPECT_EQ(*s.find_record("w", held), "1");
    EXPECT_EQ(*s.find_record("p", held), "34");
    EXPECT_EQ(s.data.count("p"), 0U);
    // A long record counts as it would whole (a whole one is stored at its size).
    save_restore whole, pieces;
    whole.set_data("r", std::string(300, 'r'));
    pieces.set_pieces("r", {std::string(100, 'r'), std::string(200, 'r')});
    EXPECT_EQ(pieces.get_mem_usage(), whole.get_mem_usage());
    s.restart_time = 1e-9;
    s.clear();
    EXPECT_TRUE(s.data.empty());
    EXPECT_TRUE(s.pieced.empty());
    EXPECT_EQ(s.restart_time, 0.0);
    EXPECT_TRUE(s.set_pieces("w", {"7"}));
}

TEST_F(restart_file, set_data_keeps_the_first_value) {
    save_restore s;
    EXPECT_TRUE(s.set_data("a", "1"));
    EXPECT_FALSE(s.set_data("a", "2"));
    EXPECT_EQ(s.data.at("a"), "1");
    // A value handed over is taken when it is stored, and left to the caller when it is not.
    std::string taken(100, 't');
    char const* storage = taken.data();
    EXPECT_TRUE(s.set_data("b", std::move(taken)));
    EXPECT_EQ(s.data.at("b"), std::string(100, 't'));
    EXPECT_EQ(s.data.at("b").data(), storage);
    std::string refused(100, 'r');
    EXPECT_FALSE(s.set_data("b", std::move(refused)));
    EXPECT_EQ(refused, std::string(100, 'r'));
    EXPECT_EQ(s.data.at("b"), std::string(100, 't'));
}

// Whichever form stores a record, its capacity is its size (the memory report counts
// capacities): a value with room to spare is copied, one without is taken.
TEST(restart_store, records_are_stored_at_their_size) {
    struct row {
        char const* why;
        std::size_t length;
        std::size_t reserve;
    };
    row const rows[] = {{"short", 5, 0},
                        {"long, exact", 100, 100},
                        {"long, with room", 100, 300},
                        {"a stream's text", 17, 0}};
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        std::string value;
        value.reserve(w.reserve);
        value.assign(w.length, 'v');
        std::string const copy = value;
        save_restore by_copy, by_move;
        ASSERT_TRUE(by_copy.set_data("r", std::as_const(value)));
        ASSERT_TRUE(by_move.set_data("r", std::move(value)));
        EXPECT_EQ(by_move.data.at("r"), copy);
        EXPECT_EQ(by_move.data.at("r").capacity(), by_copy.data.at("r").capacity());
        EXPECT_EQ(by_move.get_mem_usage(), by_copy.get_mem_usage());
    }
}

TEST(restart_words, appended_words_are_the_streamed_words) {
    std::uint64_t const words[] = {0, 1, 0x0102030405060708ULL, ~std::uint64_t{0}};
    double const values[] = {0.0, -0.0, 1.5, -2.25e-300, 1e308};
    std::ostringstream os;
    std::string appended = "head";
    for (auto w : words) {
        save_restore::write_word(os, w);
        save_restore::append_word(appended, w);
    }
    for (auto v : values) {
        save_restore::write_double(os, v);
        save_restore::append_double(appended, v);
    }
    EXPECT_EQ(appended, "head" + os.str());
    // The block form: the same words, and nothing for none.
    std::string block = "head";
    save_restore::append_doubles(block, values, 0);
    EXPECT_EQ(block, "head");
    std::string one_by_one = "head";
    for (auto v : values)
        save_restore::append_double(one_by_one, v);
    save_restore::append_doubles(block, values, std::size(values));
    EXPECT_EQ(block, one_by_one);
}

TEST_F(restart_file, refused_files_leave_the_store_as_it_was) {
    struct row {
        char const* why;
        std::function<void()> make;
        std::string message;
    };
    auto const running = osprey::info::instance().get_version();
    row const rows[] = {
        {"no such file", [&] { fs::remove(path); }, "vlt/error FILE-1 " + path},
        {"another magic",
         [&] { write(str("VOLTAIC3_RESTART") + str(running) + word(0) + word(0)); },
         "vlt/error FILE-2 " + path + "|restart"},
        {"empty file", [&] { write(""); }, "vlt/error FILE-2 " + path + "|restart"},
        {"another version",
         [&] { write(str("VOLTAIC4_RESTART") + str("9.9") + word(0) + word(0)); },
         "vlt/error FILE-3 " + path + "|9.9|" + running},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        r.make();
        save_restore s;
        s.set_data("kept", "yes");
        voltaic_test::message_capture cap;
        EXPECT_FALSE(s.restore(path, names));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{r.message});
        EXPECT_EQ(s.data.size(), 1u);
    }
}

TEST_F(restart_file, repeated_names_and_ids_fail_after_the_records_before_them) {
    names.get_map(id::evDevice).add_name("r1");
    struct row {
        char const* why;
        std::string body;
        std::size_t named_left, devices_left;
    };
    row const rows[] = {
        {"one name twice",
         word(3) + str("a") + str("1") + str("b") + str("2") + str("a") + str("3") + word(0), 2, 0},
        {"one device twice", word(0) + word(2) + str("r1") + str("x") + str("r1") + str("y"), 0, 1},
        {"two names no device has",
         word(0) + word(2) + str("ghost") + str("x") + str("other") + str("y"), 0, 1},
        {"fewer device records than counted", word(0) + word(2) + str("r1") + str("x"), 0, 1},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        write(sealed(header() + r.body));
        save_restore s;
        voltaic_test::message_capture cap;
        EXPECT_FALSE(s.restore(path, names));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error RESTART-1 circuit"});
        EXPECT_EQ(s.data.size(), r.named_left);
        EXPECT_EQ(s.circuit_data.size(), r.devices_left);
    }
    // One unknown device is accepted under the empty id.
    write(sealed(header() + word(0) + word(1) + str("ghost") + str("x")));
    save_restore s;
    EXPECT_TRUE(s.restore(path, names));
    EXPECT_EQ(s.circuit_data.at(id()), "x");
}

TEST_F(restart_file, every_truncation_and_absurd_length_fails_cleanly) {
    auto const& r1 = names.get_map(id::evDevice).add_name("r1");
    save_restore s;
    s.set_data("_results_", std::string(40, 'r'));
    s.set_data("_analysis_tran_", "t");
    s.circuit_data[r1] = "device";
    ASSERT_TRUE(s.save(path));
    std::string const whole = bytes();
    // Cut just before its closing record, the file is what an older program wrote: read, with
    // the warning (the test of older files below).
    std::size_t const records = whole.size() - str("CHECKSUM").size() - 8;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        if (n == records)
            continue;
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        write(whole.substr(0, n));
        save_restore t;
        voltaic_test::message_capture cap;
        EXPECT_FALSE(t.restore(path, names));
        // A cut file has lost its checksum and reads as an older file: at most that warning
        // beside the one error.
        EXPECT_EQ(errors_in(cap.lines()), 1u) << ::testing::PrintToString(cap.lines());
    }
    std::uint64_t const huge = std::uint64_t{1} << 60;
    std::string const absurd[] = {
        word(huge) + "VOLTAIC4_RESTART",                 // the magic's length
        header() + word(huge),                           // the record count
        header() + word(1) + word(huge) + "a",           // a name's length
        header() + word(1) + str("a") + word(huge) + "", // a value's length
        header() + word(0) + word(huge),                 // the device count
        header() + word(0) + word(1) + word(huge),       // a device name's length
    };
    for (auto const& b : absurd) {
        write(b);
        save_restore t;
        voltaic_test::message_capture cap;
        EXPECT_FALSE(t.restore(path, names));
    }
}

// One changed byte anywhere before the checksum, or in it, is a damaged file: refused before
// any record is taken. (Zeroing one stored double was accepted and moved V(out) by volts.)
TEST_F(restart_file, one_changed_byte_anywhere_is_refused_by_the_checksum) {
    auto const& r1 = names.get_map(id::evDevice).add_name("r1");
    save_restore s;
    std::string value;
    save_restore::append_double(value, 0.75);
    s.set_data("_results_", value);
    s.circuit_data[r1] = std::string(16, '\x3f');
    ASSERT_TRUE(s.save(path));
    std::string const whole = bytes();
    std::size_t const trailer = str("CHECKSUM").size() + 8;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        if (at >= whole.size() - trailer && at < whole.size() - 8)
            continue; // the tag: an older file
        SCOPED_TRACE("byte " + std::to_string(at));
        std::string changed = whole;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        write(changed);
        save_restore t;
        t.set_data("kept", "yes");
        voltaic_test::message_capture cap;
        EXPECT_FALSE(t.restore(path, names));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error RESTART-6 " + path});
        EXPECT_EQ(t.data.size(), 1u);
    }
}

// A file written before restart files had a checksum is read, with a warning that says so;
// a FIFO or a device is never opened for reading.
TEST_F(restart_file, older_files_are_read_with_a_warning_and_special_files_refused) {
    write(header() + word(1) + str("a") + str("1") + word(0));
    save_restore s;
    {
        voltaic_test::message_capture cap;
        EXPECT_TRUE(s.restore(path, names));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning RESTART-5 " + path});
        EXPECT_EQ(s.data.at("a"), "1");
    }
    std::string const fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (auto const& [file, kind] : {std::pair<std::string, char const*>{fifo, "a FIFO"},
                                     {"/dev/zero", "a character device"}}) {
        SCOPED_TRACE(file);
        voltaic_test::message_capture cap;
        EXPECT_FALSE(s.restore(file, names));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error FILE-5 " + file + "|" + kind});
    }
}

TEST_F(restart_file, files_that_cannot_be_written_are_reported) {
    save_restore s;
    std::string where = dir.string(); // a directory cannot be opened as a file
    voltaic_test::message_capture cap;
    EXPECT_FALSE(s.save(where));
    std::string full = "/dev/full";
    if (fs::exists(full)) {
        s.set_data("big", std::string(1 << 16, 'x'));
        EXPECT_FALSE(s.save(full));
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"vlt/error FILE-1 " + where,
                                                         "vlt/error FILE-4 /dev/full"}));
    }
}

TEST(restart_vectors, reads_are_bounded_by_the_destination_and_the_stream) {
    struct row {
        char const* why;
        std::string bytes;
        std::uint64_t capacity;
        bool ok;
        std::uint64_t count;
    };
    std::string two;
    {
        std::ostringstream os;
        save_restore::write_word(os, 2);
        save_restore::write_double(os, 1.5);
        save_restore::write_double(os, -2.0);
        two = os.str();
    }
    row const rows[] = {
        {"fits", two, 2, true, 2},
        {"room to spare", two, 5, true, 2},
        {"more than the destination holds", two, 1, false, 2},
        {"more than the stream holds", two.substr(0, 16), 2, false, 2},
        {"no count", "", 2, false, 99},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        double dest[5] = {9, 9, 9, 9, 9};
        std::uint64_t count = 99;
        std::istringstream in(r.bytes);
        EXPECT_EQ(save_restore::restore_dbl_vector(in, dest, count, r.capacity), r.ok);
        EXPECT_EQ(count, r.count);
        if (r.ok) {
            EXPECT_EQ(dest[0], 1.5);
            EXPECT_EQ(dest[1], -2.0);
        } else if (r.capacity < r.count) {
            EXPECT_EQ(dest[0], 9); // nothing written past the capacity check
        }
    }
}

TEST(restart_store, memory_figure) {
    save_restore s;
    EXPECT_EQ(s.get_mem_usage(), sizeof(save_restore) + 8);
    s.set_data("abc", std::string(100, 'x'));
    EXPECT_GE(s.get_mem_usage(), sizeof(save_restore) + 8 + 103);
}

TEST_F(restart_file, device_records_bind_to_the_devices_of_a_flattened_circuit) {
    granite::circuit::flattened written;
    auto const& r1 = written.get_names().get_map(id::evDevice).add_name("x1.r1");
    auto const& c2 = written.get_names().get_map(id::evDevice).add_name("c2");
    save_restore s;
    s.set_data("_results_", "R");
    s.circuit_data[r1] = "dev1";
    s.circuit_data[c2] = "dev2";
    ASSERT_TRUE(s.save(path));

    // Another circuit of the same netlist: the same names, other ids.
    granite::circuit::flattened later;
    auto const& c2_later = later.get_names().get_map(id::evDevice).add_name("c2");
    auto const& r1_later = later.get_names().get_map(id::evDevice).add_name("x1.r1");
    save_restore back;
    ASSERT_TRUE(back.restore(path, &later));
    EXPECT_EQ(back.data, s.data);
    EXPECT_EQ(back.circuit_data,
              (std::map<id, std::string>{{r1_later, "dev1"}, {c2_later, "dev2"}}));

    // Without a circuit the two names give one empty id twice.
    voltaic_test::message_capture cap;
    save_restore none;
    EXPECT_FALSE(none.restore(path, static_cast<granite::circuit::flattened const*>(nullptr)));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error RESTART-1 circuit"});
}
