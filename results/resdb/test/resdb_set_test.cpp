// Sets: results and their data files, commits, reading back, copies, memory mode.
#include "resdb_test_support.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;
using resdb_test::slurp;
using resdb_test::u64;

namespace {

// Tests the path of a result point from add_result_point through the data file's buffer to a
// commit, and back again through get_data in a second repository. The fixture supplies two tools:
// a raw look at the committed point count on disk, which shows when a commit happened, and a
// writer of a set with mixed member types whose values can be recomputed from the point number.
// Structures and results have to exist before points are added, and finish() commits what is still
// pending. Further tests cover repositories in memory, copies of sets, partial loads and cut
// files.
class resdb_set : public resdb_test::scratch {
protected:
    // The point count data file 0 of set "s" has on disk (0 before its first commit).
    std::uint64_t committed() const {
        // Reads the file directly instead of asking the repository, so points that are buffered
        // but not committed don't count.
        std::string const bytes = slurp(path("r/sets/s/data_files/0/0/0/num_points"));
        if (bytes.size() < 8)
            return 0;
        std::uint64_t n = 0;
        // Copies the bytes out, since the string's buffer need not be aligned for a 64-bit
        // integer.
        std::memcpy(&n, bytes.data(), 8);
        return n;
    }

    // Set "s" of repository "r": a double and a string sweep member, results "a" (every point)
    // and "b" (every second point) with an int, a string and a double member; the strings are
    // text(k), the doubles k * 0.5 (sweep) and k * 0.25. With a third result, "c" takes the
    // doubles k * 2.0 every point.
    template <class Text>
    void write_mixed_set(int points, Text const& text, int results_per_data_file = 0,
                         bool third = false) {
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("s");
        // Has to come before the first create_result, which is where a result gets its data file.
        // With 2 per file, "a" and "b" share the first file and "c" gets the second.
        if (results_per_data_file > 0)
            s.results_per_data_file = results_per_data_file;
        s.create_structure("xvals").add_double_member("sweep_point");
        // A second create_structure with the same name gives the existing structure, so both
        // members land in one "xvals", at indices 0 and 1.
        s.create_structure("xvals").add_string_member("sweep_label");
        resdbapi::structure& y = s.create_structure("yvals");
        // The order of these calls fixes the indices 0, 1 and 2 that set_value uses below; a new
        // member belongs at the end.
        y.add_int_member("val_int");
        y.add_string_member("val_string");
        y.add_double_member("val_double");
        s.sweep_structure = "xvals";
        resdbapi::result& a = s.create_result("a", "yvals");
        resdbapi::result& b = s.create_result("b", "yvals");
        resdbapi::result* c = third ? &s.create_result("c", "yvals") : nullptr;
        resdbapi::result_point p;
        // Made after the members were added, as the container takes its layout from the structure.
        p.sweep = s.create_structure_container("xvals");
        resdbapi::structure v = s.create_structure_container("yvals");
        for (int k = 0; k < points; ++k) {
            // Without this, the entry of "b" from an even point would be written again at the odd
            // point after it.
            p.values.clear();
            p.sweep.set_value<double>(0, k * 0.5);
            // One step ahead of val_string, so a reader that mixes up the two strings of a point
            // is caught.
            p.sweep.set_value(1, text(k + 1));
            v.set_value(0, -k);
            v.set_value(1, text(k));
            v.set_value<double>(2, k * 0.25);
            p.values[a.get_id()] = v;
            if (k % 2 == 0)
                p.values[b.get_id()] = v;
            if (c != nullptr) {
                // "a" and "b" already hold their own copies of v, so this change reaches "c"
                // alone.
                v.set_value<double>(2, k * 2.0);
                p.values[c->get_id()] = v;
            }
            s.add_result_point(p);
        }
        s.finish();
    }
};

} // namespace

TEST_F(resdb_set, commits_every_50_points_and_at_commit) {
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.create_set("s");
    // The same point is added again and again; just the counts matter here, not the values.
    resdbapi::result_point p = resdb_test::make_double_set(s, 2);
    for (int k = 1; k <= 100; ++k) {
        s.add_result_point(p);
        if (k == 30)
            s.commit();
        // The explicit commit at 30 restarts the count of 50, so the next automatic one comes at
        // 30 + 50 = 80 and not at 50. The one after it would come at 130, which 100 points never
        // reach.
        std::uint64_t const expected = k < 30 ? 0 : k < 80 ? 30 : k < 130 ? 80 : 130;
        ASSERT_EQ(committed(), expected) << "after point " << k;
    }

    resdbapi::set& t = repo.create_set("t");
    resdbapi::result_point q = resdb_test::make_double_set(t, 1);
    for (int k = 1; k <= 100; ++k)
        t.add_result_point(q);
    std::string const counts = slurp(path("r/sets/t/data_files/0/0/0/num_points"));
    EXPECT_EQ(counts.substr(0, 8), u64(100)) << "automatic commits after points 50 and 100";
}

// Would catch: a private repository that still commits every 50 points, or one that holds its
// points past the byte bound, an explicit commit or the set's end.
TEST_F(resdb_set, a_private_repository_commits_by_the_bytes_it_buffers) {
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 2);
    // A point's record: its sweep value, the entry count, and an id and a value per result.
    std::uint64_t const record = 8 + 8 + 2 * (8 + 8);
    // A record takes 8 + 8 + 2 * 16 = 48 bytes, so the bound is 4800 bytes and is reached exactly
    // at the 100th point. With it set, the commit after every 50 points no longer happens.
    repo.private_commit_bytes = 100 * record;
    for (int k = 1; k <= 250; ++k) {
        s.add_result_point(p);
        if (k == 1) {
            ASSERT_EQ(s.get_data_files()[0].get_pending_bytes(), record);
        }
        std::uint64_t const expected = k < 100 ? 0 : k < 200 ? 100 : 200;
        ASSERT_EQ(committed(), expected) << "after point " << k;
    }
    // 250 points less the 200 committed leave 50 * 48 = 2400 bytes in the buffer.
    EXPECT_EQ(s.get_data_files()[0].get_pending_bytes(), 50 * record);
    s.commit();
    EXPECT_EQ(committed(), 250u);
    EXPECT_EQ(s.get_data_files()[0].get_pending_bytes(), 0u);
    for (int k = 1; k <= 10; ++k)
        s.add_result_point(p);
    // Ten more points make 480 bytes, far below the bound, so the disk still has the old count
    // until finish().
    EXPECT_EQ(committed(), 250u);
    s.finish();
    EXPECT_EQ(committed(), 260u);
    // The room given back is made again for the next points.
    s.add_result_point(p);
    s.finish();
    EXPECT_EQ(committed(), 261u);
    // Opened while the writer is still alive: what was committed can be read without closing the
    // first repository.
    resdbapi::repository again(path("r"), resdbapi::repository::et_access::read_only);
    EXPECT_EQ(again.get_set("s").get_result("r2").get_data().num_points, 261u);
}

TEST_F(resdb_set, storage_mode_2_commits_every_point) {
    resdbapi::repository repo;
    // The path and the mode are set by hand before init_disk(), because the constructor that takes
    // a path leaves no room to choose the mode first.
    repo.path = path("r");
    repo.storage_mode = 2;
    repo.init_disk();
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 1);
    for (int k = 1; k <= 5; ++k) {
        s.add_result_point(p);
        EXPECT_EQ(committed(), static_cast<std::uint64_t>(k));
    }
}

TEST_F(resdb_set, a_clean_set_writes_nothing) {
    {
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("s");
        resdbapi::result_point p = resdb_test::make_double_set(s, 1);
        s.add_result_point(p);
        s.finish();
    }
    // Writing left lock files behind. They are removed so that a lock file found later proves that
    // the calls below took a lock.
    fs::remove(path("r/lock"));
    fs::remove(path("r/sets/s/lock"));
    fs::remove(path("r/sets/s/data_files/0/0/0/lock"));
    auto const before = fs::last_write_time(path("r/sets/s/info"));
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.get_set("s");
    // Reading a set from disk leaves it clean, and that is what lets write_info() return without
    // touching the file.
    EXPECT_FALSE(s.dirty);
    s.write_info();
    EXPECT_FALSE(fs::exists(path("r/sets/s/lock"))) << "no lock taken";
    EXPECT_FALSE(fs::exists(path("r/lock")));
    EXPECT_EQ(fs::last_write_time(path("r/sets/s/info")), before);
    s.commit();
    EXPECT_FALSE(fs::exists(path("r/sets/s/data_files/0/0/0/lock")))
        << "nothing pending, files there";
}

TEST_F(resdb_set, round_trip_of_a_set) {
    // 40 results: ids 1 to 32 in data file 0, 33 to 40 in data file 1.
    auto dbl = [](std::uint64_t id, int k) {
        // A pure function of id and point, so the reading half can compute the same value again.
        // For id 3 and point 4, (3 + 4) % 5 = 2 gives NaN; for id 1 and point 0 the remainder 1
        // gives the smallest denormal. These are the values that a detour through text or a plain
        // comparison could lose.
        switch ((id + k) % 5) {
        case 0:
            return -0.0;
        case 1:
            return std::numeric_limits<double>::denorm_min() * (k + 1);
        case 2:
            return std::nan("");
        case 3:
            return -std::numeric_limits<double>::infinity();
        default:
            return id * 1e-3 + k * 0.1;
        }
    };
    auto text = [](std::uint64_t id, int k) {
        // A quarter of the strings are empty. The others carry a zero byte and 0xff in the middle,
        // so storing them as C strings would cut them short.
        if ((id + k) % 4 == 0)
            return std::string();
        return std::string("v") + std::to_string(id) + std::string(1, '\0') + "\xff" +
               std::to_string(k);
    };
    // Leaves gaps: id 1 is absent from points 2, 11, 20 and so on up to 119, which is 14 of 120,
    // and so ends with 106 points. Different ids miss different points.
    auto has = [](std::uint64_t id, int k) { return (id * 7 + k) % 9 != 0; };
    {
        resdbapi::repository repo(path("r"));
        // The blank and the slash are deliberate test input: the name must survive although a
        // slash separates directories in a path.
        resdbapi::set& s = repo.create_set("tran 1/x");
        s.tool = "voltaic";
        s.type = "transient";
        s.name = "Transient Analysis";
        s.info_option = 7;
        s.set_property("sweep_name", "time");
        s.set_property("reltol", 1e-3);
        resdbapi::structure& x = s.create_structure("xvals");
        x.add_double_member("sweep_point");
        resdbapi::structure& y = s.create_structure("yvals");
        y.add_double_member("val_double");
        y.add_int_member("val_int");
        y.add_string_member("val_string");
        s.sweep_structure = "xvals";
        std::map<resdbapi::id, resdbapi::structure> all;
        for (int r = 1; r <= 40; ++r) {
            resdbapi::result& res = s.create_result("V(n" + std::to_string(r) + ")", "yvals");
            res.set_property("units", "V");
            res.set_property("index", r);
            all[res.get_id()] = s.create_structure_container("yvals");
        }
        ASSERT_EQ(s.get_data_files().size(), 2u);
        resdbapi::result_point p;
        p.sweep = s.create_structure_container("xvals");
        for (int k = 0; k < 120; ++k) {
            p.values.clear();
            p.sweep.set_value<double>(0, k * 1e-9);
            for (auto& [rid, v] : all) {
                if (!has(rid.get_number(), k))
                    continue;
                v.set_value<double>(0, dbl(rid.get_number(), k));
                // The cast comes before the multiplication, which would otherwise be done in
                // unsigned arithmetic. The value tells id and point apart: id 3 at point 4 gives
                // -3004.
                v.set_value(1, static_cast<int>(rid.get_number()) * -1000 - k);
                v.set_value(2, text(rid.get_number(), k));
                p.values[rid] = v;
            }
            s.add_result_point(p);
        }
        s.finish();
    }
    // Opened for writing, as a result is added at the end of the test.
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.get_set("tran 1/x");
    EXPECT_EQ(s.name, "Transient Analysis");
    EXPECT_EQ(s.tool, "voltaic");
    EXPECT_EQ(s.type, "transient");
    EXPECT_EQ(s.info_option, 7);
    // Never set above, so this is the default layout, the one that puts 32 results in a data file.
    EXPECT_EQ(s.data_file_layout, 2);
    EXPECT_EQ(s.sweep_structure, "xvals");
    EXPECT_EQ(s.get_property_as<std::string>("reltol"), "0.001");
    EXPECT_EQ(s.get_structures().size(), 2u);
    EXPECT_EQ(s.get_structure("yvals").get_member_index("val_string"), 2u);
    ASSERT_EQ(s.get_data_files().size(), 2u);
    ASSERT_EQ(s.get_results().size(), 40u);
    for (std::uint64_t r = 1; r <= 40; ++r) {
        SCOPED_TRACE(r);
        resdbapi::result const& res = s.get_result("V(n" + std::to_string(r) + ")");
        EXPECT_EQ(res.get_id(), resdbapi::id(r));
        EXPECT_EQ(res.get_data_file_index(), r <= 32 ? 0u : 1u);
        EXPECT_EQ(res.get_property_as<int>("index"), static_cast<int>(r));
        resdbapi::data const& d = res.get_data();
        // Position among the points this result took part in, which falls behind k at each gap.
        // Both the x and the y arrays of a result leave its missing points out, so n indexes them
        // alike.
        std::uint64_t n = 0;
        for (int k = 0; k < 120; ++k) {
            if (!has(r, k))
                continue;
            double const want = dbl(r, k);
            double const got = d.get_y_values<double>("val_double").at(n);
            // Compared as bytes because NaN is unequal to itself and -0.0 equals 0.0, so EXPECT_EQ
            // would be wrong in both cases.
            EXPECT_EQ(std::memcmp(&want, &got, 8), 0) << "point " << k << " bitwise";
            EXPECT_EQ(d.get_x_values<double>("sweep_point").at(n), k * 1e-9);
            EXPECT_EQ(d.get_y_values<int>("val_int").at(n), static_cast<int>(r) * -1000 - k);
            EXPECT_EQ(d.get_y_values<std::string>("val_string").at(n), text(r, k));
            ++n;
        }
        EXPECT_EQ(d.num_points, n);
    }
    resdbapi::result& added = s.create_result("V(new)", "yvals");
    EXPECT_EQ(added.get_id(), resdbapi::id(41)) << "ids continue after those read back";
}

TEST_F(resdb_set, results_map_to_data_files) {
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.create_set("s");
    for (int r = 1; r <= 33; ++r)
        s.create_result("r" + std::to_string(r), "yvals");
    // 33 results at 32 per file need a second file for the last one. Below, layout 1 gives each
    // result its own file and layout 3 puts them all in one.
    EXPECT_EQ(s.get_data_files().size(), 2u);
    EXPECT_EQ(s.get_result("r32").get_data_file_index(), 0u);
    EXPECT_EQ(s.get_result("r33").get_data_file_index(), 1u);

    resdbapi::set& one = repo.create_set("one");
    one.data_file_layout = 1;
    for (int r = 1; r <= 3; ++r)
        one.create_result("r" + std::to_string(r), "yvals");
    EXPECT_EQ(one.get_data_files().size(), 3u);

    resdbapi::set& all = repo.create_set("all");
    all.data_file_layout = 3;
    for (int r = 1; r <= 40; ++r)
        all.create_result("r" + std::to_string(r), "yvals");
    EXPECT_EQ(all.get_data_files().size(), 1u);

    resdbapi::set& zero = repo.create_set("zero");
    zero.results_per_data_file = 0;
    // The refusal must come before the result is entered in the set, or the check after it would
    // find a half-made one.
    EXPECT_THROW(zero.create_result("r", "yvals"), resdbapi::invalid);
    EXPECT_TRUE(zero.get_results().empty()) << "a refused result leaves nothing behind";

    // Without a path and init_disk() the repository lives in memory: its sets have no data files,
    // and the index of a result stays 0 even past 32 results.
    resdbapi::repository memory;
    resdbapi::set& m = memory.create_set("m");
    for (int r = 1; r <= 40; ++r)
        m.create_result("r" + std::to_string(r), "yvals");
    EXPECT_TRUE(m.get_data_files().empty());
    EXPECT_EQ(m.get_result("r40").get_data_file_index(), 0u);
}

TEST_F(resdb_set, names_lookups_and_paths) {
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.create_set("x");
    EXPECT_EQ(&repo.create_set("x"), &s);
    EXPECT_EQ(&repo.get_set("x"), &s);
    try {
        (void)repo.get_set("y");
        ADD_FAILURE();
    } catch (resdbapi::invalid const& e) {
        EXPECT_STREQ(e.what(), "");
    }
    resdbapi::result& a = s.create_result("a", "yvals");
    EXPECT_EQ(&s.create_result("a", "other"), &a)
        << "the existing result, whatever structure is named";
    // Asking for "a" twice used up one id, so the next is still 2.
    EXPECT_EQ(s.get_next_result_id(), 2u);
    EXPECT_THROW((void)s.get_result("b"), resdbapi::invalid_result);
    EXPECT_THROW((void)s.get_structure("b"), resdbapi::invalid_structure);
    // An unknown name gives a container without members here, while get_structure throws for the
    // same name.
    EXPECT_EQ(s.create_structure_container("b").size(), 0u);

    resdbapi::set& y = s.create_set("y");
    EXPECT_EQ(s.get_unique_name(), "/x");
    EXPECT_EQ(y.get_unique_name(), "/x/y");
    EXPECT_EQ(s.get_filesystem_path(), path("r") + "/sets/x");
    // Each level adds "/sets/" and its name to the parent's path, so a sub-set lives inside the
    // directory of its parent.
    EXPECT_EQ(y.get_filesystem_path(), path("r") + "/sets/x/sets/y");
    EXPECT_EQ(y.get_lock_path(), path("r") + "/sets/x/sets/y/lock");
    EXPECT_EQ(repo.create_set("").get_filesystem_path(), path("r") + "/sets/_empty_");

    s.clear();
    EXPECT_EQ(s.get_unique_name(), "") << "a cleared set has no parent";
    // With no parent left to supply the start of the path, the set's own name is all that remains.
    EXPECT_EQ(s.get_filesystem_path(), "x");
    // clear() does not wind the id counter back, so ids given out before are not handed out again.
    EXPECT_EQ(s.get_next_result_id(), 2u);
    EXPECT_THROW((void)s.get_set("y"), resdbapi::invalid);
}

TEST_F(resdb_set, sets_kept_in_memory) {
    resdbapi::repository repo;
    resdbapi::set& s = repo.create_set("m");
    resdbapi::result_point p = resdb_test::make_double_set(s, 2);
    for (int k = 0; k < 3; ++k) {
        resdb_test::fill_point(p, k, [](std::uint64_t id, double t) { return 10.0 * id + t; });
        s.add_result_point(p);
    }
    s.commit();
    s.finish();
    resdbapi::result const& r2 = s.get_result("r2");
    resdbapi::data const& d = r2.get_data();
    ASSERT_EQ(d.num_points, 3u);
    // Point 2 of id 2: 10 * 2 + 2 = 22. Commit and finish above left the points in memory, where
    // get_data() finds them.
    EXPECT_EQ(d.get_y_values<double>("val_double").at(2), 22.0);
    s.add_result_point(p);
    EXPECT_EQ(r2.get_data().num_points, 3u) << "the copy is taken once";
    // Drops the copy taken by the first get_data(), so the next call makes a new one that includes
    // the fourth point.
    r2.unload();
    EXPECT_EQ(r2.get_data().num_points, 4u);

    resdbapi::result_point stray;
    // No result of this set has id 9, and the point is refused instead of being stored under an
    // unknown id.
    stray.values[resdbapi::id(9)] = s.create_structure_container("yvals");
    EXPECT_THROW(s.add_result_point(stray), resdbapi::invalid_id);
    EXPECT_TRUE(fs::is_empty(dir)) << "a repository in memory touches no disk";
}

TEST_F(resdb_set, a_copy_belongs_to_itself) {
    resdbapi::repository repo(path("r"));
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 2);
    s.add_result_point(p);
    s.finish();
    resdbapi::set copy(s);
    resdbapi::result const& r1 = copy.get_result("r1");
    EXPECT_EQ(r1.get_set(), &copy);
    // A data file lists its results by pointer. The copy's list must point at the copy's own
    // results; pointers into the original would dangle once that set is gone.
    EXPECT_EQ(copy.get_data_files().at(0).get_results().at(0), &r1);
    EXPECT_EQ(r1.get_data().num_points, 1u);
    EXPECT_FALSE(s.get_result("r1").has_data()) << "loading the copy leaves the original alone";
}

TEST_F(resdb_set, get_data_after_a_result_alone_was_unloaded) {
    {
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("s");
        resdbapi::result_point p = resdb_test::make_double_set(s, 2);
        for (int k = 0; k < 4; ++k)
            s.add_result_point(p);
        s.finish();
    }
    resdbapi::repository repo(path("r"));
    resdbapi::set const& s = repo.get_set("s");
    // Loading "r2" reads the data file it shares with "r1", so both results have values and the
    // file counts as loaded.
    resdbapi::data const* other = &s.get_result("r2").get_data();
    s.get_result("r1").unload();
    EXPECT_EQ(s.get_result("r1").get_data().num_points, 4u)
        << "the data file marked loaded is read again";
    // The same address shows that reading the file again for "r1" did not replace the data of
    // "r2", so references held by a caller stay good.
    EXPECT_EQ(&s.get_result("r2").get_data(), other) << "the other result keeps its values";
}

TEST_F(resdb_set, a_reused_repository_collects_points_after_the_old_ones) {
    for (int run = 0; run < 2; ++run) {
        resdbapi::repository repo(path("r"));
        resdbapi::set& s = repo.create_set("s");
        resdbapi::result_point p = resdb_test::make_double_set(s, 2);
        for (int k = 0; k < 3; ++k) {
            // The two runs write 0, 1, 2 and 10, 11, 12. The second run finds the set on disk and
            // appends, so index 3 holds 10 and index 5 holds 12.
            resdb_test::fill_point(p, run * 10 + k, [](std::uint64_t, double t) { return t; });
            s.add_result_point(p);
        }
        s.finish();
    }
    resdbapi::repository repo(path("r"));
    resdbapi::data const& d = repo.get_set("s").get_result("r1").get_data();
    ASSERT_EQ(d.num_points, 6u);
    EXPECT_EQ(d.get_y_values<double>("val_double").at(3), 10.0);
    EXPECT_EQ(d.get_y_values<double>("val_double").at(5), 12.0);
}

// A set that never got a point: its results give data of no points laid out as the set's
// structures, in memory, on disk and read back from disk.
TEST_F(resdb_set, results_of_a_set_without_points_have_empty_data) {
    struct row {
        bool on_disk;
        bool read_back;
        char const* why;
    } const rows[] = {
        {false, false, "kept in memory"},
        {true, false, "on disk, before it is read back"},
        {true, true, "read back from disk"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The rows share one path, so what an earlier row left on disk has to go first.
        fs::remove_all(path("r"));
        auto repo = r.on_disk ? std::make_unique<resdbapi::repository>(path("r"))
                              : std::make_unique<resdbapi::repository>();
        resdbapi::set& s = repo->create_set("s");
        (void)resdb_test::make_double_set(s, 2);
        s.finish();
        if (r.read_back) {
            // Closes the writing repository before the new one opens the same path; a plain
            // assignment would build the new one while the old one still lived.
            repo.reset();
            repo = std::make_unique<resdbapi::repository>(path("r"));
        }
        resdbapi::set const& back = repo->get_set("s");
        for (char const* name : {"r1", "r2"}) {
            resdbapi::result const& res = back.get_result(name);
            resdbapi::data const* d = nullptr;
            ASSERT_NO_THROW(d = &res.get_data()) << name;
            EXPECT_EQ(d->num_points, 0u) << name;
            EXPECT_EQ(d->get_y_values<double>("val_double").size(), 0u) << name;
            EXPECT_EQ(d->get_x_values<double>("sweep_point").size(), 0u) << name;
        }
    }
    // A result outside any set has no layouts to give: that stays an error.
    resdbapi::result const alone("a", "yvals", nullptr);
    // The null set pointer means there is no structure to lay out even an empty array.
    EXPECT_THROW((void)alone.get_data(), std::out_of_range);
}

TEST_F(resdb_set, a_load_reads_only_the_members_named) {
    // A reader naming the members it needs gets those values in full and empty arrays for the
    // rest; the records are read past the others (a string longer than a read block among
    // them), and a cut file is still found out. Without names, everything is loaded again.
    int const points = 3000;
    // Point 1500 is divisible by 3 and would have an empty string without the special case. The
    // other strings have at most 49 characters, all 'x', so a run of 'a' marks the long one.
    auto text = [](int k) {
        if (k == 1500)
            return std::string(600 * 1024, 'a') + "end";
        return k % 3 == 0 ? std::string() : std::string(static_cast<std::size_t>(k % 50), 'x');
    };
    write_mixed_set(points, text, 2, true); // "c" alone in the second data file
    resdbapi::repository repo(path("r"), resdbapi::repository::et_access::read_only);
    resdbapi::set const& s = repo.get_set("s");
    // Has to be set before the first get_data(), which does the loading; get_set() beforehand does
    // no harm.
    repo.loaded_members = {"sweep_point", "val_double"};
    struct row {
        char const* name;
        int step;
        double scale;
    };
    for (row const& r : {row{"a", 1, 0.25}, row{"b", 2, 0.25}, row{"c", 1, 2.0}}) {
        SCOPED_TRACE(r.name);
        resdbapi::data const& d = s.get_result(r.name).get_data();
        // Rounded up division: with step 2, (3000 + 1) / 2 = 1500 points for "b", and with step 1
        // all 3000.
        ASSERT_EQ(d.num_points, static_cast<std::uint64_t>((points + r.step - 1) / r.step));
        auto const& x = d.get_x_values<double>("sweep_point");
        auto const& y = d.get_y_values<double>("val_double");
        ASSERT_EQ(x.size(), d.num_points);
        ASSERT_EQ(y.size(), d.num_points);
        std::size_t n = 0;
        for (int k = 0; k < points; k += r.step, ++n) {
            ASSERT_EQ(x[n], k * 0.5) << k;
            ASSERT_EQ(y[n], k * r.scale) << k;
        }
        // Capacity rather than size: a member left out must not even have room reserved.
        // num_points still gives the full count, so it says nothing about whether an array was
        // filled.
        EXPECT_EQ(d.get_x_values<std::string>("sweep_label").capacity(), 0u);
        EXPECT_EQ(d.get_y_values<int>("val_int").capacity(), 0u);
        EXPECT_EQ(d.get_y_values<std::string>("val_string").capacity(), 0u);
        EXPECT_THROW((void)d.get_y_values<int>("val_int").at(0), std::out_of_range);
    }
    // One result dropped and read again alone keeps to the names as well.
    s.get_result("b").unload();
    EXPECT_EQ(s.get_result("b").get_data().get_y_values<double>("val_double").at(1), 0.5);
    EXPECT_EQ(s.get_result("b").get_data().get_y_values<int>("val_int").size(), 0u);

    // Members that were skipped don't appear on their own; the loaded data has to be dropped and
    // the names cleared before everything is read. References from the loop above are not used
    // after this.
    repo.unload();
    repo.loaded_members.clear();
    resdbapi::data const& all = s.get_result("a").get_data();
    ASSERT_EQ(all.num_points, static_cast<std::uint64_t>(points));
    EXPECT_EQ(all.get_y_values<int>("val_int").at(1499), -1499);
    EXPECT_EQ(all.get_y_values<std::string>("val_string").at(1500), text(1500));
    // The label runs one ahead, so point 1499 carries text(1500), the long string.
    EXPECT_EQ(all.get_x_values<std::string>("sweep_label").at(1499), text(1500));
    repo.unload();

    // Cut inside the long string, which a load of the doubles alone reads past.
    std::string const records = path("r/sets/s/data_files/0/0/0/results");
    std::string const whole = slurp(records);
    // The first hit is the sweep label of point 1499, ahead of the value strings of point 1500.
    std::size_t const long_at = whole.find("aaaa");
    ASSERT_NE(long_at, std::string::npos);
    // 300 KiB into a string of 600 KiB. The point count on disk is untouched and still promises
    // 3000 points, so the short file has to be noticed while skipping.
    resdb_test::spit(records, whole.substr(0, long_at + 300 * 1024));
    resdbapi::repository cut(path("r"), resdbapi::repository::et_access::read_only);
    cut.loaded_members = {"sweep_point", "val_double"};
    EXPECT_THROW((void)cut.get_set("s").get_result("a").get_data(), resdbapi::corrupt_file);
}

TEST_F(resdb_set, values_read_back_across_read_blocks) {
    // Points are read back in blocks of a few hundred KiB: records, and strings longer than a
    // block, straddle their borders.
    int const points = 9000;
    auto text = [](int k) {
        // Point 8995. It is odd, so "b" has no value there, but the label of point 8994 carries
        // the same string and "b" does have that point.
        if (k == points - 5)
            return std::string(600 * 1024 + 5, 'a') + "end";
        return k % 3 == 0 ? std::string() : std::string(static_cast<std::size_t>(k % 200), 'x');
    };
    write_mixed_set(points, text);
    std::string const records = path("r/sets/s/data_files/0/0/0/results");
    std::string const whole = slurp(records);
    // The long string is stored twice, as a label and as a value of "a", which already makes more
    // than 1200 KiB. This guards the premise that the file spans several read blocks.
    ASSERT_GT(whole.size(), 2u * 600 * 1024);
    {
        resdbapi::repository repo(path("r"), resdbapi::repository::et_access::read_only);
        resdbapi::set const& s = repo.get_set("s");
        for (char const* name : {"a", "b"}) {
            SCOPED_TRACE(name);
            resdbapi::data const& d = s.get_result(name).get_data();
            int const step = name[0] == 'a' ? 1 : 2;
            // 9000 points for "a" and (9000 + 1) / 2 = 4500 for "b".
            ASSERT_EQ(d.num_points, static_cast<std::uint64_t>((points + step - 1) / step));
            std::size_t n = 0;
            for (int k = 0; k < points; k += step, ++n) {
                ASSERT_EQ(d.get_x_values<double>("sweep_point").at(n), k * 0.5) << k;
                ASSERT_EQ(d.get_x_values<std::string>("sweep_label").at(n), text(k + 1)) << k;
                ASSERT_EQ(d.get_y_values<int>("val_int").at(n), -k) << k;
                ASSERT_EQ(d.get_y_values<std::string>("val_string").at(n), text(k)) << k;
                ASSERT_EQ(d.get_y_values<double>("val_double").at(n), k * 0.25) << k;
            }
        }
    }
    // Cut inside the long strings near the end and in the last record: the counts still fit,
    // and the read fails where the bytes end, naming the file.
    std::size_t const long_at = whole.find("aaaa");
    ASSERT_NE(long_at, std::string::npos);
    // One byte into the long string, halfway through it, and 3 bytes short of the end of the file,
    // in the last record.
    for (std::size_t cut : {long_at + 1, long_at + 300 * 1024, whole.size() - 3}) {
        SCOPED_TRACE(cut);
        resdb_test::spit(records, whole.substr(0, cut));
        // A fresh repository for each cut, so that no values loaded earlier can stand in for the
        // missing bytes.
        resdbapi::repository repo(path("r"), resdbapi::repository::et_access::read_only);
        try {
            (void)repo.get_set("s").get_result("a").get_data();
            ADD_FAILURE() << "read";
        } catch (resdbapi::corrupt_file const& e) {
            // rfind with position 0 tests for a prefix: the message must start with the
            // exception's name and the path of the cut file, and what follows is left open.
            EXPECT_EQ(std::string(e.what()).rfind("resdbapi::corrupt_file: " + records + ": ", 0),
                      0u)
                << e.what();
        }
    }
}
