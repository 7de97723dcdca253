/*
 * Holds the single registry that leads from a file extension to a parser name and from that name
 * to its factory. get_parser_name falls back on the default parser, and load_factory can ask the
 * loader for a factory that is not registered yet.
 */
#include "granite/parser/framework.h"

#include "granite/parser/task.h"

namespace granite::parser {

framework* framework::csInstance = nullptr;
bool framework::csCreatedInstance = false;

framework& framework::instance() {
    if (csInstance == nullptr) {
        csInstance = new framework();
        csCreatedInstance = true;
    }
    return *csInstance;
}

// References obtained from instance() dangle after this; the next instance() call builds a fresh
// framework.
void framework::shutdown() {
    delete csInstance;
    csInstance = nullptr;
    csCreatedInstance = false;
}

// loader_ stays in place, so load_factory can still fill factories_ again.
void framework::clear() {
    extensions_.clear();
    factories_.clear();
    default_parser_.clear();
}

std::unique_ptr<task> framework::create_task() const {
    return std::make_unique<task>();
}

void framework::register_parser(std::string const& name, factory make) {
    set_factory(name, std::move(make));
    // The first name registered becomes the default: after "a" and then "b" it is still "a".
    if (default_parser_.empty()) {
        default_parser_ = name;
    }
}

void framework::set_factory(std::string const& name, factory make) {
    factories_[name] = std::move(make);
}

framework::factory const* framework::find_factory(std::string const& name) const {
    auto found = factories_.find(name);
    return found == factories_.end() ? nullptr : &found->second;
}

framework::factory const* framework::load_factory(std::string const& name) {
    if (factory const* found = find_factory(name)) {
        return found;
    }
    if (loader_ == nullptr || !loader_(name)) {
        return nullptr;
    }
    // Success from the loader is not enough: it must have registered this exact name, or the
    // result is null.
    return find_factory(name);
}

std::string framework::normalise_extension(std::string const& extension) {
    if (extension.empty() || extension.front() != '.') {
        return "." + extension;
    }
    return extension;
}

void framework::register_extension(std::string const& extension, std::string const& name) {
    extensions_[normalise_extension(extension)] = name;
}

bool framework::is_extension_registered(std::string const& extension) const {
    return extensions_.count(normalise_extension(extension)) != 0;
}

std::string framework::get_parser_name(std::string const& extension) const {
    // Tested before normalising, which would turn an empty extension into "." and look that up.
    if (extension.empty()) {
        return default_parser_;
    }
    auto found = extensions_.find(normalise_extension(extension));
    return found == extensions_.end() ? default_parser_ : found->second;
}

} // namespace granite::parser
