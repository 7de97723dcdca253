/*
 * Serves a dialect parser while it reads one input: it registers includes with the task, records
 * in the task's include graph who includes whom, and turns names into paths. current_file_ and
 * current_section_ steer this. set_parsing_file() must come first, as edges and relative paths
 * start from that file, and an open section decides whether an include is handed over for parsing
 * or only noted. Without a task, includes are refused and relative names are looked up only beside
 * the current file.
 */
#include "granite/parser/parser_base.h"

#include "granite/parser/channels.h"
#include "granite/parser/include.h"
#include "granite/parser/paths.h"
#include "granite/parser/task.h"
#include "messages.h"

#include <osprey/os/os.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace granite::parser {

parser_base::parser_base() = default;

parser_base::~parser_base() = default;

void parser_base::set_parsing_file(std::string const& file) {
    current_file_ = file;
}

// Sections do not nest: opening one while another is open warns and replaces it, and closing does
// not bring the first one back.
void parser_base::start_parsing_section(std::string const& section, std::string const& location) {
    if (!current_section_.empty()) {
        detail::send(nsWarnChannel, "PARSER-27", current_section_, section, location);
    }
    current_section_ = section;
    if (task_ != nullptr) {
        // task::check_sections() looks for this edge from file to section; a requested section
        // that lacks it is reported even though its file was read.
        task_->get_include_tree().add_dependency(include(current_file_),
                                                 include(current_file_, section));
    }
}

void parser_base::stop_parsing_section() {
    current_section_.clear();
}

// Names are compared in lower case, so "TT" closes "tt". After a mismatch warning the open section
// is closed all the same.
void parser_base::stop_parsing_section(std::string const& section, std::string const& location) {
    if (current_section_.empty() ||
        normalise_section_name(section) != normalise_section_name(current_section_)) {
        detail::send(nsWarnChannel, "PARSER-26", current_section_, section, location);
    }
    current_section_.clear();
}

bool parser_base::add_include(std::string const& path_specification, std::string const& parser,
                              ast::node* node) {
    if (task_ == nullptr) {
        return false;
    }
    // The graph knows files by identity; a "<parser>://" prefix is not part of the file.
    include const target(strip_parser_prefix(path_specification));
    if (!current_section_.empty()) {
        // Inside a section the include hangs on the section, not on the whole file, so a section
        // nobody asks for does not pull in its includes.
        bool const ok = task_->add_but_dont_parse_include(path_specification, parser, node);
        if (ok) {
            task_->get_include_tree().add_dependency(include(current_file_, current_section_),
                                                     target);
        }
        return ok;
    }
    bool const ok = task_->add_include(path_specification, parser, node);
    // The edge waits for the task's answer, so a refused include leaves no trace in the graph.
    if (ok) {
        task_->get_include_tree().add_dependency(include(current_file_), target);
    }
    return ok;
}

bool parser_base::add_include_section(std::string const& path_specification,
                                      std::string const& section, std::string const& parser,
                                      ast::node* node) {
    if (task_ == nullptr) {
        return false;
    }
    include const target(strip_parser_prefix(path_specification), section);
    if (!current_section_.empty()) {
        bool const ok =
            task_->add_but_dont_parse_include_section(path_specification, section, parser, node);
        if (ok) {
            task_->get_include_tree().add_dependency(include(current_file_, current_section_),
                                                     target);
        }
        return ok;
    }
    bool const ok = task_->add_include_section(path_specification, section, parser, node);
    if (ok) {
        task_->get_include_tree().add_dependency(include(current_file_), target);
    }
    return ok;
}

bool parser_base::add_include_string(std::string const& text, std::string const& name,
                                     std::uint64_t line, std::string const& parser,
                                     ast::node* node) {
    if (task_ == nullptr) {
        return false;
    }
    return task_->add_include_string(text, name, line, parser, node);
}

std::string parser_base::get_init_dir() const {
    return task_ == nullptr ? std::string() : task_->get_init_dir();
}

std::string parser_base::resolve_path(std::string const& path_specification) const {
    std::string prefix;
    std::string path = path_specification;
    auto const marker = path_specification.find("://");
    if (marker != std::string::npos) {
        prefix = path_specification.substr(0, marker + 3);
        path = path_specification.substr(marker + 3);
    }
    auto const exists = [](fs::path const& p) {
        std::error_code ec;
        return fs::exists(p, ec) && !ec;
    };
    fs::path result(path);
    fs::path const directory = fs::path(current_file_).parent_path();
    if (!result.has_root_directory() && exists(directory / result)) {
        result = directory / result;
    }
    if (!result.has_root_directory() && task_ != nullptr) {
        for (auto const& dir : task_->get_include_dirs()) {
            if (exists(fs::path(dir) / result)) {
                result = fs::path(dir) / result;
                break;
            }
        }
    }
    // With a rooted current file, getting here means nothing was found; the path beside that file
    // is returned although no such file exists.
    if (!result.has_root_directory()) {
        result = directory / result;
    }
    return prefix + result.generic_string();
}

std::string parser_base::find_existing_file(std::string const& name) const {
    std::size_t const include_dirs = task_ == nullptr ? 0 : task_->get_include_dirs().size();
    found_file& last = last_found_;
    // The number of include directories stands in for the list itself, which add_include_dir()
    // only extends. A failed lookup is remembered too, with the name as it was given.
    if (last.valid && last.name == name && last.file == current_file_ &&
        last.include_dirs == include_dirs) {
        return last.path;
    }
    std::string const path = resolve_path(name);
    std::error_code ignored;
    bool const exists = !path.empty() && fs::exists(path, ignored);
    last = found_file{name, current_file_, include_dirs, exists ? path : name, true};
    return last.path;
}

bool parser_base::trace_lexer_enabled() const {
    // A lexer trace would show the input's text, so protected input is not traced, whatever the
    // environment says.
    return !protected_text_ && osprey::os::getenv_bool("GRANITE_TRACE_LEXER");
}

bool parser_base::trace_parser_enabled() const {
    return !protected_text_ && osprey::os::getenv_bool("GRANITE_TRACE_PARSER");
}

} // namespace granite::parser
