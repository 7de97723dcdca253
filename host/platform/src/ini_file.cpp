#include "host/platform/ini_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace host::platform {

namespace {

constexpr std::size_t npos = std::string::npos;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string cut(std::string_view s, std::size_t max_chars) {
    return std::string(s.substr(0, max_chars));
}

} // namespace

bool equal_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

ini_file ini_file::load(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str());
}

ini_file ini_file::parse(std::string_view text) {
    ini_file file;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), start);
        if (end == npos) {
            end = text.size();
        }
        line l;
        l.text = std::string(text.substr(start, end - start));
        std::string_view t = trim(l.text);
        if (!t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            l.is_section = true;
            l.section = std::string(trim(t.substr(1, close == npos ? npos : close - 1)));
        } else if (!t.empty() && t.front() != ';') {
            std::size_t eq = t.find('=');
            if (eq != npos) {
                l.key = std::string(trim(t.substr(0, eq)));
            }
        }
        file.lines_.push_back(std::move(l));
        // One line end: CR LF, LF, CR or NUL.
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            start = end + 2;
        }
    }
    return file;
}

std::size_t ini_file::find_section(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].is_section && equal_no_case(lines_[i].section, trim(section))) {
            return i;
        }
    }
    return npos;
}

std::size_t ini_file::find_key(std::size_t header, std::string_view key) const {
    for (std::size_t i = header + 1; i < lines_.size() && !lines_[i].is_section; ++i) {
        if (!lines_[i].key.empty() && equal_no_case(lines_[i].key, trim(key))) {
            return i;
        }
    }
    return npos;
}

std::string ini_file::read_string(std::string_view section, std::string_view key,
                                  std::string_view default_value, std::size_t max_chars) const {
    std::size_t header = find_section(section);
    std::size_t at = header == npos ? npos : find_key(header, key);
    if (at == npos) {
        return cut(trim(default_value), max_chars);
    }
    std::string_view t = trim(lines_[at].text);
    std::string_view value = trim(t.substr(t.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return cut(value, max_chars);
}

bool ini_file::has_key(std::string_view section, std::string_view key) const {
    std::size_t header = find_section(section);
    return header != npos && find_key(header, key) != npos;
}

std::vector<std::string> ini_file::section_names() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].is_section && find_section(lines_[i].section) == i) {
            names.push_back(lines_[i].section);
        }
    }
    return names;
}

void ini_file::erase_section(std::string_view section) {
    std::vector<line> kept;
    bool inside = false;
    for (line& l : lines_) {
        if (l.is_section) {
            inside = equal_no_case(l.section, trim(section));
        }
        if (!inside) {
            kept.push_back(std::move(l));
        }
    }
    lines_ = std::move(kept);
}

bool ini_file::write_string(std::string_view section, std::string_view key,
                            std::string_view value) {
    for (std::string_view s : {section, key, value}) {
        if (s.find_first_of(std::string_view("\r\n\0", 3)) != npos) {
            return false;
        }
    }
    if (trim(section).empty() || trim(key).empty() || key.find('=') != npos) {
        return false;
    }
    line entry;
    entry.key = std::string(trim(key));
    entry.text = entry.key + "=" + std::string(value);
    std::size_t header = find_section(section);
    if (header == npos) {
        line head;
        head.is_section = true;
        head.section = std::string(trim(section));
        head.text = "[" + head.section + "]";
        lines_.push_back(std::move(head));
        lines_.push_back(std::move(entry));
        return true;
    }
    std::size_t at = find_key(header, key);
    if (at != npos) {
        entry.key = lines_[at].key;
        entry.text = entry.key + "=" + std::string(value);
        lines_[at] = std::move(entry);
        return true;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    std::size_t insert = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && !lines_[i].is_section; ++i) {
        if (!trim(lines_[i].text).empty()) {
            insert = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(entry));
    return true;
}

std::string ini_file::text() const {
    std::string out;
    for (line const& l : lines_) {
        out += l.text;
        out += "\r\n";
    }
    return out;
}

bool ini_file::save(std::string const& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << text();
    out.close();
    return static_cast<bool>(out);
}

} // namespace host::platform
