// Several processes in one repository at once: nothing is lost, nobody fails, and readers never
// see a torn file. The children use one data file per set, so they never start the task
// scheduler (which a forked child must not inherit half made).
#include "resdb_test_support.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/repository.h"
#include "resdbapi/set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class resdb_processes : public resdb_test::scratch {};

// Runs `body` in a child that starts when the pipe `gun` is closed by the parent; the child's
// exit status is 0 when the body returned, 1 when it threw.
pid_t spawn(int const (&gun)[2], std::function<void()> const& body) {
    pid_t const pid = ::fork();
    if (pid != 0)
        return pid;
    ::close(gun[1]); // else the child itself holds the pipe open
    char c = 0;
    while (::read(gun[0], &c, 1) < 0) {
    }
    int status = 0;
    try {
        body();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), e.what());
        status = 1;
    }
    ::_exit(status);
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A pipe whose closing releases every child waiting on it at the same instant.
struct start_gun {
    start_gun() { EXPECT_EQ(::pipe(fds), 0); }
    ~start_gun() {
        ::close(fds[0]);
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    void fire() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

void write_points(std::string const& repo_path, std::string const& set_name, int points) {
    resdbapi::repository repo(repo_path);
    resdbapi::set& task = repo.create_set(set_name);
    resdbapi::set& s = task.create_set("tran");
    resdbapi::result_point p = resdb_test::make_double_set(s, 4);
    for (int k = 0; k < points; ++k) {
        resdb_test::fill_point(p, k, [](std::uint64_t id, double t) { return id * 1000 + t; });
        s.add_result_point(p);
    }
    s.finish();
}

} // namespace

TEST_F(resdb_processes, eight_writers_of_one_repository_lose_nothing) {
    std::string const repo_path = path("shared");
    std::vector<pid_t> children;
    {
        start_gun gun;
        for (int w = 0; w < 8; ++w)
            children.push_back(spawn(
                gun.fds, [&, w] { write_points(repo_path, "task" + std::to_string(w), 1000); }));
        gun.fire();
    }
    for (pid_t c : children)
        EXPECT_EQ(wait_for(c), 0);
    resdbapi::repository repo(repo_path, resdbapi::repository::et_access::read_only);
    ASSERT_EQ(repo.get_sets().size(), 8u);
    std::uint64_t points = 0;
    for (auto const& [name, task] : repo.get_sets()) {
        resdbapi::set const& s = task->get_set("tran");
        for (resdbapi::result const& r : s.get_results()) {
            resdbapi::data const& d = r.get_data();
            ASSERT_EQ(d.num_points, 1000u) << name;
            EXPECT_EQ(d.get_y_values<double>("val_double").at(999),
                      r.get_id().get_number() * 1000 + 999.0);
        }
        points += s.get_results().at(0).get_data().num_points;
    }
    EXPECT_EQ(points, 8000u);
}

TEST_F(resdb_processes, two_processes_make_the_same_sub_set) {
    for (int trial = 0; trial < 100; ++trial) {
        std::string const repo_path = path("r" + std::to_string(trial));
        std::vector<pid_t> children;
        {
            start_gun gun;
            for (int w = 0; w < 2; ++w) {
                children.push_back(spawn(gun.fds, [&] {
                    resdbapi::repository repo(repo_path);
                    repo.create_set("task").create_set("sub").make_storage();
                }));
            }
            gun.fire();
        }
        for (pid_t c : children)
            ASSERT_EQ(wait_for(c), 0) << "trial " << trial;
        ASSERT_TRUE(std::filesystem::is_directory(repo_path + "/sets/task/sets/sub"));
    }
}

TEST_F(resdb_processes, readers_never_see_a_torn_file) {
    std::string const repo_path = path("r");
    write_points(repo_path, "task", 1); // the set exists before the reader starts
    pid_t writer = 0;
    {
        start_gun gun;
        writer = spawn(gun.fds, [&] {
            resdbapi::repository repo;
            repo.path = repo_path;
            repo.storage_mode = 2; // a commit, and so new "num_points", after every point
            repo.init_disk();
            resdbapi::set& s = repo.get_set("task").get_set("tran");
            resdbapi::result_point p;
            p.sweep = s.create_structure_container("xvals");
            for (auto const& r : s.get_results())
                p.values[r.get_id()] = s.create_structure_container("yvals");
            for (int k = 0; k < 2000; ++k) {
                s.set_property("progress", k); // and a new "info" for the set
                resdb_test::fill_point(p, k,
                                       [](std::uint64_t id, double t) { return id * 1000 + t; });
                s.add_result_point(p);
            }
        });
        gun.fire();
    }
    int reads = 0;
    std::uint64_t last = 0;
    for (;;) {
        int status = 0;
        bool const done = ::waitpid(writer, &status, WNOHANG) == writer;
        resdbapi::repository repo(repo_path, resdbapi::repository::et_access::read_only);
        resdbapi::set const& s = repo.get_set("task").get_set("tran");
        std::uint64_t const n = s.get_results().at(0).get_data().num_points;
        EXPECT_GE(n, last) << "points never go away";
        last = n;
        for (resdbapi::result const& r : s.get_results())
            EXPECT_EQ(r.get_data().num_points, n);
        ++reads;
        if (done) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
    }
    EXPECT_EQ(last, 2001u);
    EXPECT_GT(reads, 1);
}
