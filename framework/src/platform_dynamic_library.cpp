#include "osprey/platform/dynamic_library.h"

#include <dlfcn.h>

#include <filesystem>

#include <utility>

namespace osprey::platform {

char const* shared_object_suffix() {
    return ".so";
}

std::string with_shared_object_suffix(std::string const& name) {
    auto ends = [&](std::string const& s) {
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(shared_object_suffix()))
        return name;
    if (ends(".dll") || ends(".DLL"))
        return name.substr(0, name.size() - 4) + shared_object_suffix();
    return name + shared_object_suffix();
}

bool make_symbols_global(void const* address, std::string& error) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        error = "no loaded shared object holds this address";
        return false;
    }
    dlerror();
    // RTLD_NOLOAD only changes the flags of the object already mapped; the reference it takes
    // is kept for the life of the process, like the plug-ins themselves.
    if (dlopen(info.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) == nullptr) {
        char const* e = dlerror();
        error = e ? e : "unknown error";
        return false;
    }
    error.clear();
    return true;
}

std::string shared_object_file(void const* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

void* companion_entry(void const* address, std::string const& file, std::string const& entry,
                      std::string& error) {
    std::string const self = shared_object_file(address);
    if (self.empty()) {
        error = "no loaded shared object holds the caller";
        return nullptr;
    }
    std::string const path = std::filesystem::path(self).parent_path() / file;
    dynamic_library library;
    if (!library.open(path)) {
        error = "the library " + path + " cannot be loaded: " + library.error();
        return nullptr;
    }
    void* found = library.symbol(entry);
    if (found == nullptr) {
        error = "the library " + path + " has no entry " + entry;
        return nullptr;
    }
    library.release();
    error.clear();
    return found;
}

dynamic_library::dynamic_library(dynamic_library&& o) noexcept
    : handle_(std::exchange(o.handle_, nullptr)), error_(std::move(o.error_)) {}

dynamic_library& dynamic_library::operator=(dynamic_library&& o) noexcept {
    if (this != &o) {
        close();
        handle_ = std::exchange(o.handle_, nullptr);
        error_ = std::move(o.error_);
    }
    return *this;
}

dynamic_library::~dynamic_library() {
    close();
}

bool dynamic_library::open(std::string const& path) {
    close();
    dlerror();
    // RTLD_NODELETE: a closed library stays mapped, because handlers and objects it created
    // (event slots, function objects) may be destroyed after it was closed. RTLD_LAZY: the
    // libraries the object brings bind a function when it is first called; plug-ins and
    // companions are linked to bind all their own symbols here (-z now), so one that needs a
    // missing symbol still fails to open.
    handle_ = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        char const* e = dlerror();
        error_ = e ? e : "unknown error";
        return false;
    }
    error_.clear();
    return true;
}

void* dynamic_library::symbol(std::string const& name) const {
    if (!handle_)
        return nullptr;
    return dlsym(handle_, name.c_str());
}

void* dynamic_library::release() noexcept {
    void* h = handle_;
    handle_ = nullptr;
    return h;
}

void dynamic_library::close() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

} // namespace osprey::platform
