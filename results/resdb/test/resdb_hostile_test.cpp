// Repository files that are not what they claim: every one is refused with corrupt_file (or
// filesystem_error for paths), never read past its end or trusted for an allocation.
#include "resdb_test_support.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"

#include <osprey/testing/message_recorder.h>

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;
using resdb_test::f64;
using resdb_test::slurp;
using resdb_test::spit;
using resdb_test::str;
using resdb_test::u64;

namespace {

// Each test starts from a valid repository of one set, three results and two data files, which the
// fixture writes and closes. The tests then overwrite or remove single files and read everything
// through a newly opened repository, expecting an error that names the file at fault. Where a test
// goes on to another file, it first puts the good bytes back, since an earlier fault would hide
// the next one. The last tests turn to refused and failed writes: they check that what was on disk
// is unchanged and that the repository can still be used.
class resdb_hostile : public resdb_test::scratch {
protected:
    void SetUp() override {
        scratch::SetUp();
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("s");
        // With a property stored, the truncations of the set's info file also cut through a
        // property.
        s.set_property("run_date", "01-02-2003");
        s.results_per_data_file = 2; // results 1, 2 in data file 0; 3 in data file 1
        resdbapi::result_point p = resdb_test::make_double_set(s, 3);
        for (int k = 0; k < 3; ++k) {
            // Values are id * t, so the last point (t = 2) holds 2 for result 1 and 4 for result
            // 2.
            resdb_test::fill_point(p, k, [](std::uint64_t id, double t) { return id * t; });
            s.add_result_point(p);
        }
        s.finish();
        info = path("r/sets/s/info");
        df0 = path("r/sets/s/data_files/0/0/0/");
        df1 = path("r/sets/s/data_files/1/1/1/");
    }

    // Opens the repository and reads every value of every result.
    void read_all() const {
        // A new repository for each call, so that nothing loaded before a file was changed can
        // answer for it; read-only, so that the check itself does not alter the files.
        resdbapi::repository repo(path("r"), resdbapi::repository::et_access::read_only);
        for (auto const& [name, s] : repo.get_sets())
            for (resdbapi::result const& r : s->get_results())
                (void)r.get_data();
    }

    // read_all raises corrupt_file naming the file.
    void expect_corrupt(std::string const& file, std::string const& why) const {
        // The reason is added to any failure below, which tells apart the many cases run through
        // this one method.
        SCOPED_TRACE(why);
        try {
            read_all();
            // Reached when the damaged file was read without complaint. An exception of another
            // type is not caught here and fails the test by itself.
            ADD_FAILURE() << "read";
        } catch (resdbapi::corrupt_file const& e) {
            // rfind with position 0 tests for a prefix. The path must therefore be spelled exactly
            // as the repository spells it.
            EXPECT_EQ(std::string(e.what()).rfind("resdbapi::corrupt_file: " + file + ": ", 0), 0u)
                << e.what();
        }
    }

    // The set's info file and the two data file directories. The directories end in a slash, so
    // file names are appended directly.
    std::string info, df0, df1;
};

} // namespace

TEST_F(resdb_hostile, every_truncation_of_an_info_file) {
    for (std::string const& file : {info, df0 + "info", df0 + "num_points"}) {
        std::string const whole = slurp(file);
        // Guards the loop: a missing or empty file would give no cuts and the test would pass
        // without checking anything.
        ASSERT_GT(whole.size(), 16u);
        // Runs from the empty file up to one byte short of the whole; the 48 bytes of num_points
        // give 48 cuts.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            spit(file, whole.substr(0, cut));
            expect_corrupt(file, file + " cut at " + std::to_string(cut));
        }
        // The whole file reads again, which shows that the cut alone caused the errors, and the
        // next file is tested with this one intact.
        spit(file, whole);
        EXPECT_NO_THROW(read_all());
    }
}

TEST_F(resdb_hostile, counts_and_lengths_no_file_holds) {
    std::string const xdesc = u64(1) + str("sweep_point") + u64(0);
    // Builds a set description in which the properties, the structures and the data file count can
    // each be replaced while the rest stays well formed.
    auto set_info = [&](std::string const& props, std::string const& structures,
                        std::uint64_t files) {
        return str("s") + str("voltaic") + str("transient") + props + u64(2) + u64(1) + structures +
               str("xvals") + u64(files);
    };
    std::string const good_structures = u64(1) + str("xvals") + xdesc;
    struct row {
        std::string bytes;
        char const* why;
    };
    // The huge numbers are followed by a few bytes at most, or by fields far too short for them.
    // The last row is a plausible count instead: it promises 3 data files where there are
    // directories for 0 and 1.
    row const rows[] = {
        {u64(1ULL << 63) + "s", "a string length of 2^63"},
        {set_info(u64(1ULL << 40), good_structures, 0), "a property count of 2^40"},
        {set_info(u64(0), u64(1ULL << 40), 0), "a structure count of 2^40"},
        {set_info(u64(0), u64(1) + str("xvals") + u64(1ULL << 40), 0), "a member count of 2^40"},
        {set_info(u64(0), good_structures, 1ULL << 40), "a data file count of 2^40"},
        {set_info(u64(0), good_structures, 3), "more data files than their directories"},
    };
    std::string const whole = slurp(info);
    for (auto const& r : rows) {
        spit(info, r.bytes);
        expect_corrupt(info, r.why);
    }
    // The set's description must be good again, or reading would stop there and never reach the
    // data file's info.
    spit(info, whole);
    spit(df0 + "info", u64(1ULL << 40));
    expect_corrupt(df0 + "info", "a result count of 2^40");
}

TEST_F(resdb_hostile, counts_that_disagree_with_the_records) {
    std::string const counts = slurp(df0 + "num_points");
    std::string const records = slurp(df0 + "results");
    // Pins the layout the rows below are made from: 3 records, 2 results, and 3 points for each of
    // results 1 and 2. That makes 3 * 16 bytes of record heads and 6 * 16 of entries, 144 bytes in
    // all.
    ASSERT_EQ(counts, u64(3) + u64(2) + u64(1) + u64(3) + u64(2) + u64(3));
    struct row {
        std::string counts;
        std::string records;
        // The file the error has to name: num_points when the counts do not fit the size of the
        // records or the known results, results when an entry inside a record is wrong.
        std::string file;
        char const* why;
    };
    // Used for its size only, 48 bytes. Cutting that much off leaves two good records, to which a
    // bad third is added.
    std::string const point = f64(0) + u64(2) + u64(1) + f64(0) + u64(2) + f64(0);
    // The bad third records are also 48 bytes long, the one without entries by means of 32 filler
    // bytes. The total stays at 144, so the size agrees with the counts and the fault is in the
    // contents alone.
    row const rows[] = {
        {u64(4) + u64(2) + u64(1) + u64(4) + u64(2) + u64(4), records, df0 + "num_points",
         "num_points promising a record more than results holds"},
        {counts, records.substr(0, records.size() - 1), df0 + "num_points",
         "results one byte short"},
        {counts,
         records.substr(0, records.size() - point.size()) + f64(0) + u64(2) + u64(1) + f64(0) +
             u64(1) + f64(0),
         df0 + "results", "a point with result 1 twice"},
        {counts,
         records.substr(0, records.size() - point.size()) + f64(0) + u64(2) + u64(1) + f64(0) +
             u64(3) + f64(0),
         df0 + "results", "an entry of result 3, which is in data file 1"},
        {counts,
         records.substr(0, records.size() - point.size()) + f64(0) + u64(2) + u64(1) + f64(0) +
             u64(77) + f64(0),
         df0 + "results", "an entry of an unknown id"},
        {counts,
         records.substr(0, records.size() - point.size()) + f64(0) + u64(0) + std::string(32, 'x'),
         df0 + "results", "a point of no entries"},
        {u64(3) + u64(1) + u64(9) + u64(3), records, df0 + "num_points", "counts of an unknown id"},
        {u64(3) + u64(1) + u64(1) + u64(4), records, df0 + "num_points",
         "more points of a result than in all"},
    };
    for (auto const& r : rows) {
        // Both files are written for each row, so nothing of the row before remains.
        spit(df0 + "num_points", r.counts);
        spit(df0 + "results", r.records);
        expect_corrupt(r.file, r.why);
    }
    // Good counts again, so that the missing results file is the one fault left.
    spit(df0 + "num_points", counts);
    fs::remove(df0 + "results");
    expect_corrupt(df0 + "results", "results missing while points are counted");
}

TEST_F(resdb_hostile, a_result_listed_by_two_data_files) {
    std::string const one = slurp(df1 + "info");
    std::string const zero = slurp(df0 + "info");
    spit(df1 + "info", zero); // results 1 and 2 again
    // Data file 0 keeps its claim on the results; the error names the second file that lists them.
    expect_corrupt(df1 + "info", "the same results in two data files");
    spit(df1 + "info", one);
}

TEST_F(resdb_hostile, paths_that_are_not_repositories) {
    spit(path("file"), "not a repository");
    for (auto access : {resdbapi::repository::et_access::read_write,
                        resdbapi::repository::et_access::read_only}) {
        EXPECT_THROW(resdbapi::repository(path("file"), access), resdbapi::filesystem_error);
        // Refusing the path must not change the file found there, even with write access.
        EXPECT_EQ(slurp(path("file")), "not a repository");
    }
    EXPECT_THROW(resdbapi::repository(path("missing"), resdbapi::repository::et_access::read_only),
                 resdbapi::filesystem_error);
    // A read-only open does not create the directory it fails to find.
    EXPECT_FALSE(fs::exists(path("missing")));

    resdbapi::repository repo(path("r"), resdbapi::repository::et_access::read_only);
    // A new set can be described in memory even here; it is the first point, which would need the
    // disk, that is refused.
    resdbapi::set& fresh = repo.create_set("new");
    resdbapi::result_point p = resdb_test::make_double_set(fresh, 1);
    EXPECT_THROW(fresh.add_result_point(p), resdbapi::filesystem_error);
    EXPECT_FALSE(fs::exists(path("r/sets/new")));
    resdbapi::set& old = repo.get_set("s");
    std::string const before = slurp(df0 + "results");
    old.set_property("changed", 1);
    resdbapi::result_point q;
    q.sweep = old.create_structure_container("xvals");
    q.values[resdbapi::id(1)] = old.create_structure_container("yvals");
    EXPECT_THROW(old.add_result_point(q), resdbapi::filesystem_error);
    // Cleared by hand so that no description is waiting to be written: the refusal must then come
    // from the point itself.
    old.dirty = false;
    EXPECT_THROW(old.add_result_point(q), resdbapi::filesystem_error)
        << "also for a set that is up to date";
    old.commit();
    EXPECT_EQ(slurp(df0 + "results"), before);
    // Read from disk by another repository. The property never got there, and one that is not
    // stored reads as 0.
    EXPECT_EQ(resdbapi::repository(path("r")).get_set("s").get_property_as<int>("changed"), 0);
}

TEST_F(resdb_hostile, a_directory_no_set_name_escapes_to) {
    fs::create_directories(path("r/sets/my_set"));
    // Must exist before the repository is opened, because the warning is raised while opening.
    osprey::testing::message_recorder warnings({"osprey/warn"});
    resdbapi::repository repo(path("r"));
    ASSERT_EQ(warnings.seen.size(), 1u);
    EXPECT_EQ(warnings.seen[0].id, "RESDB-1");
    EXPECT_EQ(warnings.seen[0].args, (std::vector<std::string>{"my_set", path("r") + "/sets"}));
    EXPECT_EQ(repo.get_sets().size(), 1u) << "only the set s";
    // The directory is skipped as a whole; the part of its name before the underscore is not taken
    // for a set.
    EXPECT_THROW((void)repo.get_set("my"), resdbapi::invalid);
}

TEST_F(resdb_hostile, an_info_file_that_cannot_be_written) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.get_set("s");
    s.set_property("more", 1);
    // The new description goes to info.tmp first. Through this link the write ends in /dev/full,
    // where writes fail for lack of space.
    fs::create_symlink("/dev/full", path("r/sets/s/info.tmp"));
    std::string const before = slurp(info);
    try {
        s.commit();
        ADD_FAILURE() << "a full disk was taken for success";
    } catch (resdbapi::filesystem_error const& e) {
        EXPECT_NE(std::string(e.what()).find(path("r/sets/s/info.tmp")), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(s.dirty) << "the description is still to be written";
    EXPECT_EQ(slurp(info), before) << "the old file is untouched";
    // The test does not remove the link, so this commit can succeed only if the commits themselves
    // clear it away.
    s.commit();
    EXPECT_FALSE(s.dirty);
    resdbapi::repository again(path("r"));
    EXPECT_EQ(again.get_set("s").get_property_as<int>("more"), 1);
}

TEST_F(resdb_hostile, a_failed_count_rewrite_takes_the_appended_records_back) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.get_set("s");
    resdbapi::result_point p;
    p.sweep = s.create_structure_container("xvals");
    // The point holds result 1 alone, so data file 0 is the one that gets a record.
    p.values[resdbapi::id(1)] = s.create_structure_container("yvals");
    s.add_result_point(p);
    // Taken after the point was added but before the commit: the file still has its 144 bytes.
    std::string const records = slurp(df0 + "results");
    fs::create_symlink("/dev/full", df0 + "num_points.tmp");
    EXPECT_THROW(s.commit(), resdbapi::filesystem_error);
    // The new record has one entry and takes 32 bytes. Left behind, it would make 176 bytes
    // against counts that still stand for 144.
    EXPECT_EQ(slurp(df0 + "results"), records) << "no uncounted records stay behind";
    // Does nothing if the failed commit has already removed the link, as fs::remove accepts a
    // missing path.
    fs::remove(df0 + "num_points.tmp");
    EXPECT_NO_THROW(read_all());
}
