/*
 * Keeps one temporary directory for the run, made by the first call that needs it, and a map from
 * full paths to the state that decides what clean-up does with them. The holder's destructor runs
 * that clean-up, so shutdown() is what removes the directory, unless it was moved or keep() was
 * called. Base and prefix can change only until the directory exists. full_path() and
 * make_dir_locked() expect lock_ to be held by their caller. The directory's path is also copied
 * to a fixed buffer, which can be read without a lock.
 */
#include "osprey/temp_files.h"

#include "osprey/os/os.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace osprey {

namespace {

std::mutex& holder_lock() {
    static std::mutex m;
    return m;
}

temp_files*& holder() {
    static temp_files* h = nullptr;
    return h;
}

// Read by the crash handler, so plain atomics and a fixed buffer.
std::atomic<bool> glKept{false};
std::atomic<bool> glPathValid{false};
char glCrashPath[4096];

// Compares whole path components, not characters: "/t/ab" is not within "/t/a", while "/t/a/b" is.
// A path counts as within itself, so callers that mean strictly below test for equality too. The
// check is purely lexical and follows no links.
bool is_within(fs::path const& inner, fs::path const& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

// Removes everything below `dir` except the kept paths and the directories that hold them.
void prune(fs::path const& dir, std::set<fs::path> const& kept) {
    std::error_code ec;
    // The children are listed before the first removal, so our own deletions do not disturb the
    // directory walk.
    std::vector<fs::path> children;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    for (auto const& child : children) {
        // A kept directory stays with all it holds; there is no descent into it.
        if (kept.count(child) != 0)
            continue;
        bool holds_kept = false;
        for (auto const& k : kept)
            holds_kept = holds_kept || (k != child && is_within(k, child));
        // symlink_status does not follow links, so a link to a directory is removed as a link and
        // its target is never entered.
        if (holds_kept && fs::is_directory(fs::symlink_status(child, ec))) {
            prune(child, kept);
        } else {
            fs::remove_all(child, ec);
        }
    }
}

} // namespace

temp_files::temp_files() {
    // The flag belongs to the process, not the object: a holder made after shutdown() must not
    // inherit keep() from the one before.
    glKept.store(false);
}

temp_files::~temp_files() {
    clean_up();
    glPathValid.store(false);
}

temp_files& temp_files::instance() {
    std::lock_guard<std::mutex> guard(holder_lock());
    if (holder() == nullptr)
        holder() = new temp_files();
    return *holder();
}

// Deleting the holder runs clean_up(), which takes lock_ while the holder lock is held. Code that
// holds lock_ must therefore not call instance(). References handed out earlier dangle from here
// on; the next instance() makes a new holder.
void temp_files::shutdown() {
    std::lock_guard<std::mutex> guard(holder_lock());
    delete holder();
    holder() = nullptr;
}

void temp_files::set_base(std::string const& base) {
    std::lock_guard<std::mutex> guard(lock_);
    if (dir_.empty())
        base_ = base;
}

std::string temp_files::get_base() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!base_.empty())
        return base_;
    std::string tmp = os::getenv_as<std::string>("TMP");
    return tmp.empty() ? std::string("/tmp") : tmp;
}

void temp_files::set_prefix(std::string const& prefix) {
    std::lock_guard<std::mutex> guard(lock_);
    if (dir_.empty())
        prefix_ = prefix;
}

std::string temp_files::get_prefix() const {
    std::lock_guard<std::mutex> guard(lock_);
    return prefix_;
}

bool temp_files::can_set_prefix() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dir_.empty();
}

// The flag goes down before the buffer is rewritten and up after it, so a reader that checks the
// flag first does not start on a half-written path. Paths over 4095 bytes are cut to leave room
// for the null; an empty path leaves the flag down.
void temp_files::publish_path(std::string const& path) noexcept {
    glPathValid.store(false);
    std::size_t n = std::min(path.size(), sizeof glCrashPath - 1);
    std::memcpy(glCrashPath, path.data(), n);
    glCrashPath[n] = '\0';
    glPathValid.store(!path.empty());
}

// The base is worked out here again because get_base() would lock the non-recursive lock_ a second
// time. With base "/tmp" and prefix "run" the pattern is "/tmp/run.XXXXXX", whose X's mkdtemp
// replaces in place, hence the writable, null-terminated buffer. On failure it throws with dir_
// still empty, so a later call tries again.
void temp_files::make_dir_locked() {
    if (!dir_.empty())
        return;
    std::string base = base_;
    if (base.empty())
        base = os::getenv_as<std::string>("TMP");
    if (base.empty())
        base = "/tmp";
    std::string pattern = os::realpath(base) + "/" + prefix_ + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        throw fs::filesystem_error("osprey::temp_files: cannot make the temporary directory",
                                   fs::path(pattern),
                                   std::error_code(errno, std::generic_category()));
    }
    dir_ = fs::path(buf.data()).generic_string();
    dir_name_ = fs::path(dir_).filename().generic_string();
    publish_path(dir_);
}

void temp_files::make_temp_dir() {
    std::lock_guard<std::mutex> guard(lock_);
    make_dir_locked();
}

bool temp_files::has_temp_dir() const {
    std::lock_guard<std::mutex> guard(lock_);
    return !dir_.empty();
}

std::string temp_files::get_temp_dir() {
    std::lock_guard<std::mutex> guard(lock_);
    make_dir_locked();
    return dir_;
}

std::string temp_files::get_temp_dir_name() {
    std::lock_guard<std::mutex> guard(lock_);
    make_dir_locked();
    return dir_name_;
}

// Normalizing gives each file one key in entries_: "a/../b" and "b" both become "b" under the
// directory. Absolute names, and names that climb out with "..", can lie outside it; clean_up()
// skips those.
std::string temp_files::full_path(std::string const& name) const {
    fs::path p(name);
    if (p.is_absolute())
        return p.lexically_normal().generic_string();
    return (fs::path(dir_) / p).lexically_normal().generic_string();
}

// Only registers the path and creates no file. The same name gives the same path again; what sets
// runs apart is the directory.
std::string temp_files::get_unique_path(std::string const& name) {
    std::lock_guard<std::mutex> guard(lock_);
    make_dir_locked();
    std::string path = full_path(name);
    entries_.emplace(path, remove_file); // an existing entry keeps its state
    return path;
}

bool temp_files::mkdir(std::string const& name) {
    std::lock_guard<std::mutex> guard(lock_);
    make_dir_locked();
    fs::path target(full_path(name));
    // Create one level at a time so that every directory made here is registered.
    std::vector<fs::path> missing;
    std::error_code ec;
    // Climbs from the target to the nearest existing ancestor. For "a/b" in an empty directory,
    // missing is {a/b, a}, and the reverse loop below makes a, then a/b. The root check ends the
    // climb, since the parent of a root is the root itself.
    for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.root_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (fs::create_directory(*it, ec) && !ec)
            entries_.emplace(it->generic_string(), remove_file);
    }
    return fs::is_directory(target, ec);
}

void temp_files::set_state(std::string const& name, int state) {
    std::lock_guard<std::mutex> guard(lock_);
    make_dir_locked();
    entries_[full_path(name)] = state;
}

// Returns -1 for a path that was never registered, and also before the directory exists, which
// this call does not create.
int temp_files::get_state(std::string const& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (dir_.empty())
        return -1;
    auto it = entries_.find(full_path(name));
    return it == entries_.end() ? -1 : it->second;
}

std::map<std::string, int> temp_files::get_entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

bool temp_files::move_temp_dir(std::string const& target) {
    std::lock_guard<std::mutex> guard(lock_);
    if (dir_.empty())
        return false;
    fs::path to(os::realpath(target));
    std::error_code ec;
    if (to.has_parent_path())
        fs::create_directories(to.parent_path(), ec);
    // An error from making the parents is dropped, because the rename fails on its own if the
    // parent is really missing.
    ec.clear();
    fs::rename(fs::path(dir_), to, ec);
    // A rename cannot cross file systems, so the tree is copied and the source removed only once
    // the copy succeeded.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(fs::path(dir_), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ec);
        if (!ec)
            fs::remove_all(fs::path(dir_), ec);
    }
    if (ec) {
        glKept.store(true); // the run wanted it saved: leave it where it is
        return false;
    }
    dir_ = to.generic_string();
    dir_name_ = to.filename().generic_string();
    // The entries name paths under the old location, and moved_ now makes clean_up() leave the
    // directory alone.
    entries_.clear();
    moved_ = true;
    publish_path(dir_);
    return true;
}

void temp_files::keep() noexcept {
    glKept.store(true);
}

bool temp_files::is_kept() noexcept {
    return glKept.load();
}

char const* temp_files::crash_report_path() noexcept {
    return glPathValid.load() ? glCrashPath : nullptr;
}

void temp_files::clean_up() {
    std::lock_guard<std::mutex> guard(lock_);
    if (dir_.empty() || moved_ || glKept.load())
        return;
    fs::path root(dir_);
    auto inside = [&root](fs::path const& p) { return p != root && is_within(p, root); };
    std::set<fs::path> kept;
    for (auto const& [path, state] : entries_) {
        // Collected first, because the removals below must know each kept path before they take a
        // tree that may contain one.
        if (state == keep_path && inside(fs::path(path)))
            kept.insert(fs::path(path));
    }
    std::error_code ec;
    // Deepest first: a path sorts after every path it lies in.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        fs::path p(it->first);
        if (!inside(p))
            continue; // never touch anything outside the run's directory
        // A kept directory does not protect entries registered inside it: with "d" kept and "d/x"
        // set to remove_file, "d/x" still goes.
        if (it->second == remove_file) {
            fs::remove(p, ec); // a non-empty directory stays
        } else if (it->second == remove_tree) {
            bool holds_kept = false;
            for (auto const& k : kept)
                holds_kept = holds_kept || (k != p && is_within(k, p));
            if (holds_kept)
                prune(p, kept);
            else
                fs::remove_all(p, ec);
        }
        ec.clear();
    }
    if (kept.empty()) {
        // Usually nothing is left in it: one rmdir, without the directory walk remove_all
        // makes first. Anything else (entries, a link) takes the walk.
        if (::rmdir(root.c_str()) != 0)
            fs::remove_all(root, ec);
    } else {
        prune(root, kept);
    }
    entries_.clear();
}

} // namespace osprey
