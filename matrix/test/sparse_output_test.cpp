// Error texts, memory use, the printed picture and the text files of the sparse core, and
// the matrix timers.
#include "sparse_fixtures.h"

#include <osprey/os/stats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Prints the message to a temporary file, rewinds it and reads it back, so that tests can compare
// the whole text. The call changes the frame: printing sets its Error to zero, so a test that
// needs the code must read it first.
std::string message_of(MatrixFrame* f, const char* originator) {
    FILE* out = std::tmpfile();
    spErrorMessage(f, out, originator);
    std::rewind(out);
    std::string text;
    // c is an int so that EOF stays distinct from a character of value 255.
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    return text;
}

TEST(ErrorMessage, TextsOfTheCodes) {
    struct row {
        int code;
        // The originator picks the prefix: "engine" gives "engine: ", an empty string gives none,
        // and a null pointer falls back to "sparse: ". For spOKAY the text is empty even with an
        // originator.
        const char* originator;
        const char* text;
    } cases[] = {
        {spOKAY, "sparse", ""},
        {spSMALL_PIVOT, "",
         "warning: unable to find a pivot that is larger than absolute threshold.\n"},
        {spSINGULAR, "engine",
         "engine: fatal error: singular matrix detected at row 4 and column 2.\n"},
        {spMANGLED, nullptr, "sparse: fatal error: matrix is mangled.\n"},
        {spNO_MEMORY, "", "fatal error: insufficient memory available.\n"},
        {spPANIC, "", "fatal error: Sparse called improperly.\n"},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.code);
        frame_ptr f = make_frame(2);
        f->Error = c.code;
        // The position is printed as stored: row 4 appears in the text although the frame has size
        // 2.
        f->SingularRow = 4;
        f->SingularCol = 2;
        EXPECT_EQ(message_of(f.get(), c.originator), c.text);
        EXPECT_EQ(f->Error, 0);
    }
}

TEST(ErrorMessage, NullFrameMeansNoMemoryOnStandardError) {
    // Without a frame there is no Error to read, so the text is that of spNO_MEMORY. The null
    // stream sends it to standard error, and the capture must begin before the call.
    CaptureStderr();
    spErrorMessage(nullptr, nullptr, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "sparse: fatal error: insufficient memory available.\n");
}

TEST(MemUsage, CountsElementsAndTheVectorsThatExist) {
    // Eight ones and a zero at (3, 3): the zero gets no element, which leaves 8 of the 9
    // positions.
    frame_ptr f = frame_from_dense(3, {1, 1, 1, 1, 1, 1, 1, 1, 0});
    ASSERT_EQ(f->Elements, 8);
    // Only the four maps exist before an ordering: 4 * 4 * (3 + 1) bytes.
    EXPECT_EQ(spMemUsage(f.get()), 8 * static_cast<int>(sizeof(MatrixElement)) + 64);
}

TEST(Print, ThreeByThreeWithoutData) {
    frame_ptr f = frame_from_dense(3, {1, 0, 2, 0, 3, 0, 4, 0, 5}, false);
    CaptureStdout();
    spPrint(f.get(), 1, 0, 1);
    std::string out = GetCapturedStdout();
    // The picture marks stored positions with x and absent ones with a dot. Five elements in nine
    // positions give 5 / 9 = 55.56%, and the pivots 1, 3 and 5 give the smallest and largest
    // pivot.
    EXPECT_EQ(out, "MATRIX SUMMARY\n\n"
                   "Size of matrix = 3 x 3.\n\n"
                   "Matrix before factorization:\n"
                   "Columns 1 to 3.\n"
                   "   1 x.x\n"
                   "   2 .x.\n"
                   "   3 x.x\n\n"
                   "\nLargest element in matrix = 5.\n"
                   "Smallest element in matrix = 1.\n"
                   "\nLargest pivot element = 5.\n"
                   "Smallest pivot element = 1.\n"
                   "\nDensity = 55.56%.\n"
                   "\n");
}

TEST(Print, NineColumnsWithDataNeedTwoGroups) {
    // A row label takes 4 characters and each value 10, so seven columns fill 4 + 7 * 10 = 74
    // characters and an eighth would need 84. Columns 8 and 9 therefore go into a second group
    // with its own heading.
    std::vector<double> a(81, 0.0);
    for (int i = 0; i < 9; ++i)
        a[static_cast<size_t>(i * 9 + i)] = i + 1;
    frame_ptr f = frame_from_dense(9, a);
    CaptureStdout();
    spPrint(f.get(), 0, 1, 1);
    std::string out = GetCapturedStdout();
    EXPECT_NE(
        out.find("             1         2         3         4         5         6         7\n\n"),
        std::string::npos);
    EXPECT_NE(out.find("             8         9\n\n"), std::string::npos);
    EXPECT_NE(
        out.find("   1         1       ...       ...       ...       ...       ...       ...\n"),
        std::string::npos);
}

TEST(FileMatrix, WrittenMatrixReadsBackToTheSameValues) {
    std::mt19937 rng(13);
    // The 12 nodes and 3 sources passed to random_circuit must add up to n, as the picture is
    // indexed as an n by n array.
    const int n = 15;
    std::vector<double> a = random_circuit(12, 3, 30, rng);
    frame_ptr f = frame_from_dense(n, a);
    std::string path = temp_path("matrix.txt");
    ASSERT_EQ(spFileMatrix(f.get(), path.c_str(), "test matrix", 1, 1, 1), 1);

    std::ifstream in(path);
    std::string label;
    std::getline(in, label);
    EXPECT_EQ(label, "test matrix");
    int size = 0;
    std::string kind;
    in >> size >> kind;
    EXPECT_EQ(size, n);
    EXPECT_EQ(kind, "real");
    std::vector<double> back(static_cast<size_t>(n * n), 0.0);
    int r, c;
    double v;
    int entries = 0;
    while (in >> r >> c >> v && r != 0) {
        // The file counts rows and columns from 1, while the picture is row by row from 0: entry
        // (2, 3) goes to 1 * 15 + 2 = 17.
        back[static_cast<size_t>((r - 1) * n + (c - 1))] = v;
        ++entries;
    }
    // If the file ended without the terminator, the failed read would leave r at the last row
    // number, which is not 0.
    EXPECT_EQ(r, 0); // the terminator line
    EXPECT_EQ(entries, f->Elements);
    // Fifteen significant digits are written.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(back[i], a[i], 1e-14 * std::fabs(a[i]));
}

TEST(FileMatrix, ComplexMatricesUseInternalNumbersWhenReordered) {
    using cplx = std::complex<double>;
    frame_ptr f = make_frame(0, true);
    // The frame starts empty, so asking for external (9, 9) makes it grow by one row and column:
    // external 9 becomes internal 1.
    MatrixElement* e = spGetElement(f.get(), 9, 9);
    e->Real = 1.5;
    e->Imag = -2.0;
    std::string path = temp_path("complex.txt");
    ASSERT_EQ(spFileMatrix(f.get(), path.c_str(), "c", 1, 1, 1), 1);
    // The reordered form writes the internal numbers, hence size 1 and position (1, 1).
    EXPECT_EQ(read_file(path), "c\n1\tcomplex\n1\t1\t1.5\t-2\n0\t0\t0.0\t0.0\n");
    // With the flags off, the external numbers 9 and 9 appear without label, values or terminator.
    // The earlier text is gone, so the file is replaced and not appended to.
    ASSERT_EQ(spFileMatrix(f.get(), path.c_str(), "c", 0, 0, 0), 1);
    EXPECT_EQ(read_file(path), "9\t9\n");
    EXPECT_EQ(spFileMatrix(f.get(), "/nonexistent-dir/x.txt", "c", 0, 0, 0), 0);
    (void)cplx();
}

TEST(FileVector, AppendsOneLinePerEntry) {
    frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
    std::string path = temp_path("vector.txt");
    // Entry 0 is unused because vectors count from 1, so the file starts with 0.25.
    std::vector<double> x = {0, 0.25, -3};
    ASSERT_EQ(spFileVector(f.get(), path.c_str(), x.data()), 1);
    // The second call adds its two lines after the first two. The path must therefore name a file
    // with no earlier content, or the comparison of the whole text fails.
    ASSERT_EQ(spFileVector(f.get(), path.c_str(), x.data()), 1);
    EXPECT_EQ(read_file(path), "0.25\n-3\n0.25\n-3\n");
}

TEST(FileStats, FillInsPerRowCarryAPercentSign) {
    // A ring of four nodes, each tied to two neighbours: 4 diagonal and 8 other elements make 12.
    // Eliminating one node links its two neighbours in both directions, which adds 2 fill-ins.
    // That gives 12 + 2 = 14 elements and 2 / 4 = 0.5 fill-ins per row.
    std::vector<double> a = {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4};
    frame_ptr f = frame_from_dense(4, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    std::string path = temp_path("stats.txt");
    ASSERT_EQ(spFileStats(f.get(), path.c_str(), "ring"), 1);
    std::string text = read_file(path);
    EXPECT_EQ(text.find("Matrix has not been factored."), std::string::npos);
    EXPECT_NE(text.find("|||  Starting new matrix  |||\nring\nMatrix is real.\n     Size = 4\n"),
              std::string::npos);
    EXPECT_NE(text.find("     Initial number of elements = 12\n"), std::string::npos);
    EXPECT_NE(text.find("     Fill-ins = 2\n"), std::string::npos);
    EXPECT_NE(text.find("     Average number of fill-ins per row = 0.500000%\n"),
              std::string::npos);
    EXPECT_NE(text.find("     Total number of elements = 14\n"), std::string::npos);
    EXPECT_EQ(spFileStats(f.get(), "/nonexistent-dir/x.txt", "x"), 0);
}

using OutputDeathTest = ::testing::Test;

// Each block runs in a child process that must die with the given text on standard error.
// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(OutputDeathTest, MissingVectorAndUnknownCode) {
    EXPECT_DEATH(
        {
            frame_ptr f = make_frame(1);
            spFileVector(f.get(), "/tmp/unused", nullptr);
        },
        "Vector missing");
    // 9 is none of the known codes, so the message routine stops with an internal error. The
    // pattern accepts any line number.
    EXPECT_DEATH(
        {
            frame_ptr f = make_frame(1);
            f->Error = 9;
            spErrorMessage(f.get(), nullptr, nullptr);
        },
        "sparse: internal error detected in file `spOutput.cpp' at line [0-9]+\\.\n$");
}

TEST(Timers, NamedProfilesOfTheFramework) {
    osprey::os::stats& registry = osprey::os::stats::instance();
    // Stopping an unknown name creates its profile, with no time and not running. The registry is
    // shared by the whole process, so the names here must not be used elsewhere.
    matrix_stop_timer("matrix test never started");
    osprey::os::stat_profile* p = registry.find_profile("matrix test never started");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_wall_time(), 0.0);
    EXPECT_FALSE(p->is_running());

    matrix_start_timer("matrix test running");
    osprey::os::stat_profile& q = registry.get_profile("matrix test running");
    // The start time is kept to show that a second start of a running timer leaves it unchanged,
    // so the time already running is not lost.
    auto start = q.get_wall_start();
    matrix_start_timer("matrix test running"); // no restart
    EXPECT_EQ(q.get_wall_start(), start);
    matrix_stop_timer("matrix test running");
    EXPECT_FALSE(q.is_running());
    EXPECT_GE(q.get_wall_time(), 0.0);

    // Unlike a stop, printing an unknown name creates no profile and writes nothing.
    CaptureStdout();
    matrix_print_timer("matrix test unknown profile");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(registry.find_profile("matrix test unknown profile"), nullptr);
}

} // namespace
} // namespace voltaic::matrix::test
