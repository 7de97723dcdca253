#include "osprey/output/named_formats.h"

#include "directory_files.h"
#include "osprey/output/proxy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace osprey::output {

named_formats nsOutputNamedFormats;

std::string named_formats::lookup(std::string const& id) {
    {
        std::shared_lock lock(lock_);
        auto it = formats_.find(id);
        if (it != formats_.end())
            return std::string(it->second.text);
    }
    std::unique_lock lock(lock_);
    return std::string(formats_[id].text);
}

bool named_formats::has(std::string const& id) const {
    std::shared_lock lock(lock_);
    auto it = formats_.find(id);
    return it != formats_.end() && !it->second.text.empty();
}

void named_formats::set(std::string const& id, std::string const& text) {
    auto own = std::make_shared<std::string const>(text);
    std::string_view const view = *own;
    std::unique_lock lock(lock_);
    edits_.fetch_add(1);
    formats_[id] = format{view, std::move(own)};
}

void named_formats::clear() {
    std::unique_lock lock(lock_);
    edits_.fetch_add(1);
    formats_.clear();
}

std::size_t named_formats::size() const {
    std::shared_lock lock(lock_);
    return formats_.size();
}

namespace {

// Without spaces, tabs and carriage returns at either end. A plain loop: the set searches of
// string_view made two calls into the C library for every trimmed piece of every catalogue line.
std::string_view trim(std::string_view s) {
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Appends s with "\\n", "\\t" and "\\\\" turned into a line end, a tab and a backslash.
void append_unescaped(std::string& out, std::string_view s) {
    for (;;) {
        auto const slash = s.find('\\');
        if (slash == std::string_view::npos || slash + 1 >= s.size()) {
            out.append(s);
            return;
        }
        out.append(s.substr(0, slash));
        char const n = s[slash + 1];
        if (n == 'n' || n == 't' || n == '\\') {
            out += n == 'n' ? '\n' : n == 't' ? '\t' : '\\';
            s.remove_prefix(slash + 2);
        } else {
            out += '\\';
            s.remove_prefix(slash + 1);
        }
    }
}

// Letters and digits as the C library classifies them in the "C" locale, which the program never
// leaves: ASCII only. A plain test, where a call into the C library per character was a sixth of
// the catalogues' parse.
bool valid_identifier(std::string_view id) {
    if (id.empty())
        return false;
    for (char const ch : id) {
        auto const c = static_cast<unsigned char>(ch);
        bool const letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '_' && c != '-' && c != '.' && c != ':')
            return false;
    }
    return true;
}

} // namespace

namespace {
// The stamp of a file from its status (the same whether asked by path or of an open file).
template <class Stamp> void fill_stamp(struct stat const& st, Stamp& stamp) {
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<unsigned long long>(st.st_size);
    stamp.modified_s = st.st_mtim.tv_sec;
    stamp.modified_ns = st.st_mtim.tv_nsec;
    stamp.changed_s = st.st_ctim.tv_sec;
    stamp.changed_ns = st.st_ctim.tv_nsec;
}
} // namespace

bool named_formats::stamp_of(std::string const& path, file_stamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    fill_stamp(st, stamp);
    return true;
}

long named_formats::replay(std::string const& path, std::shared_ptr<catalogue const> const& c) {
    long count = 0;
    std::string_view const texts = c->texts;
    auto item = c->items.begin();
    while (item != c->items.end()) {
        {
            std::unique_lock lock(lock_);
            for (; item != c->items.end() && item->line == 0; ++item, ++count) {
                std::string_view const id = texts.substr(item->id_at, item->id_size);
                std::string_view const text = texts.substr(item->text_at, item->text_size);
                // Usually the entry holds this text still: then it is left as it is.
                auto const it = formats_.find(std::string(id));
                if (it == formats_.end())
                    formats_.emplace(id, format{text, c});
                else if (it->second.text != text)
                    it->second = format{text, c};
            }
        }
        if (item != c->items.end()) {
            proxy("osprey/warn").do_named_packet("OSPREY-1", path, item->line);
            ++item;
        }
    }
    return count;
}

long named_formats::load_file(std::string const& path) {
    edits_.fetch_add(1);
    {
        // A catalogue read before is replayed when its file is unchanged, without opening it.
        std::shared_ptr<catalogue const> known;
        {
            std::lock_guard cached(catalogues_lock_);
            auto const it = catalogues_.find(path);
            if (it != catalogues_.end())
                known = it->second;
        }
        file_stamp now;
        if (known && stamp_of(path, now) && known->stamp == now)
            return replay(path, known);
    }
    // Opened, its stamp taken from the open file and read whole with plain system calls: the
    // catalogues are read at every start, and a path status, a stream's own status and a last
    // read that finds the end cost three calls a file more.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        proxy("osprey/warn").do_named_packet("OSPREY-2", path);
        return -1;
    }
    file_stamp stamp;
    struct stat st {};
    bool const stamped = ::fstat(fd, &st) == 0;
    if (stamped)
        fill_stamp(st, stamp);
    bool const regular = stamped && S_ISREG(st.st_mode);
    // A buffer left uninitialised: only the bytes read are ever looked at, and clearing it first
    // wrote every catalogue once more.
    std::size_t capacity = regular ? static_cast<std::size_t>(st.st_size) + 1 : 16384;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t have = 0;
    for (;;) {
        ssize_t const n = ::read(fd, buffer.get() + have, capacity - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the end, or an error: what was read is kept, as a stream would
        have += static_cast<std::size_t>(n);
        // A regular file gives less than asked only at its end.
        if (have < capacity && regular)
            break;
        if (have == capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::copy_n(buffer.get(), have, larger.get());
            buffer = std::move(larger);
            capacity *= 2;
        }
    }
    ::close(fd);
    std::string_view const content(buffer.get(), have);
    auto stored = std::make_shared<catalogue>();
    catalogue& read = *stored;
    read.stamp = stamp;
    // The entries point into these texts from their first application on, while later lines are
    // still appended: an entry's identifier and text are never longer than its line, so the
    // texts never outgrow the file and are never moved.
    read.texts.reserve(content.size());
    long count = 0;
    std::size_t applied = 0;
    // Entries take effect in file order, so a warning is sent with the texts of the lines
    // before it in place.
    auto const apply = [&] {
        std::unique_lock lock(lock_);
        std::string_view const texts = read.texts;
        for (; applied < read.items.size(); ++applied) {
            auto const& e = read.items[applied];
            formats_.insert_or_assign(std::string(texts.substr(e.id_at, e.id_size)),
                                      format{texts.substr(e.text_at, e.text_size), stored});
            ++count;
        }
    };
    std::size_t number = 0;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos)
            end = content.size();
        std::string_view const t = trim(content.substr(at, end - at));
        at = end + 1;
        ++number;
        if (t.empty() || t[0] == '#')
            continue;
        auto eq = t.find('=');
        std::string_view const id =
            eq == std::string_view::npos ? std::string_view() : trim(t.substr(0, eq));
        if (!valid_identifier(id)) {
            apply();
            read.items.push_back({0, 0, 0, 0, number});
            read.malformed = true;
            ++applied;
            proxy("osprey/warn").do_named_packet("OSPREY-1", path, number);
            continue;
        }
        std::size_t const id_at = read.texts.size();
        read.texts.append(id);
        std::size_t const text_at = read.texts.size();
        append_unescaped(read.texts, trim(t.substr(eq + 1)));
        read.items.push_back({id_at, id.size(), text_at, read.texts.size() - text_at, 0});
    }
    apply();
    if (stamped) {
        std::lock_guard cached(catalogues_lock_);
        catalogues_.insert_or_assign(path, std::move(stored));
    }
    return count;
}

bool named_formats::holds_loaded(std::vector<std::string> const& files) {
    std::lock_guard cached(catalogues_lock_);
    if (files != loaded_files_ || edits_.load() != loaded_edits_)
        return false;
    for (auto const& f : files) {
        auto const it = catalogues_.find(f);
        file_stamp stamp;
        if (it == catalogues_.end() || it->second->malformed || !stamp_of(f, stamp) ||
            !(it->second->stamp == stamp))
            return false;
    }
    return true;
}

void named_formats::load_directories(std::vector<std::string> const& dirs) {
    auto files = detail::files_with_extension(dirs, ".msg");
    // The second load of a run usually finds the files of the first unchanged: replaying them
    // would set every entry to the text it holds.
    if (holds_loaded(files))
        return;
    for (auto const& f : files)
        load_file(f);
    std::lock_guard cached(catalogues_lock_);
    loaded_files_ = std::move(files);
    loaded_edits_ = edits_.load();
}

} // namespace osprey::output
