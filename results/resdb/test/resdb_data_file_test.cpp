// The bytes of a set's files on disk, and how data files take points and commits.
#include "resdb_test_support.h"
#include "resdbapi/data_file.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"

#include <gtest/gtest.h>

using resdb_test::f64;
using resdb_test::slurp;
using resdb_test::str;
using resdb_test::u64;

namespace {

// Small sets are written through a repository in a scratch directory, and the files are then read
// back as raw bytes and compared with strings built from the integer, double and string helpers.
// Points gather in a set and reach the results files at a commit or finish, while the descriptions
// are there from the first point on. A final test goes the other way: it reopens a finished set
// read-only, loads a data file and looks at the arrays it fills.
class resdb_files : public resdb_test::scratch {};

// Results 1 to 6 with four results per data file, so that data file 1 holds results 5 and 6.
resdbapi::result_point six_results(resdbapi::set& s) {
    // Set before the results are made, so that result 5 starts data file 1.
    s.results_per_data_file = 4;
    return resdb_test::make_double_set(s, 6);
}

} // namespace

TEST_F(resdb_files, records_of_a_data_file) {
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point all = six_results(s);
    resdbapi::id const r5(5), r6(6);
    ASSERT_EQ(s.get_data_files().size(), 2u);

    // Three points; the second holds only result 6.
    auto point = [&](double t, bool with5) {
        // Result 5 gets ten times the sweep value and result 6 twenty times, so point(3, true) has
        // 30 and 60. Results 1 to 4 are left out of the map on purpose: data file 0 then has
        // nothing to record.
        resdbapi::result_point p;
        p.sweep = all.sweep;
        p.sweep.set_value<double>(0, t);
        if (with5)
            p.values[r5] = all.values.at(r5);
        p.values[r6] = all.values.at(r6);
        if (with5)
            p.values[r5].set_value<double>(0, 10 * t);
        p.values[r6].set_value<double>(0, 20 * t);
        return p;
    };
    s.add_result_point(point(1, true));
    s.add_result_point(point(2, false));
    s.add_result_point(point(3, true));
    s.finish();

    // A record is the sweep value, the number of entries, then an id and a value for each entry.
    // Two entries take 8 + 8 + 2 * 16 = 48 bytes and one takes 32, hence 48 + 32 + 48 = 128.
    std::string const df = path("r/sets/s/data_files/1/1/1/");
    std::string const results = slurp(df + "results");
    std::string const expected = f64(1) + u64(2) + u64(5) + f64(10) + u64(6) + f64(20) + // 48 bytes
                                 f64(2) + u64(1) + u64(6) + f64(40) +                    // 32 bytes
                                 f64(3) + u64(2) + u64(5) + f64(30) + u64(6) + f64(60);  // 48 bytes
    EXPECT_EQ(results.size(), 128u);
    EXPECT_EQ(results, expected);
    // First the records in the data file, then the number of results, then each id with its own
    // count: result 5 is in 2 of the 3 records, result 6 in all 3.
    EXPECT_EQ(slurp(df + "num_points"), u64(3) + u64(2) + u64(5) + u64(2) + u64(6) + u64(3));
    EXPECT_EQ(slurp(df + "info"), u64(2) + u64(5) + str("r5") + str("yvals") + u64(0) + u64(6) +
                                      str("r6") + str("yvals") + u64(0));
    // Points without values of data file 0 left it without records, but it is committed too.
    EXPECT_EQ(slurp(path("r/sets/s/data_files/0/0/0/results")), "");
    // The first 16 bytes are no records and four results; the counts per result after them are not
    // compared.
    EXPECT_EQ(slurp(path("r/sets/s/data_files/0/0/0/num_points")).substr(0, 16), u64(0) + u64(4));

    // The set's own description, with its data file count last.
    std::string const xdesc = u64(1) + str("sweep_point") + u64(0);
    std::string const ydesc = u64(1) + str("val_double") + u64(0);
    EXPECT_EQ(slurp(path("r/sets/s/info")), str("s") + str("voltaic") + str("transient") + u64(0) +
                                                u64(2) + u64(1) + u64(2) + str("xvals") + xdesc +
                                                str("yvals") + ydesc + str("xvals") + u64(2));
    EXPECT_TRUE(std::filesystem::exists(path("r/lock")));
    EXPECT_TRUE(std::filesystem::exists(path("r/sets/s/lock")));
    EXPECT_TRUE(std::filesystem::exists(df + "lock"));

    // Commits only append what is new.
    s.commit();
    // A commit with no new point must not write the earlier records a second time.
    EXPECT_EQ(slurp(df + "results"), expected);
    s.add_result_point(point(4, false));
    s.commit();
    EXPECT_EQ(slurp(df + "results"), expected + f64(4) + u64(1) + u64(6) + f64(80));
    // Unlike the results, the counts do not grow with a point: the total and result 6 go from 3 to
    // 4 in place, and result 5 stays at 2.
    EXPECT_EQ(slurp(df + "num_points"), u64(4) + u64(2) + u64(5) + u64(2) + u64(6) + u64(4));
}

TEST_F(resdb_files, first_point_describes_the_set_before_any_value) {
    resdbapi::repository repo(path("r"));
    EXPECT_TRUE(std::filesystem::is_directory(path("r")));
    EXPECT_FALSE(std::filesystem::exists(path("r/sets"))) << "nothing until a set is stored";
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 2);
    // Creating the set and its results touches no disk; the first point does.
    EXPECT_FALSE(std::filesystem::exists(path("r/sets")));
    s.add_result_point(p);
    for (char const* f : {"r/sets/s/lock", "r/sets/s/info", "r/sets/s/data_files/0/0/0/info"})
        EXPECT_TRUE(std::filesystem::exists(path(f))) << f;
    EXPECT_FALSE(std::filesystem::exists(path("r/sets/s/data_files/0/0/0/results")))
        << "values wait for a commit";
}

TEST_F(resdb_files, load_fills_every_result_of_the_data_file) {
    {
        // The inner scope ends the writing repository before the files are opened again, so the
        // values below can come from disk alone.
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("s");
        resdbapi::result_point p = resdb_test::make_double_set(s, 3);
        for (int k = 0; k < 5; ++k) {
            resdb_test::fill_point(p, k, [](std::uint64_t id, double t) { return 100.0 * id + t; });
            s.add_result_point(p);
        }
        s.finish();
    }
    resdbapi::repository repo(path("r"), resdbapi::repository::et_access::read_only);
    resdbapi::set const& s = repo.get_set("s");
    resdbapi::data_file const& f = s.get_data_files().at(0);
    // Opening a repository reads no values; they come with load().
    EXPECT_FALSE(f.is_loaded());
    f.load();
    EXPECT_TRUE(f.is_loaded());
    EXPECT_EQ(f.get_num_points(), 5u);
    resdbapi::data const& d = s.get_result("r3").get_data();
    ASSERT_EQ(d.num_points, 5u);
    EXPECT_EQ(d.get_x_values<double>("sweep_point").at(4), 4.0);
    // Result 3 at the point with sweep value 2 holds 100 * 3 + 2 = 302.
    EXPECT_EQ(d.get_y_values<double>("val_double").at(2), 302.0);
    // A known member asked for as another type and an unknown member name fail with different
    // exceptions.
    EXPECT_THROW((void)d.get_y_values<int>("val_double"), std::bad_cast);
    EXPECT_THROW((void)d.get_y_values<double>("nope"), resdbapi::invalid_member);
    f.unload();
    EXPECT_FALSE(s.get_result("r3").has_data());
    // All three results fit in data file 0, so index 1 is already past the end.
    EXPECT_THROW(s.load_data_file(1), std::out_of_range);
}
