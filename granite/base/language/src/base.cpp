/*
 * Answers lookups in a description's device and n-device tables and guards additions to the
 * latter. The throwing device queries rest on find_device, so get_device and get_pins report a
 * missing key with the same invalid_device text.
 */
#include "granite/language/base.h"

#include "granite/language/exceptions.h"

namespace granite::language {

bool base::has_device(std::string const& key) const {
    return devices.find(key) != devices.end();
}

device const* base::find_device(std::string const& key) const {
    auto const found = devices.find(key);
    return found == devices.end() ? nullptr : &found->second;
}

device const& base::get_device(std::string const& key) const {
    if (auto const* entry = find_device(key)) {
        return *entry;
    }
    throw invalid_device(key);
}

std::vector<std::string> const& base::get_pins(std::string const& key) const {
    return get_device(key).get_pins();
}

bool base::has_n_device(std::string const& code) const {
    return n_devices.find(code) != n_devices.end();
}

std::string const& base::get_n_device_master(std::string const& code) const {
    auto const found = n_devices.find(code);
    if (found == n_devices.end()) {
        throw invalid_device(code);
    }
    return found->second;
}

void base::register_n_device(std::string const& code, std::string const& kind) {
    if (code.size() != 2) {
        throw invalid_device(code);
    }
    // emplace leaves an existing entry untouched, so registering "b0" a second time keeps its
    // first master kind and only the exception tells of the clash.
    if (!n_devices.emplace(code, kind).second) {
        throw duplicate_device(code);
    }
}

} // namespace granite::language
