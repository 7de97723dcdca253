/*
 * Records facts about the running process once, when the shared instance is made: start date and
 * time, working directory and installation root. The date and time therefore stay fixed until
 * shutdown() discards the instance.
 */
#include "osprey/info.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace osprey {

namespace {
std::mutex lock;
info* csInstance = nullptr;

// Reads the link Linux keeps to the running executable; a failure gives an empty path, and so an
// empty root.
std::string self_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}
} // namespace

info::info() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m-%d-%Y", &tm);
    date_ = buf;
    std::strftime(buf, sizeof buf, "%H:%M", &tm);
    time_ = buf;
    date_time_ = date_ + " " + time_;
    std::error_code ec;
    // With the error code given, a working directory that cannot be read leaves an empty string
    // instead of throwing.
    run_directory_ = std::filesystem::current_path(ec).generic_string();
    root_ = root_from_program_path(self_path());
}

info& info::instance() {
    std::lock_guard g(lock);
    if (!csInstance)
        csInstance = new info();
    return *csInstance;
}

void info::shutdown() {
    std::lock_guard g(lock);
    delete csInstance;
    csInstance = nullptr;
}

// Goes up three levels at most: "/opt/a/bin/x/prog" gives "/opt/a". It stops early at "/", whose
// parent is itself, or when no parent is left.
std::string info::root_from_program_path(std::string const& program_path) {
    std::filesystem::path p(program_path);
    for (int i = 0; i < 3; ++i) {
        if (!p.has_parent_path() || p.parent_path() == p)
            break;
        p = p.parent_path();
    }
    return p.generic_string();
}

std::string info::get_command_line() const {
    std::string out;
    for (auto const& a : arguments_) {
        if (!out.empty())
            out += ' ';
        out += a;
    }
    return out;
}

} // namespace osprey
