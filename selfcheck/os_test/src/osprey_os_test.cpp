// The run-information plug-in: what the framework's run record, temporary files and
// operating-system layer report, its path and file operations on fixed inputs, and the run
// statistics with two nested groups of timed steps (about 3.9 s of sleeping in all).
#include <osprey/info.h>
#include <osprey/os/os.h>
#include <osprey/os/stats.h>
#include <osprey/plugin.h>
#include <osprey/temp_files.h>

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The file touched by the run; opened without following a link planted in its place.
constexpr char const* csTouchFile = "/tmp/osprey_os_touch_file";
constexpr std::size_t csBlockDoubles = 10000; // 80,000 bytes per pass, kept for the process

// The blocks stay reachable for the rest of the process: the exercise keeps its memory on
// purpose, and a leak checker sees it held.
std::vector<std::unique_ptr<double[]>>& kept_blocks() {
    static std::vector<std::unique_ptr<double[]>> blocks;
    return blocks;
}

std::string system_name() {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.sysname) : std::string("unknown");
}

// 1 when the file could be opened for appending (created when missing); a symbolic link at
// the path is refused, so a planted link never lets the run create or touch its target.
int touch_without_following(char const* path) {
    int const fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    ::close(fd);
    return 1;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void start(osprey::os::stats& registry, std::string const& profile) {
    registry.get_profile(profile).start_timer();
}

void stop(osprey::os::stats& registry, std::string const& profile) {
    if (osprey::os::stat_profile* p = registry.find_profile(profile)) {
        p->stop_timer();
    }
}

void print_facts() {
    osprey::info const& run = osprey::info::instance();
    osprey::temp_files& temps = osprey::temp_files::instance();
    temps.make_temp_dir();
    std::cout << "Info Settings:\n";
    std::cout << "  Run Date:  " << run.get_date() << "\n";
    std::cout << "  Run Dir:  " << run.get_run_directory() << "\n";
    std::cout << "  Temp Dir:  " << std::filesystem::path(temps.get_temp_dir()).generic_string()
              << "\n";
    std::cout << "\n";
    std::cout << "OS Settings:\n";
    std::cout << "  Hostname:     " << osprey::os::get_hostname() << "\n";
    std::cout << "  IP Addr:      " << osprey::os::get_ip_addr() << "\n";
    std::cout << "  NumCpus:      " << osprey::os::get_num_cpus() << "\n";
    std::cout << "  NumCpusInfo:  " << osprey::os::get_num_cpu_info() << "\n";
    std::cout << "  Platform:     " << osprey::os::get_platform() << "\n";
    std::cout << "  PID:          " << ::getpid() << "\n";
    std::cout << "  PPID:         " << ::getppid() << "\n";
    std::cout << "  UID:          " << ::getuid() << "\n";
    std::cout << "  EUID:         " << ::geteuid() << "\n";
    std::cout << "  GID:          " << ::getgid() << "\n";
    std::cout << "  EGID:         " << ::getegid() << "\n";
    std::cout << "  User:         " << osprey::os::get_login_name() << "\n";
    std::cout << "  Group:        unknown\n";
    std::cout << "  Real:         " << osprey::os::get_login_name() << "\n";
    std::cout << "  OS Name:      " << system_name() << "\n";
    std::cout << "  OS Ver:       " << osprey::os::get_os_version() << "\n";
    std::cout << "  OS Rel:       " << osprey::os::get_os_release() << "\n";
    std::cout << "  ProcName:     " << osprey::os::get_platform() << "\n";
    std::cout << "  PlatDesc:     " << osprey::os::get_platform_description() << "\n";
    std::cout << "  LD_ASSUME_KERNEL = " << osprey::os::getenv_as<std::string>("LD_ASSUME_KERNEL")
              << "\n";
    std::cout << "Realpath\n";
    std::cout << "==============\n";
    for (char const* path : {"foo/bar", "/tmp/./foo/../bar", "../foo/bar"}) {
        std::cout << path << " -> " << osprey::os::realpath(path) << "\n";
    }
    std::cout << "\n";
    std::cout << "call touch_file: " << csTouchFile << " -> "
              << touch_without_following(csTouchFile) << std::endl;
}

void exercise_statistics() {
    osprey::os::stats& root = osprey::os::stats::instance();
    osprey::os::stats& g1 = root.get_stats_group("group1");
    osprey::os::stats& g2 = root.get_stats_group("group2");
    for (int i = 0; i < 10; ++i) {
        start(root, "step1");
        start(g1, "step");
        sleep_ms(100);
        stop(root, "step1");
        stop(g1, "step");
        start(root, "step2");
        start(g2, "step");
        sleep_ms(200);
        stop(root, "step2");
        stop(g2, "step");
        auto block = std::make_unique<double[]>(csBlockDoubles);
        block[0] = i;
        kept_blocks().push_back(std::move(block));
    }
    root.output_time_summary("step1");
    root.output_time_summary("step2");
    g1.output_time_summary();
    g2.output_time_summary();
    root.reset_timer("step1");
    root.reset_timer("step2");
    g1.reset_timer("step");
    g2.reset_timer("step");
    for (int pass = 0; pass < 3; ++pass) {
        start(root, "step1");
        sleep_ms(100);
        stop(root, "step1");
        start(root, "step2");
        sleep_ms(200);
        stop(root, "step2");
        root.output_time_summary("step1");
        root.output_time_summary("step2");
        root.reset_timer("step1");
        root.reset_timer("step2");
    }
}

} // namespace

// The main itself stays inside the plug-in; only the entry the plug-in manager looks up is
// exported.
extern "C" void osprey_plugin_main_osprey_os_test() {
    print_facts();
    exercise_statistics();
}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_osprey_os_test() {
    osprey_plugin_main_osprey_os_test();
}
