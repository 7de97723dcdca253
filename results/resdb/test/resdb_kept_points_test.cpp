// Points kept in memory by a private repository: read back exactly as from disk, and written
// to disk whole once they pass the repository's bound.
#include "resdb_test_support.h"
#include "resdbapi/data_file.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class resdb_kept_points : public resdb_test::scratch {
protected:
    // The sweep label and the value string of point k: mostly empty, as in a run.
    static std::string text(int k) { return k % 7 == 0 ? "p" + std::to_string(k) : std::string(); }

    // Sets "s" (results a, b, c, d, e, two to a data file) and "s/inner" (one result) of the
    // repository. The sweep has a double and a string member, the values an int, a string
    // and a double. "b" has a value every second point, "c" from point 40 on, "d" is created
    // at point 60 (so its data file has points without it), "e" never gets a value, and point
    // 90 holds only "a" (the other data files get no record).
    // Each point is added by `add` (the records by default; as_row gives it as a row).
    using adder = void (*)(resdbapi::set&, resdbapi::result_point const&);
    static void add_records(resdbapi::set& s, resdbapi::result_point const& p) {
        s.add_result_point(p);
    }
    //
    // With `typed` the results carry value types: "a", "c", "e" and "i" are doubles, whose int
    // is mostly 0 (not 0 every fifth point), "b" an int, whose double is mostly 0 (not 0 every
    // fourth point, -0 some others), "d" a complex (without such members: every number kept).
    static void fill(resdbapi::repository& repo, int points, adder add = add_records,
                     bool typed = false) {
        resdbapi::set& s = repo.create_set("s");
        s.results_per_data_file = 2;
        resdbapi::set& inner = s.create_set("inner");
        for (resdbapi::set* t : {&s, &inner}) {
            t->create_structure("xvals").add_double_member("sweep_point");
            t->create_structure("xvals").add_string_member("sweep_label");
            resdbapi::structure& y = t->create_structure("yvals");
            y.add_int_member("val_int");
            y.add_string_member("val_string");
            y.add_double_member("val_double");
            t->sweep_structure = "xvals";
        }
        auto typed_as = [typed](resdbapi::result& r, char const* type) -> resdbapi::result& {
            if (typed)
                r.set_property("value_type", std::string(type));
            return r;
        };
        char const* const types[] = {"double", "int", "double", "complex", "double"};
        std::vector<resdbapi::id> ids;
        for (char const* name : {"a", "b", "c"})
            ids.push_back(typed_as(s.create_result(name, "yvals"), types[ids.size()]).get_id());
        resdbapi::id const in = typed_as(inner.create_result("i", "yvals"), "double").get_id();
        resdbapi::result_point p;
        p.sweep = s.create_structure_container("xvals");
        resdbapi::structure v = s.create_structure_container("yvals");
        for (int k = 0; k < points; ++k) {
            if (k == 60) {
                ids.push_back(typed_as(s.create_result("d", "yvals"), types[3]).get_id());
                (void)typed_as(s.create_result("e", "yvals"), types[4]);
            }
            p.values.clear();
            p.sweep.set_value<double>(0, k * 0.5 + 1e-17);
            p.sweep.set_value(1, text(k + 1));
            for (std::size_t r = 0; r < ids.size(); ++r) {
                bool const has =
                    r == 0 ||
                    (k != 90 && ((r == 1 && k % 2 == 0) || (r == 2 && k >= 40) || r == 3));
                if (!has)
                    continue;
                v.set_value(0, -k * static_cast<int>(r + 1));
                v.set_value(1, text(k + static_cast<int>(r)));
                v.set_value<double>(2, 1.0 / (k + 1.0 + static_cast<double>(r)));
                if (typed && std::string_view(types[r]) == "double" && k % 5 != 0)
                    v.set_value(0, 0);
                if (typed && r == 1 && k % 4 != 0)
                    v.set_value<double>(2, k % 6 == 2 ? -0.0 : 0.0);
                p.values[ids[r]] = v;
            }
            add(s, p);
            if (k % 3 == 0) {
                resdbapi::result_point q;
                q.sweep = p.sweep;
                v.set_value<double>(2, k * 3.0);
                q.values[in] = v;
                add(inner, q);
            }
        }
        inner.finish();
        s.finish();
    }

    // The point's records as a row: numbers into their slots (the sweep's in member order, a
    // result's by its slot list), the others and strings listed when not 0 or empty; the
    // results it holds marked.
    static resdbapi::point_row row_of(resdbapi::set& s, resdbapi::result_point const& p) {
        resdbapi::point_row row;
        auto const& offsets = s.get_row_offsets();
        row.values.assign(offsets.back(), 0);
        row.held.assign(s.get_results().size(), 0);
        auto put = [&row](resdbapi::structure const& record, std::uint64_t* slots,
                          std::vector<std::int64_t> const* list, std::uint64_t owner) {
            std::uint64_t next = 0;
            for (std::uint64_t j = 0; j < record.size(); ++j) {
                std::uint64_t bits = 0;
                switch (record.get_member_type(j)) {
                case resdbapi::structure::type_double:
                    std::memcpy(&bits, &record.get_value_ref<double>(j), 8);
                    break;
                case resdbapi::structure::type_int:
                    bits = static_cast<std::uint64_t>(
                        static_cast<std::int64_t>(record.get_value<int>(j)));
                    break;
                case resdbapi::structure::type_string:
                    if (!record.get_value_ref<std::string>(j).empty())
                        row.texts.push_back({owner, j, record.get_value<std::string>(j)});
                    continue;
                }
                if (list == nullptr)
                    slots[next++] = bits;
                else if ((*list)[j] >= 0)
                    slots[(*list)[j]] = bits;
                else if (bits != 0)
                    row.numbers.push_back({owner, j, bits});
            }
        };
        std::uint64_t sweep_slots = 0;
        for (std::uint64_t j = 0; j < p.sweep.size(); ++j)
            sweep_slots += p.sweep.get_member_type(j) != resdbapi::structure::type_string;
        row.sweep.assign(sweep_slots, 0);
        put(p.sweep, row.sweep.data(), nullptr, 0);
        for (auto const& [rid, record] : p.values) {
            std::uint64_t const at = s.get_result_position(rid);
            row.held[at] = 1;
            auto const list = s.get_row_slots(at);
            put(record, row.values.data() + offsets[at], &list, at + 1);
        }
        return row;
    }
    static void add_row(resdbapi::set& s, resdbapi::result_point const& p) {
        s.add_point_row(row_of(s, p));
    }

    // Every file of the repository's sets, by its path below the repository.
    static std::map<std::string, std::string> files_of(std::string const& root) {
        std::map<std::string, std::string> out;
        for (auto const& e : fs::recursive_directory_iterator(fs::path(root) / "sets"))
            if (e.is_regular_file())
                out[fs::relative(e.path(), root).string()] = resdb_test::slurp(e.path().string());
        return out;
    }

    // Every result of both sets holds the same values in both repositories, bit for bit; with
    // `numbers_only` (the members a converter loads) no string is loaded on the got side.
    static void expect_same(resdbapi::repository const& got, resdbapi::repository const& want,
                            bool numbers_only = false) {
        auto same_set = [numbers_only](resdbapi::set const& g, resdbapi::set const& w) {
            ASSERT_EQ(g.get_result_ids(), w.get_result_ids());
            for (auto const& [name, rid] : w.get_result_ids()) {
                SCOPED_TRACE(name);
                resdbapi::data const& a = g.get_result(name).get_data();
                resdbapi::data const& b = w.get_result(name).get_data();
                ASSERT_EQ(a.num_points, b.num_points);
                auto doubles = [](osprey::array<double> const& x, osprey::array<double> const& y) {
                    ASSERT_EQ(x.size(), y.size());
                    EXPECT_EQ(std::memcmp(x.begin(), y.begin(), x.size() * sizeof(double)), 0);
                };
                doubles(a.get_x_values<double>("sweep_point"),
                        b.get_x_values<double>("sweep_point"));
                doubles(a.get_y_values<double>("val_double"), b.get_y_values<double>("val_double"));
                EXPECT_EQ(a.get_y_values<double>("val_double").size(), b.num_points);
                auto strings = [](osprey::array<std::string> const& x,
                                  osprey::array<std::string> const& y) {
                    ASSERT_EQ(x.size(), y.size());
                    for (std::size_t k = 0; k < x.size(); ++k)
                        ASSERT_EQ(x[k], y[k]) << k;
                };
                if (numbers_only) {
                    EXPECT_EQ(a.get_y_values<std::string>("val_string").capacity(), 0u);
                } else {
                    strings(a.get_x_values<std::string>("sweep_label"),
                            b.get_x_values<std::string>("sweep_label"));
                    strings(a.get_y_values<std::string>("val_string"),
                            b.get_y_values<std::string>("val_string"));
                }
                auto const& ia = a.get_y_values<int>("val_int");
                auto const& ib = b.get_y_values<int>("val_int");
                ASSERT_EQ(ia.size(), ib.size());
                for (std::size_t k = 0; k < ia.size(); ++k)
                    ASSERT_EQ(ia[k], ib[k]) << k;
            }
        };
        same_set(got.get_set("s"), want.get_set("s"));
        same_set(got.get_set("s").get_set("inner"), want.get_set("s").get_set("inner"));
    }

    // The sets kept in memory, under a bound far above what they take.
    static void fill_kept(resdbapi::repository& repo, int points) {
        repo.private_memory_bytes = 1u << 30;
        fill(repo, points);
    }

    // The reference: the same sets written to disk and read back by another repository.
    void write_reference(int points, bool typed = false) {
        resdbapi::repository disk(path("disk"));
        fill(disk, points, add_records, typed);
    }
};

// Would catch: kept points read back in another order, with the sweep of another point, with
// strings or ints lost, a result's missing points filled, or a result added late shifted; a
// reload of one result, a load of named members or a second read that differs; anything of
// the sets written to disk while the points are kept.
TEST_F(resdb_kept_points, read_back_as_from_disk) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    resdbapi::repository repo(path("kept"));
    fill_kept(repo, points);
    EXPECT_TRUE(repo.keeps_points_in_memory());
    EXPECT_GT(repo.get_kept_bytes(), 0u);
    EXPECT_FALSE(fs::exists(path("kept/sets"))) << "nothing of the sets is on disk";
    EXPECT_EQ(repo.get_set("s").get_data_files().size(), 3u);
    EXPECT_EQ(repo.get_set("s").get_result("b").get_data().num_points, 99u) << "not point 90";
    EXPECT_EQ(repo.get_set("s").get_result("e").get_data().num_points, 0u);
    expect_same(repo, want);
    // Read again after an unload, and one result alone after it was dropped.
    repo.unload();
    repo.get_set("s").get_result("c").unload();
    expect_same(repo, want);
    repo.unload();
    // Named members only: the others are read past.
    repo.loaded_members = {"sweep_point", "val_double"};
    resdbapi::data const& d = repo.get_set("s").get_result("d").get_data();
    ASSERT_EQ(d.num_points, static_cast<std::uint64_t>(points - 60 - 1));
    EXPECT_EQ(d.get_y_values<int>("val_int").capacity(), 0u);
    EXPECT_EQ(d.get_x_values<std::string>("sweep_label").capacity(), 0u);
    EXPECT_EQ(d.get_y_values<double>("val_double")[0], 1.0 / (61.0 + 3.0));
    EXPECT_EQ(d.get_x_values<double>("sweep_point")[0], 60 * 0.5 + 1e-17);
    EXPECT_FALSE(fs::exists(path("kept/sets")));
}

// Would catch: a read of numbers only (the members a converter names, no strings) that stores
// a value under another point or result, loses the ints, miscounts an array (a result with
// missing points, one added late, one never filled) or differs for one result read alone.
TEST_F(resdb_kept_points, numbers_only_read_back_as_from_disk) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    resdbapi::repository repo(path("kept"));
    fill_kept(repo, points);
    repo.loaded_members = {"sweep_point", "val_double", "val_int"};
    expect_same(repo, want, true);
    // One result read alone after it was dropped.
    repo.get_set("s").get_result("c").unload();
    expect_same(repo, want, true);
    // Closed forms of result "c" (from point 40 on): the sweep k / 2 + 1e-17, -3k and 1 / (k + 3).
    resdbapi::data const& c = repo.get_set("s").get_result("c").get_data();
    ASSERT_EQ(c.num_points, static_cast<std::uint64_t>(points - 40 - 1));
    EXPECT_EQ(c.get_x_values<double>("sweep_point")[0], 40 * 0.5 + 1e-17);
    EXPECT_EQ(c.get_y_values<int>("val_int")[0], -40 * 3);
    EXPECT_EQ(c.get_y_values<double>("val_double")[0], 1.0 / (40.0 + 1.0 + 2.0));
    EXPECT_EQ(c.get_y_values<int>("val_int")[50], -(40 + 50 + 1) * 3) << "past point 90";
}

// Would catch: points past the bound that stay in memory, kept points lost or doubled when
// they go to disk, a set (or a nested one, or one that finished before) whose description or
// points never reach the disk, or counts on disk that miss the points kept before.
TEST_F(resdb_kept_points, past_the_bound_every_set_goes_to_disk) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    {
        resdbapi::repository repo(path("kept"));
        // A point of set "s" takes some 80 bytes: the bound is passed well before its end.
        repo.private_memory_bytes = 50 * 5 * 24;
        resdbapi::set& early = repo.create_set("early");
        resdbapi::result_point one = resdb_test::make_double_set(early, 1);
        for (int k = 0; k < 5; ++k) {
            resdb_test::fill_point(one, k, [](std::uint64_t, double t) { return t * t; });
            early.add_result_point(one);
        }
        early.finish();
        fill(repo, points);
        EXPECT_FALSE(repo.keeps_points_in_memory());
        EXPECT_EQ(repo.get_kept_bytes(), 0u);
        expect_same(repo, want);
    }
    resdbapi::repository back(path("kept"), resdbapi::repository::et_access::read_only);
    expect_same(back, want);
    resdbapi::data const& e = back.get_set("early").get_result("r1").get_data();
    ASSERT_EQ(e.num_points, 5u);
    EXPECT_EQ(e.get_y_values<double>("val_double")[4], 16.0);
}

// Would catch: a repository keeping its points in memory that makes its directory before they
// spill (or ever, when they fit), one that spills without making it or without its owner's
// marker, or points lost when the directory is made late.
TEST_F(resdb_kept_points, the_directory_is_made_when_the_points_spill) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    struct row {
        std::uint64_t bound;
        bool spills;
        char const* why;
    };
    for (auto const& [bound, spills, why] :
         {row{1u << 30, false, "far above what the sets take"},
          row{50 * 5 * 24, true, "passed well before the end of set \"s\""}}) {
        SCOPED_TRACE(why);
        std::string const where = path(spills ? "spilled" : "kept");
        resdbapi::repository repo;
        repo.path = where;
        repo.storage_mode = 1;
        repo.private_memory_bytes = bound;
        repo.marker_file = ".mark";
        repo.init_disk();
        EXPECT_FALSE(fs::exists(where));
        fill(repo, points);
        EXPECT_EQ(fs::is_directory(where), spills);
        EXPECT_EQ(fs::is_regular_file(fs::path(where) / ".mark"), spills);
        EXPECT_EQ(fs::is_directory(fs::path(where) / "sets"), spills);
        expect_same(repo, want);
    }
    resdbapi::repository back(path("spilled"), resdbapi::repository::et_access::read_only);
    expect_same(back, want);
}

// Would catch: columns read straight from the rows that differ from the arrays of a load from
// disk (a value under another point or result, a result's missing points filled, one added
// late shifted, an int other than its number, the sweep of every point other than the
// points'), columns read from a data file that keeps no rows, or a string member given.
TEST_F(resdb_kept_points, columns_read_from_the_rows_are_the_arrays_from_disk) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    resdbapi::repository repo(path("kept"));
    fill_kept(repo, points);
    resdbapi::set const& s = repo.get_set("s");
    resdbapi::set const& w = want.get_set("s");
    using column = resdbapi::data_file::kept_column;
    std::uint64_t const every = resdbapi::data_file::csEveryPoint;
    std::size_t results = 0;
    for (resdbapi::data_file const& f : s.get_data_files()) {
        ASSERT_TRUE(f.keeps_points());
        std::uint64_t const all = f.kept_count(every);
        std::vector<double> sweep(all);
        std::vector<column> columns = {{every, 0, true, sweep.data()}};
        std::vector<std::vector<double>> x(f.get_results().size());
        std::vector<std::vector<double>> real(x.size());
        std::vector<std::vector<double>> integer(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            std::uint64_t const n = f.kept_count(i);
            if (n == 0)
                continue;
            x[i].resize(n);
            real[i].resize(n);
            integer[i].resize(n);
            columns.push_back({i, 0, true, x[i].data()});
            columns.push_back({i, 2, false, real[i].data()});
            columns.push_back({i, 0, false, integer[i].data()});
        }
        ASSERT_TRUE(f.read_kept_columns(columns));
        // The sweep of point j is j / 2 + 1e-17; the data file's points ascend (the first
        // data file holds every point).
        double last = -1;
        for (std::uint64_t k = 0; k < all; ++k) {
            double const j = std::round(sweep[k] * 2.0);
            ASSERT_EQ(sweep[k], j * 0.5 + 1e-17) << k;
            ASSERT_GT(j, last) << k;
            if (f.get_index() == 0) {
                ASSERT_EQ(j, static_cast<double>(k));
            }
            last = j;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            resdbapi::result const& r = *f.get_results()[i];
            SCOPED_TRACE(r.get_name());
            ++results;
            resdbapi::data const& d = w.get_result(r.get_name()).get_data();
            ASSERT_EQ(f.kept_count(i), d.num_points);
            for (std::uint64_t k = 0; k < d.num_points; ++k) {
                ASSERT_EQ(x[i][k], d.get_x_values<double>("sweep_point")[k]) << k;
                ASSERT_EQ(real[i][k], d.get_y_values<double>("val_double")[k]) << k;
                ASSERT_EQ(integer[i][k], d.get_y_values<int>("val_int")[k]) << k;
            }
        }
        if (all == 0)
            continue; // the data file of "e", which never got a value
        std::vector<double> room(all);
        EXPECT_FALSE(f.read_kept_columns({{0, 1, false, room.data()}})) << "a string member";
        EXPECT_FALSE(f.read_kept_columns({{every, 1, true, room.data()}})) << "the sweep's string";
    }
    EXPECT_EQ(results, 5u);
    for (resdbapi::data_file const& f : w.get_data_files()) {
        EXPECT_FALSE(f.keeps_points());
        EXPECT_FALSE(f.read_kept_columns({}));
    }
}

// Would catch: points added after a read that are missed by the next one (a partial output
// followed by more points), or a commit that writes kept points to disk.
TEST_F(resdb_kept_points, points_added_after_a_read_are_read_next_time) {
    resdbapi::repository repo(path("kept"));
    repo.private_memory_bytes = 1u << 30;
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 40);
    auto add = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            resdb_test::fill_point(p, k, [](std::uint64_t r, double t) { return r * 100.0 + t; });
            s.add_result_point(p);
        }
    };
    add(0, 10);
    s.commit();
    EXPECT_EQ(s.get_result("r33").get_data().num_points, 10u);
    repo.unload();
    add(10, 25);
    s.finish();
    resdbapi::data const& d = s.get_result("r33").get_data();
    ASSERT_EQ(d.num_points, 25u);
    for (int k = 0; k < 25; ++k) {
        ASSERT_EQ(d.get_x_values<double>("sweep_point")[static_cast<std::size_t>(k)], k);
        ASSERT_EQ(d.get_y_values<double>("val_double")[static_cast<std::size_t>(k)], 3300.0 + k);
    }
    EXPECT_FALSE(fs::exists(path("kept/sets")));
}

// Would catch: rows given back that are still read (a load, a column read, a spill), points
// kept after them as if the earlier ones were there, the counts lost with the rows, or the
// rows of another data file or another set given back with them.
TEST_F(resdb_kept_points, rows_given_back_are_read_no_more) {
    resdbapi::repository repo(path("kept"));
    repo.private_memory_bytes = 1u << 30;
    resdbapi::set& s = repo.create_set("s");
    resdbapi::set& other = repo.create_set("t");
    resdbapi::result_point p = resdb_test::make_double_set(s, 40);
    resdbapi::result_point q = resdb_test::make_double_set(other, 40);
    for (int k = 0; k < 30; ++k) {
        resdb_test::fill_point(p, k, [](std::uint64_t r, double t) { return r * 100.0 + t; });
        resdb_test::fill_point(q, k, [](std::uint64_t r, double t) { return r * 100.0 + t; });
        s.add_result_point(p);
        other.add_result_point(q);
    }
    ASSERT_EQ(s.get_data_files().size(), 2u);
    resdbapi::data_file const& gone = s.get_data_files()[0];
    resdbapi::data_file const& kept = s.get_data_files()[1];
    std::uint64_t const member = s.get_structure("xvals").get_member_index_map().at("sweep_point");
    std::vector<double> out(30);
    std::vector<resdbapi::data_file::kept_column> const sweep = {
        {resdbapi::data_file::csEveryPoint, member, true, out.data()}};
    s.give_back_kept_rows(other.get_data_files()[0]); // not this set's: nothing
    ASSERT_TRUE(gone.read_kept_columns(sweep));
    s.give_back_kept_rows(gone);
    EXPECT_FALSE(gone.read_kept_columns(sweep));
    EXPECT_THROW(gone.load(), resdbapi::invalid_data);
    EXPECT_EQ(gone.kept_count(resdbapi::data_file::csEveryPoint), 30u);
    EXPECT_EQ(gone.kept_count(0), 30u);
    EXPECT_THROW(s.add_result_point(p), resdbapi::invalid_data);
    EXPECT_THROW(s.spill_kept_points(), resdbapi::invalid_data);
    ASSERT_TRUE(kept.read_kept_columns(sweep));
    EXPECT_EQ(out[29], 29.0);
    for (resdbapi::set const* t : {&other, &s}) {
        resdbapi::data const& d = t->get_result("r33").get_data();
        ASSERT_EQ(d.num_points, 30u);
        EXPECT_EQ(d.get_y_values<double>("val_double")[29], 3329.0);
    }
}

// Would catch: a repository reopened on sets of an earlier run that keeps the new points in
// memory, where a read back would miss the points on disk.
TEST_F(resdb_kept_points, a_repository_with_sets_on_disk_keeps_none_in_memory) {
    write_reference(100);
    resdbapi::repository repo(path("disk"));
    repo.private_memory_bytes = 1u << 30;
    EXPECT_FALSE(repo.keeps_points_in_memory());
    resdbapi::set& s = repo.get_set("s");
    resdbapi::result_point p;
    p.sweep = s.create_structure_container("xvals");
    p.values[s.get_result("a").get_id()] = s.create_structure_container("yvals");
    s.add_result_point(p);
    s.finish();
    EXPECT_EQ(repo.get_kept_bytes(), 0u);
    EXPECT_EQ(s.get_result("a").get_data().num_points, 101u);
}

} // namespace

namespace {

// Would catch: a point given as a row kept otherwise than the same point given as records (a
// slot shifted, an int or a string lost, the sweep of another point, a result lacking from a
// point counted as held, a result added late misplaced, a data file's counts of its results),
// or read back otherwise; a row on a
// repository that does not keep points in memory stored otherwise than its records.
TEST_F(resdb_kept_points, rows_kept_as_the_same_records) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    resdbapi::repository records(path("records"));
    resdbapi::repository rows(path("rows"));
    for (resdbapi::repository* r : {&records, &rows})
        r->private_memory_bytes = 1u << 30;
    fill(records, points);
    fill(rows, points, add_row);
    EXPECT_TRUE(rows.get_set("s").keeps_point_rows());
    EXPECT_FALSE(fs::exists(path("rows/sets/s")));
    // Each data file counts the same points of each result either way; "a" is in every point.
    auto counts = [](resdbapi::set const& s) {
        std::vector<std::map<resdbapi::id, std::uint64_t>> out;
        for (resdbapi::data_file const& f : s.get_data_files())
            out.push_back(f.get_point_counts());
        return out;
    };
    EXPECT_EQ(counts(rows.get_set("s")), counts(records.get_set("s")));
    EXPECT_EQ(counts(rows.get_set("s").get_set("inner")),
              counts(records.get_set("s").get_set("inner")));
    EXPECT_EQ(counts(rows.get_set("s")).at(0).at(rows.get_set("s").get_result("a").get_id()),
              static_cast<std::uint64_t>(points));
    EXPECT_EQ(rows.get_kept_bytes(), records.get_kept_bytes());
    expect_same(rows, want);
    rows.unload();
    rows.loaded_members = {"sweep_point", "val_double", "val_int"};
    expect_same(rows, want, true);
    rows.loaded_members.clear();
    rows.unload();
    // The kept rows themselves: written out, both give the same files as the disk reference.
    for (resdbapi::repository* r : {&records, &rows}) {
        r->private_memory_bytes = 1;
        r->count_kept_bytes(0);
        EXPECT_FALSE(r->keeps_points_in_memory());
    }
    auto const from_records = files_of(path("records"));
    ASSERT_FALSE(from_records.empty());
    EXPECT_EQ(files_of(path("rows")).size(), from_records.size());
    for (auto const& [name, bytes] : from_records) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resdb_test::slurp(path("rows/" + name)), bytes);
        EXPECT_EQ(resdb_test::slurp(path("disk/" + name)), bytes);
    }
    // On disk a row is stored as its records.
    resdbapi::repository disk_rows(path("disk_rows"));
    EXPECT_FALSE(disk_rows.create_set("probe").keeps_point_rows());
    fill(disk_rows, points, add_row);
    for (auto const& [name, bytes] : files_of(path("disk"))) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resdb_test::slurp(path("disk_rows/" + name)), bytes);
    }
}

// Would catch: a number its result's value type leaves at 0 that is lost, or read back as
// another point's or result's, when it is not 0 (an int beside a double, a -0 double beside an
// int), by records or rows, in a load, a column read or the files written out; slots kept for
// such numbers; a value type whose members the structure lacks narrowing its row.
TEST_F(resdb_kept_points, numbers_a_value_type_leaves_at_zero_are_kept_beside_the_rows) {
    int const points = 200;
    write_reference(points, true);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    resdbapi::repository records(path("records"));
    resdbapi::repository rows(path("rows"));
    for (resdbapi::repository* r : {&records, &rows})
        r->private_memory_bytes = 1u << 30;
    fill(records, points, add_records, true);
    fill(rows, points, add_row, true);
    // Members val_int, val_string, val_double: a double keeps one slot, an int one, the
    // complex (of no complex members) both numbers.
    resdbapi::set& s = rows.get_set("s");
    using slots = std::vector<std::int64_t>;
    EXPECT_EQ(s.get_row_slots(0), (slots{-1, -1, 0}));
    EXPECT_EQ(s.get_row_slots(1), (slots{0, -1, -1}));
    EXPECT_EQ(s.get_row_slots(3), (slots{0, -1, 1}));
    EXPECT_EQ(s.get_row_offsets(), (std::vector<std::uint64_t>{0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(rows.get_kept_bytes(), records.get_kept_bytes());
    for (resdbapi::repository* r : {&records, &rows}) {
        expect_same(*r, want);
        r->unload();
        r->loaded_members = {"sweep_point", "val_double", "val_int"};
        expect_same(*r, want, true);
        r->loaded_members.clear();
        r->unload();
    }
    // By hand: a's int is -k at every fifth point k, else 0; b's double 1 / (k + 2) at every
    // fourth, -0 at k % 6 == 2, else 0 (b has a value at even points only).
    resdbapi::data const& a = s.get_result("a").get_data();
    EXPECT_EQ(a.get_y_values<int>("val_int")[5], -5);
    EXPECT_EQ(a.get_y_values<int>("val_int")[6], 0);
    resdbapi::data const& b = s.get_result("b").get_data();
    EXPECT_EQ(b.get_y_values<double>("val_double")[2], 1.0 / 6.0);
    EXPECT_EQ(b.get_y_values<int>("val_int")[3], -12);
    // Columns straight from the rows: a's int, b's double.
    resdbapi::data_file const& f = s.get_data_files()[0];
    ASSERT_EQ(f.get_results().size(), 2u);
    std::vector<double> ints(f.kept_count(0));
    std::vector<double> reals(f.kept_count(1));
    ASSERT_TRUE(f.read_kept_columns({{0, 0, false, ints.data()}, {1, 2, false, reals.data()}}));
    resdbapi::set const& w = want.get_set("s");
    auto const& wa = w.get_result("a").get_data().get_y_values<int>("val_int");
    auto const& wb = w.get_result("b").get_data().get_y_values<double>("val_double");
    ASSERT_EQ(ints.size(), wa.size());
    ASSERT_EQ(reals.size(), wb.size());
    for (std::size_t k = 0; k < ints.size(); ++k)
        ASSERT_EQ(ints[k], wa[k]) << k;
    EXPECT_EQ(std::memcmp(reals.data(), wb.begin(), reals.size() * sizeof(double)), 0);
    EXPECT_TRUE(std::signbit(reals[1])) << "point 2 of b: -0";
    // Written out, both give the files of the disk reference.
    for (resdbapi::repository* r : {&records, &rows}) {
        r->private_memory_bytes = 1;
        r->count_kept_bytes(0);
    }
    auto const from_records = files_of(path("records"));
    ASSERT_FALSE(from_records.empty());
    EXPECT_EQ(files_of(path("rows")).size(), from_records.size());
    for (auto const& [file, bytes] : from_records) {
        SCOPED_TRACE(file);
        EXPECT_EQ(resdb_test::slurp(path("rows/" + file)), bytes);
        EXPECT_EQ(resdb_test::slurp(path("disk/" + file)), bytes);
    }
    auto const reference = files_of(path("disk"));
    // On disk a row is stored as its records.
    resdbapi::repository disk_rows(path("disk_rows"));
    fill(disk_rows, points, add_row, true);
    for (auto const& [file, bytes] : reference) {
        SCOPED_TRACE(file);
        EXPECT_EQ(resdb_test::slurp(path("disk_rows/" + file)), bytes);
    }
}

// Would catch: a row that gives beside it a number that has a slot, or a string as a number,
// kept (or kept in part).
TEST_F(resdb_kept_points, a_number_beside_a_row_needs_a_member_without_a_slot) {
    resdbapi::repository repo(path("bad"));
    repo.private_memory_bytes = 1u << 30;
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 3);
    s.create_structure("yvals").add_int_member("val_int");
    s.create_structure("yvals").add_string_member("val_string");
    for (auto& [rid, record] : p.values)
        record = s.create_structure_container("yvals");
    for (std::uint64_t k = 0; k < 3; ++k)
        s.get_result("r" + std::to_string(k + 1)).set_property("value_type", std::string("double"));
    ASSERT_EQ(s.get_row_slots(0), (std::vector<std::int64_t>{0, -1, -1}));
    resdbapi::point_row row = row_of(s, p);
    row.numbers.push_back({1, 0, 1});
    EXPECT_THROW(s.add_point_row(row), resdbapi::invalid_data) << "val_double has a slot";
    row = row_of(s, p);
    row.numbers.push_back({2, 2, 1});
    EXPECT_THROW(s.add_point_row(row), resdbapi::invalid_member_type) << "val_string";
    row = row_of(s, p);
    row.numbers.push_back({3, 1, 7});
    s.add_point_row(row);
    resdbapi::data const& d = s.get_result("r3").get_data();
    ASSERT_EQ(d.num_points, 1u) << "nothing of the bad rows kept";
    EXPECT_EQ(d.get_y_values<int>("val_int")[0], 7);
    EXPECT_EQ(s.get_result("r2").get_data().get_y_values<int>("val_int")[0], 0);
}

// Would catch: rows past the memory bound lost, doubled or stored otherwise than records once
// the repository has gone to disk; a row of the wrong size or a text on a number kept.
TEST_F(resdb_kept_points, rows_past_the_bound_and_bad_rows) {
    int const points = 200;
    write_reference(points);
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    {
        resdbapi::repository repo(path("kept"));
        repo.private_memory_bytes = 50 * 5 * 24;
        fill(repo, points, add_row);
        EXPECT_FALSE(repo.keeps_points_in_memory());
        expect_same(repo, want);
    }
    resdbapi::repository back(path("kept"), resdbapi::repository::et_access::read_only);
    expect_same(back, want);

    resdbapi::repository repo(path("bad"));
    repo.private_memory_bytes = 1u << 30;
    resdbapi::set& s = repo.create_set("s");
    resdbapi::result_point p = resdb_test::make_double_set(s, 3);
    resdbapi::point_row row = row_of(s, p);
    ASSERT_EQ(row.values.size(), 3u);
    ASSERT_EQ(s.get_row_offsets(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    row.values.pop_back();
    EXPECT_THROW(s.add_point_row(row), resdbapi::invalid_data);
    row = row_of(s, p);
    row.held.push_back(1);
    EXPECT_THROW(s.add_point_row(row), resdbapi::invalid_data);
    row = row_of(s, p);
    row.sweep.push_back(0);
    EXPECT_THROW(s.add_point_row(row), resdbapi::invalid_data);
    row = row_of(s, p);
    row.texts.push_back({2, 0, "x"});
    EXPECT_THROW(s.add_point_row(row), resdbapi::invalid_member_type);
    // Nothing of the bad rows was kept: a good one reads back alone.
    resdb_test::fill_point(p, 0, [](std::uint64_t r, double t) { return r + t; });
    s.add_point_row(row_of(s, p));
    resdbapi::data const& d = s.get_result("r2").get_data();
    ASSERT_EQ(d.num_points, 1u);
    EXPECT_EQ(d.get_y_values<double>("val_double")[0], 2.0);
}

} // namespace

namespace {

// Would catch: rows laid out otherwise than records where a point's slots do not fit in what
// is left of a block of slots (the block's end falls inside a point, or between its records),
// or a point lacking a result past a block's end.
TEST_F(resdb_kept_points, rows_across_blocks_kept_as_records) {
    int const points = 5000;
    auto fill_with = [points](resdbapi::repository& repo, bool rows) {
        resdbapi::set& s = repo.create_set("s");
        resdbapi::result_point p = resdb_test::make_double_set(s, 40);
        resdbapi::result_point lacking = p;
        lacking.values.erase(lacking.values.begin());
        for (int k = 0; k < points; ++k) {
            resdbapi::result_point& q = k % 1000 == 999 ? lacking : p;
            resdb_test::fill_point(q, k * 1e-3,
                                   [](std::uint64_t r, double t) { return r * 0.25 - t * t; });
            if (rows)
                add_row(s, q);
            else
                s.add_result_point(q);
        }
        s.finish();
        repo.private_memory_bytes = 1;
        repo.count_kept_bytes(0);
    };
    resdbapi::repository records(path("records"));
    resdbapi::repository rows(path("rows"));
    records.private_memory_bytes = rows.private_memory_bytes = 1u << 30;
    fill_with(records, false);
    fill_with(rows, true);
    auto const want = files_of(path("records"));
    ASSERT_EQ(want.size(), files_of(path("rows")).size());
    for (auto const& [name, bytes] : want) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resdb_test::slurp(path("rows/" + name)), bytes);
    }
    resdbapi::data const& d = rows.get_set("s").get_result("r1").get_data();
    ASSERT_EQ(d.num_points, static_cast<std::uint64_t>(points - points / 1000));
    double const t = 1001 * 1e-3; // index 1000 is point 1001: point 999 lacks r1
    EXPECT_EQ(d.get_y_values<double>("val_double")[1000], 0.25 - t * t);
}

// Would catch: columns of a data file whose every point holds every result read at another
// offset of the row, under another point, across a block's end (which falls inside a point and
// between its records) otherwise than the records lie, an int not widened from its slot, or a
// number kept beside the rows read from a slot.
TEST_F(resdb_kept_points, columns_of_full_points_across_blocks_are_the_arrays_from_disk) {
    // Sweep, a (double), b (int) and c (no value type: both numbers) make rows of 5 slots, so
    // a block of 2^16 slots ends one slot into a point: after its sweep's record.
    int const points = 30000;
    auto fill_in = [](resdbapi::repository& repo) {
        resdbapi::set& s = repo.create_set("s");
        s.create_structure("xvals").add_double_member("sweep_point");
        resdbapi::structure& y = s.create_structure("yvals");
        y.add_int_member("val_int");
        y.add_string_member("val_string");
        y.add_double_member("val_double");
        s.sweep_structure = "xvals";
        std::vector<resdbapi::id> ids;
        for (auto [name, type] : {std::pair{"a", "double"}, {"b", "int"}, {"c", ""}}) {
            resdbapi::result& r = s.create_result(name, "yvals");
            if (*type != 0)
                r.set_property("value_type", std::string(type));
            ids.push_back(r.get_id());
        }
        resdbapi::result_point p;
        p.sweep = s.create_structure_container("xvals");
        resdbapi::structure v = s.create_structure_container("yvals");
        for (int k = 0; k < points; ++k) {
            p.sweep.set_value<double>(0, k * 1e-3);
            for (int r = 0; r < 3; ++r) {
                // a's int is 0 but every 7th point (kept beside the row), b's double 0.
                v.set_value(0, r == 0 ? (k % 7 == 0 ? k : 0) : -k * (r + 1));
                v.set_value<double>(2, r == 1 ? 0.0 : 1.0 / (k + 1.0 + r));
                p.values[ids[static_cast<std::size_t>(r)]] = v;
            }
            s.add_result_point(p);
        }
        s.finish();
    };
    {
        resdbapi::repository disk(path("disk"));
        fill_in(disk);
    }
    resdbapi::repository want(path("disk"), resdbapi::repository::et_access::read_only);
    resdbapi::repository repo(path("kept"));
    repo.private_memory_bytes = 1u << 30;
    fill_in(repo);
    resdbapi::data_file const& f = repo.get_set("s").get_data_files().at(0);
    ASSERT_TRUE(f.keeps_points());
    ASSERT_EQ(f.get_results().size(), 3u);
    std::uint64_t const every = resdbapi::data_file::csEveryPoint;
    ASSERT_EQ(f.kept_count(every), static_cast<std::uint64_t>(points));
    resdbapi::set const& w = want.get_set("s");
    auto same = [](std::vector<double> const& got, auto const& array) {
        ASSERT_EQ(got.size(), array.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            double const v = static_cast<double>(array[k]);
            ASSERT_EQ(std::memcmp(&got[k], &v, sizeof v), 0) << k;
        }
    };
    // Without and with a number beside the rows (a's int) among the columns.
    for (bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "with a's int" : "numbers in slots only");
        using column = resdbapi::data_file::kept_column;
        std::vector<std::vector<double>> out(7, std::vector<double>(points));
        std::vector<column> columns = {
            {every, 0, true, out[0].data()}, {0, 2, false, out[1].data()},
            {1, 0, true, out[2].data()},     {1, 0, false, out[3].data()},
            {2, 0, false, out[4].data()},    {2, 2, false, out[5].data()}};
        if (aside)
            columns.push_back({0, 0, false, out[6].data()});
        ASSERT_TRUE(f.read_kept_columns(columns));
        resdbapi::data const& a = w.get_result("a").get_data();
        resdbapi::data const& b = w.get_result("b").get_data();
        resdbapi::data const& c = w.get_result("c").get_data();
        same(out[0], a.get_x_values<double>("sweep_point"));
        same(out[1], a.get_y_values<double>("val_double"));
        same(out[2], b.get_x_values<double>("sweep_point"));
        same(out[3], b.get_y_values<int>("val_int"));
        same(out[4], c.get_y_values<int>("val_int"));
        same(out[5], c.get_y_values<double>("val_double"));
        if (aside)
            same(out[6], a.get_y_values<int>("val_int"));
        // By hand, about the block ends (points 13107 and 26214 begin past them).
        for (int k : {0, 13106, 13107, 13108, 26214, points - 1}) {
            EXPECT_EQ(out[0][k], k * 1e-3) << k;
            EXPECT_EQ(out[1][k], 1.0 / (k + 1.0)) << k;
            EXPECT_EQ(out[3][k], -2.0 * k) << k;
            EXPECT_EQ(out[5][k], 1.0 / (k + 3.0)) << k;
            if (aside) {
                EXPECT_EQ(out[6][k], k % 7 == 0 ? k : 0) << k;
            }
        }
    }
}

} // namespace

// Would catch: a point kept whole as a row left out of its data file's point count, or a copy
// of a set whose next rows go anywhere but right after its last ones (read back from elsewhere).
TEST_F(resdb_kept_points, rows_kept_whole_are_counted_and_a_copy_goes_on_after_them) {
    resdbapi::repository repo(path("kept"));
    repo.private_memory_bytes = 1u << 30;
    resdbapi::set& s = repo.create_set("s");
    s.results_per_data_file = 3;
    resdbapi::result_point p = resdb_test::make_double_set(s, 7); // data files of 3, 3 and 1
    auto value = [](std::uint64_t r, double t) { return r * 0.5 + t * t; };
    int const before = 300;
    int const after = 200;
    for (int k = 0; k < before; ++k) {
        resdb_test::fill_point(p, k * 1e-3, value);
        add_row(s, p);
    }
    std::uint64_t const every = resdbapi::data_file::csEveryPoint;
    ASSERT_EQ(s.get_data_files().size(), 3u);
    for (resdbapi::data_file const& f : s.get_data_files()) {
        EXPECT_EQ(f.get_num_points(), static_cast<std::uint64_t>(before));
        EXPECT_EQ(f.kept_count(every), static_cast<std::uint64_t>(before));
    }
    resdbapi::set copy(s);
    for (int k = before; k < before + after; ++k) {
        resdb_test::fill_point(p, k * 1e-3, value);
        add_row(copy, p);
    }
    copy.finish();
    auto const all = static_cast<std::uint64_t>(before + after);
    for (resdbapi::data_file const& f : copy.get_data_files())
        EXPECT_EQ(f.get_num_points(), all);
    for (auto const& [name, rid] : copy.get_result_ids()) {
        SCOPED_TRACE(name);
        resdbapi::data const& d = copy.get_result(name).get_data();
        ASSERT_EQ(d.num_points, all);
        auto const& x = d.get_x_values<double>("sweep_point");
        auto const& y = d.get_y_values<double>("val_double");
        for (std::uint64_t k = 0; k < all; ++k) {
            double const t = static_cast<double>(k) * 1e-3;
            ASSERT_EQ(x[k], t) << k;
            ASSERT_EQ(y[k], value(rid.get_number(), t)) << k;
        }
    }
}
