/*
 * Checks the record's binary stream, its accessors and copies, and its files on disk. A helper
 * builds a record whose values depend on key and index, so swapped blocks or keys show up as
 * differences. The stream tests serialize it, then alter, cut or patch the bytes and read them
 * back. Byte offsets are computed from the format, so a change of layout breaks these sums as well
 * as the round trips. Messages are compared by capturing stdout and stderr, and the file tests
 * work in a directory of their own.
 */
#include "prfapi/fitting_results.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using prfapi::fitting_results;
using cplx = std::complex<double>;

// Also asserts that the write succeeded, so a failed write is not mistaken for a short stream.
std::string to_bytes(fitting_results const& r) {
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(r.write_result_stream(out));
    return out.str();
}

// Copies the bytes instead of casting the pointer, because the offset need not be aligned once
// texts precede it. They are taken in host order, which matches the stream on a little-endian
// host.
std::uint64_t word_at(std::string const& s, std::size_t offset) {
    std::uint64_t v = 0;
    std::memcpy(&v, s.data() + offset, 8);
    return v;
}

double real_at(std::string const& s, std::size_t offset) {
    double v = 0;
    std::memcpy(&v, s.data() + offset, 8);
    return v;
}

// A record with every member filled: N ports, F frequencies, P poles.
fitting_results full_record(std::uint64_t n, std::uint64_t f, std::uint64_t p) {
    fitting_results r;
    r.run_date = "12/03/2024 10:15";
    r.program_name = "polefit";
    r.program_version = "4.0.0";
    r.command_line = "polefit -i in.s2p";
    r.input_kind = 1;
    r.input_name = "in.s2p";
    r.num_ports = n;
    r.num_frequencies = f;
    r.num_poles = p;
    for (std::uint64_t i = 0; i < f; ++i) {
        r.frequencies.push_back(1e6 * double(i + 1));
    }
    // The numbers encode their place: residue k of key 2 is (20 + k, -k). For key 0 the four real
    // matrices are all zero, so telling them apart takes at least two ports.
    for (std::uint64_t key = 0; key < n * n; ++key) {
        for (std::uint64_t i = 0; i < f; ++i) {
            r.measured_y[key].push_back(cplx(double(key), double(i)));
            r.measured_s[key].push_back(cplx(-double(key), 0.5 * double(i)));
        }
        for (std::uint64_t k = 0; k < p; ++k) {
            r.residues[key].push_back(cplx(10.0 * double(key) + double(k), -double(k)));
        }
        r.dc.push_back(0.1 * double(key));
        r.dconsts.push_back(0.2 * double(key));
        r.delay.push_back(1e-9 * double(key));
        r.s_dc.push_back(0.3 * double(key));
    }
    for (std::uint64_t k = 0; k < p; ++k) {
        r.poles.push_back(cplx(-1e6 * double(k + 1), 2e6 * double(k)));
    }
    r.rms_error = 1.5e-4;
    r.reference_impedance = 75.0;
    r.numerators = {1.0, 2.0, 3.0};
    r.denominators = {4.0, 5.0};
    return r;
}

// Compares doubles exactly, which works because the stream keeps their bits and the tests use no
// NaN.
void expect_equal(fitting_results const& a, fitting_results const& b) {
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.run_date, b.run_date);
    EXPECT_EQ(a.program_name, b.program_name);
    EXPECT_EQ(a.program_version, b.program_version);
    EXPECT_EQ(a.command_line, b.command_line);
    EXPECT_EQ(a.input_kind, b.input_kind);
    EXPECT_EQ(a.input_name, b.input_name);
    EXPECT_EQ(a.num_ports, b.num_ports);
    EXPECT_EQ(a.num_frequencies, b.num_frequencies);
    EXPECT_EQ(a.frequencies, b.frequencies);
    EXPECT_EQ(a.measured_y, b.measured_y);
    EXPECT_EQ(a.measured_s, b.measured_s);
    EXPECT_EQ(a.num_poles, b.num_poles);
    EXPECT_EQ(a.rms_error, b.rms_error);
    EXPECT_EQ(a.reference_impedance, b.reference_impedance);
    EXPECT_EQ(a.numerators, b.numerators);
    EXPECT_EQ(a.denominators, b.denominators);
    EXPECT_EQ(a.dc, b.dc);
    EXPECT_EQ(a.dconsts, b.dconsts);
    EXPECT_EQ(a.poles, b.poles);
    EXPECT_EQ(a.residues, b.residues);
    EXPECT_EQ(a.delay, b.delay);
    EXPECT_EQ(a.s_dc, b.s_dc);
}

// Gives a test its own temporary directory, created before the body runs and removed with its
// contents afterwards.
class prf_files : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the path keeps the tests of one run from touching one another's files.
        dir = std::filesystem::temp_directory_path() /
              ("prf_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    // A file that cannot be opened gives an empty string, so a test should also assert that the
    // writer succeeded.
    static std::string slurp(std::string const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

// Catches a wrong item order or width in the fixed part of the stream.
TEST(prf_stream, default_record_is_112_bytes_and_reads_back) {
    fitting_results const empty;
    std::string const bytes = to_bytes(empty);
    // Fourteen 8-byte items: seven in the header, then N, F, P, the two reals and the two
    // coefficient counts, which makes 112.
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(word_at(bytes, 0), 3u);    // version
    EXPECT_EQ(word_at(bytes, 8), 0u);    // run_date length
    EXPECT_EQ(word_at(bytes, 40), 0u);   // input_kind
    EXPECT_EQ(word_at(bytes, 56), 0u);   // N
    EXPECT_EQ(word_at(bytes, 72), 0u);   // P
    EXPECT_EQ(real_at(bytes, 80), 1e12); // rms_error
    EXPECT_EQ(real_at(bytes, 88), 50.0); // reference impedance
    EXPECT_EQ(word_at(bytes, 104), 0u);  // M

    fitting_results back;
    // The stream says 0 ports, so the comparison below fails if the old 7 survives.
    back.num_ports = 7; // stale values are replaced by the stream
    std::istringstream in(bytes);
    ASSERT_TRUE(back.read_result_stream(in));
    expect_equal(back, empty);
}

// Catches a wrong block order, length or key order in the variable part.
TEST(prf_stream, full_record_round_trips_byte_for_byte) {
    fitting_results const r = full_record(2, 3, 4);
    std::string const bytes = to_bytes(r);
    std::uint64_t const texts = r.run_date.size() + r.program_name.size() +
                                r.program_version.size() + r.command_line.size() +
                                r.input_name.size();
    // These lengths stand apart from the record, so the expected size does not come from the code
    // under test. Per key there are 32 bytes a frequency for Y and S, 32 for four doubles and 16 a
    // pole: 96 + 32 + 64 = 192, or 768 for four keys.
    std::uint64_t const n2 = 4, f = 3, p = 4, k = 3, m = 2;
    EXPECT_EQ(bytes.size(),
              112 + texts + 8 * f + 16 * p + 8 * k + 8 * m + n2 * (32 * f + 32 + 16 * p));

    fitting_results back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.read_result_stream(in));
    expect_equal(back, r);
    EXPECT_EQ(to_bytes(back), bytes);

    // The second measured Y block is key 1 (row 0, column 1): its first value is (1, 0).
    std::size_t const y_start = 56 + r.run_date.size() + r.program_name.size() +
                                r.program_version.size() + r.command_line.size() +
                                r.input_name.size() + 8 /*N*/ + 8 /*F*/ + 8 * f;
    EXPECT_EQ(real_at(bytes, y_start), 0.0);
    // Key 0 fills 16 * 3 = 48 bytes, so key 1 starts 48 bytes on. A column-first order would put
    // key 2 there and read 2.0.
    EXPECT_EQ(real_at(bytes, y_start + 16 * f), 1.0);
}

// Catches the writer reading past short vectors or dropping the missing values.
TEST(prf_stream, short_vectors_and_missing_keys_keep_block_lengths) {
    // The counts stay at 2, 2 and 3 while the data behind them shrinks, so the writer has to pad
    // from the counts.
    fitting_results r = full_record(2, 2, 3);
    r.poles.resize(1);
    r.dc.resize(1);
    // With 2 ports key 2 is (1,0), and key 3 on the next line is (1,1); these indices return in
    // the messages below.
    r.residues.erase(2);
    r.measured_y.erase(3);
    r.measured_s[1].resize(1);
    std::size_t const expected = to_bytes(full_record(2, 2, 3)).size();

    testing::internal::CaptureStdout();
    std::string const bytes = to_bytes(r);
    std::string const out = testing::internal::GetCapturedStdout();
    // Equal length shows that each gap was padded; a dropped value would make the stream shorter.
    EXPECT_EQ(bytes.size(), expected);
    EXPECT_NE(out.find("Requested measured Y data not found for (1,1)\n"), std::string::npos);
    EXPECT_NE(out.find("Requested residue not found for (1,0)\n"), std::string::npos);

    fitting_results back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.read_result_stream(in));
    ASSERT_EQ(back.poles.size(), 3u);
    EXPECT_EQ(back.poles[0], r.poles[0]);
    EXPECT_EQ(back.poles[2], cplx(0, 0));
    ASSERT_EQ(back.dc.size(), 4u);
    EXPECT_EQ(back.dc[3], 0.0);
    // A missing entry comes back as an existing one with three zeros, so the round trip fills gaps
    // instead of keeping them.
    EXPECT_EQ(back.residues.at(2), fitting_results::complex_vector(3));
    EXPECT_EQ(back.measured_s.at(1)[1], cplx(0, 0));
}

// Texts are counted, not terminated: any byte must survive.
TEST(prf_stream, texts_keep_every_byte) {
    fitting_results r;
    // The explicit length 5 is needed: built from the literal alone, the string would end at the
    // zero byte after three characters.
    r.command_line = std::string("a\nb\0c", 5);
    r.input_name = std::string(1, '\0');
    fitting_results back;
    std::istringstream in(to_bytes(r));
    ASSERT_TRUE(back.read_result_stream(in));
    EXPECT_EQ(back.command_line, r.command_line);
    EXPECT_EQ(back.input_name, r.input_name);
}

TEST(prf_stream, wrong_version_is_refused_and_kept) {
    // One below and one above the accepted version 3, so both an older and a newer stream must be
    // refused.
    for (std::uint64_t v : {2u, 4u}) {
        SCOPED_TRACE(v);
        std::string bytes = to_bytes(fitting_results());
        // The version is the first word, so overwriting the first 8 bytes leaves the rest of the
        // stream valid.
        std::memcpy(bytes.data(), &v, 8);
        fitting_results back;
        back.run_date = "kept";
        std::istringstream in(bytes);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(back.read_result_stream(in));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Incorrect version of API\n");
        EXPECT_EQ(back.version, v);
        // Shows that reading stops at the version: the stream holds an empty run_date that would
        // have replaced this text.
        EXPECT_EQ(back.run_date, "kept");
    }
}

// Every prefix of a valid stream is a truncated file: each must fail cleanly.
TEST(prf_stream, every_truncation_fails_cleanly) {
    std::string const bytes = to_bytes(full_record(2, 2, 2));
    // The loop ends one byte short of the full stream, which would be valid.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        fitting_results back;
        std::istringstream in(bytes.substr(0, cut));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(back.read_result_stream(in));
        // The wording is left open because it changes with the cut: below 8 bytes the version
        // message appears, later the message about a corrupt stream.
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    }
}

// Counts and lengths far beyond the stream must not be allocated or read.
TEST(prf_stream, implausible_counts_fail_without_allocating) {
    // One of each keeps the offsets easy to add up, and the record is small enough that the false
    // counts lie far beyond it.
    fitting_results const r = full_record(1, 1, 1);
    std::string const good = to_bytes(r);
    std::size_t const texts_end = 56 + r.run_date.size() + r.program_name.size() +
                                  r.program_version.size() + r.command_line.size() +
                                  r.input_name.size();
    std::size_t const n_at = texts_end;
    std::size_t const f_at = n_at + 8;
    // Skips the frequency count and then, for one port and one frequency, 8 + 16 + 16 + 24 = 64
    // bytes of data to reach the pole count.
    std::size_t const p_at = f_at + 8 + 8 /*freq*/ + 16 /*Y*/ + 16 /*S*/ + 24 /*dc, s_dc, delay*/;
    struct row {
        std::size_t offset;
        std::uint64_t value;
        char const* why;
    } const rows[] = {
        {8, std::uint64_t{1} << 62, "run date text longer than the stream"},
        {n_at, 46341, "N*N would overflow 32-bit keys"},
        {n_at, 40000, "N*N*32 bytes beyond the stream"},
        {n_at, ~std::uint64_t{0}, "N at the top of the range"},
        {f_at, std::uint64_t{1} << 60, "frequency count beyond the stream"},
        {p_at, std::uint64_t{1} << 59, "pole count beyond the stream"},
        {good.size() - 16 - 8 - 24 - 8, 1000000, "numerator count beyond the stream"},
        {good.size() - 16 - 8, 3, "denominator count one beyond the stream"},
    };
    // In the rows, 46341 is one above the port limit, while 40000 passes it and has to fail on
    // size: 40000 * 40000 * 32 is about 51 GB. The last row asks for 24 bytes where 16 are left.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        std::string bytes = good;
        // One word is patched in a fresh copy, so a row tests a single false count with all else
        // valid.
        std::memcpy(bytes.data() + row.offset, &row.value, 8);
        fitting_results back;
        std::istringstream in(bytes);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(back.read_result_stream(in));
        // The text is discarded, but the capture has to be ended before the next pass can start a
        // new one.
        testing::internal::GetCapturedStderr();
    }
}

TEST(prf_record, clear_keeps_counts_and_texts) {
    fitting_results r = full_record(2, 3, 4);
    r.clear();
    EXPECT_TRUE(r.frequencies.empty() && r.measured_y.empty() && r.measured_s.empty());
    EXPECT_TRUE(r.poles.empty() && r.residues.empty() && r.dc.empty() && r.dconsts.empty());
    EXPECT_TRUE(r.delay.empty() && r.s_dc.empty() && r.numerators.empty() &&
                r.denominators.empty());
    // The counts outlive the data on purpose of this check: code that clears a record must reset
    // them itself if it wants an empty one.
    EXPECT_EQ(r.num_ports, 2u);
    EXPECT_EQ(r.num_frequencies, 3u);
    EXPECT_EQ(r.num_poles, 4u);
    EXPECT_EQ(r.program_name, "polefit");
    EXPECT_EQ(r.reference_impedance, 75.0);
}

TEST(prf_record, copy_is_deep_and_equal) {
    fitting_results const r = full_record(2, 2, 2);
    fitting_results copy(r);
    expect_equal(copy, r);
    // Changing the copy must not reach the source, which would happen if the two shared their
    // residue lists.
    copy.residues[0][0] = cplx(99, 99);
    EXPECT_NE(r.residues.at(0)[0], cplx(99, 99));
}

// The report is made once per kind and indices in the whole process, so no earlier test may ask
// for these missing entries through the accessors, or the expected lines would not appear.
TEST(prf_record, entry_accessors_answer_missing_entries_with_an_empty_list_reported_once) {
    fitting_results r = full_record(2, 3, 2);
    r.residues.erase(3);
    EXPECT_EQ(r.get_residues(1, 0), r.residues.at(2));
    EXPECT_EQ(r.get_measured_s_data(0, 1), r.measured_s.at(1));
    EXPECT_EQ(r.get_measured_y_data(1, 1), r.measured_y.at(3));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(r.get_residues(1, 1).empty());
    // The second identical request must add no line to the captured output.
    EXPECT_TRUE(r.get_residues(1, 1).empty());
    // Beyond the port count nothing is found, not another entry of the same key.
    EXPECT_TRUE(r.get_measured_y_data(0, 2).empty());
    // A negative row is refused by the range check and reported with its sign, as the last
    // expected line shows.
    EXPECT_TRUE(r.get_measured_s_data(-1, 0).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Requested residue not found for (1,1)\n"
              "Requested measured Y data not found for (0,2)\n"
              "Requested measured S data not found for (-1,0)\n");
}

TEST(prf_record, memory_usage_counts_capacities) {
    fitting_results r;
    std::uint64_t const base = r.get_mem_usage();
    r.poles.reserve(10);
    r.frequencies.reserve(4);
    // Indexing creates the entry, which adds 8 bytes for its key on top of the reserved values.
    r.residues[0].reserve(3);
    // Uses the capacities actually obtained, since reserve may give more than was asked for.
    std::uint64_t const expected = base + 16 * r.poles.capacity() + 8 * r.frequencies.capacity() +
                                   8 + 16 * r.residues[0].capacity();
    EXPECT_EQ(r.get_mem_usage(), expected);
}

TEST_F(prf_files, file_round_trip_and_unopenable_paths) {
    fitting_results const r = full_record(3, 2, 2);
    ASSERT_TRUE(r.write_result_file(path("model.prf")));
    fitting_results back;
    ASSERT_TRUE(back.read_result_file(path("model.prf")));
    expect_equal(back, r);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(back.read_result_file(path("missing.prf")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Incorrect version of API\n");
    // A writer that could not write says so.
    EXPECT_FALSE(r.write_result_file(dir.string()));
    // This device opens normally but refuses the data, so the error surfaces when the buffer is
    // flushed. The test is skipped where the device does not exist.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(r.write_result_file("/dev/full"));
    }
}

// A FIFO would block the reader until some writer came; /dev/zero gives words without end.
TEST_F(prf_files, paths_that_are_not_regular_files_are_refused_at_once) {
    std::string const fifo = path("pipe.prf");
    // No writer ever opens this pipe, so a reader that tried to open it would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (std::string const& p : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(p);
        fitting_results r;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(r.read_result_file(p));
        // The exact message proves that the file type check refused the path, not the version
        // check behind it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: Fitting results file is not a regular file: " + p + "\n");
    }
}

TEST_F(prf_files, spice3_listing_of_empty_and_one_port_models) {
    fitting_results empty;
    ASSERT_TRUE(empty.write_spice3_file(path("empty.sp")));
    // With no ports and poles just the counts, the two blank lines, the title and four separating
    // line breaks remain.
    EXPECT_EQ(slurp(path("empty.sp")),
              "0\n0\n\n\nDC stamp: Real{Y(i,j)} i-rows; j-cols.  j is inner loop.\n\n\n\n\n");

    // One port and one pole put a single value in each block, and the signs and sizes differ, so a
    // misplaced block is visible in the text.
    fitting_results one;
    one.num_ports = 1;
    one.num_poles = 1;
    one.dc = {1.0};
    one.dconsts = {-2.0};
    one.poles = {cplx(-3.0, 4.0)};
    one.residues[0] = {cplx(5.0, -6.0)};
    ASSERT_TRUE(one.write_spice3_file(path("one.sp")));
    EXPECT_EQ(slurp(path("one.sp")),
              "1\n1\n\n\nDC stamp: Real{Y(i,j)} i-rows; j-cols.  j is inner loop.\n"
              "1.00000000000000000000e+00\n\n"
              "-3.00000000000000000000e+00\n\n"
              "5.00000000000000000000e+00\n-2.00000000000000000000e+00\n\n\n"
              "4.00000000000000000000e+00\n\n"
              "-6.00000000000000000000e+00\n\n");
}

TEST_F(prf_files, spice3_missing_residue_writes_zeros_and_reports) {
    // residues, poles, dc and dconsts stay empty, so the numbers in the listing all come from the
    // zero fallback.
    fitting_results r;
    r.num_ports = 1;
    r.num_poles = 2;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(r.write_spice3_file(path("m.sp")));
    // One line, although the residue is needed for both the real and the imaginary block.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Requested residue not found for (0,0)\n");
    std::string const text = slurp(path("m.sp"));
    // The terms follow the listing: 5 header lines, dc, blank, 2 poles, blank, then 2 residues
    // with dconsts and blank, blank, 2 poles, blank, and 2 residues with blank, 21 in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 1 + 1 + 2 + 1 + 4 + 1 + 2 + 1 + 3);
    EXPECT_FALSE(r.write_spice3_file(dir.string()));
}

TEST_F(prf_files, touchstone_writer_empties_and_refuses) {
    std::ofstream(path("t.s2p")) << "old contents";
    EXPECT_FALSE(fitting_results().write_touchstone_file(path("t.s2p")));
    EXPECT_TRUE(slurp(path("t.s2p")).empty());
}

} // namespace
