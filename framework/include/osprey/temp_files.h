// The run's temporary directory and the files and directories registered in it.
//
// The directory is made on first need as <base>/<prefix>.XXXXXX (mkdtemp), where the base is
// the value given to set_base (the framework passes the "tmpdir" option), else the environment
// variable "TMP", else "/tmp", and the prefix is "osprey" unless changed before. Each
// registered path has a state that decides its fate at clean-up:
//   0 remove the file, or the directory when it is empty;
//   1 remove the directory with its contents;
//   2 keep.
// Clean-up (shutdown) handles the registered paths, deepest first, then removes the run's
// directory with whatever is left in it, except kept paths (and the directories holding
// them). A directory that was moved (move_temp_dir) or kept (keep) is not touched.
#pragma once

#include "osprey/export.h"

#include <map>
#include <mutex>
#include <string>

namespace osprey {

class OSPREY_API temp_files {
public:
    enum et_state : int { remove_file = 0, remove_tree = 1, keep_path = 2 };

    static temp_files& instance();
    // Cleans up (see above) and deletes the registry.
    static void shutdown();

    temp_files(temp_files const&) = delete;
    temp_files& operator=(temp_files const&) = delete;
    ~temp_files();

    // The base directory (empty: "TMP", else "/tmp"); no effect once the directory exists.
    void set_base(std::string const& base);
    [[nodiscard]] std::string get_base() const;
    // The directory name prefix; no effect once the directory exists.
    void set_prefix(std::string const& prefix);
    [[nodiscard]] std::string get_prefix() const;
    // True until the run's directory is made.
    [[nodiscard]] bool can_set_prefix() const;

    // Makes the run's directory on the first call; later calls do nothing. Throws
    // std::filesystem::filesystem_error when it cannot be made.
    void make_temp_dir();
    [[nodiscard]] bool has_temp_dir() const;
    // The directory's path in generic form and its last component (made when needed).
    [[nodiscard]] std::string get_temp_dir();
    [[nodiscard]] std::string get_temp_dir_name();

    // dir/name in generic form; registers it with state 0 unless already registered.
    [[nodiscard]] std::string get_unique_path(std::string const& name);
    // Creates dir/name with its missing parents, registering each created directory with
    // state 0; true when the directory exists afterwards.
    bool mkdir(std::string const& name);
    // Sets the state of a registered path (a name inside the directory, or its full path),
    // registering it when missing.
    void set_state(std::string const& name, int state);
    // The state of a registered path, or -1.
    [[nodiscard]] int get_state(std::string const& name) const;
    // The registered paths (full, generic) with their states.
    [[nodiscard]] std::map<std::string, int> get_entries() const;

    // Moves the run's directory to `target` (renaming, or copying across file systems) and
    // forgets its entries, so that clean-up leaves it alone. On failure the directory stays
    // where it is and is kept at exit, so nothing is lost; the result tells which happened.
    bool move_temp_dir(std::string const& target);

    // Keeps the run's directory at exit. Safe to call from a signal handler.
    static void keep() noexcept;
    [[nodiscard]] static bool is_kept() noexcept;
    // The run's directory as a C string for crash reports (null when none exists). Safe to
    // call from a signal handler.
    [[nodiscard]] static char const* crash_report_path() noexcept;

private:
    temp_files();
    std::string full_path(std::string const& name) const;
    void make_dir_locked();
    void clean_up();
    static void publish_path(std::string const& path) noexcept;

    mutable std::mutex lock_;
    std::string base_;
    std::string prefix_ = "osprey";
    std::string dir_;
    std::string dir_name_;
    bool moved_ = false;
    std::map<std::string, int> entries_;
};

} // namespace osprey
