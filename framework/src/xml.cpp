#include "osprey/xml.h"

#include "osprey/platform/dynamic_library.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#ifndef OSPREY_XML_COMPANION
#error "OSPREY_XML_COMPANION must name the XML companion library's file"
#endif

namespace osprey::xml {

calls const& library() {
    static calls const* table = nullptr;
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        auto* self = &library;
        void const* address = nullptr;
        std::memcpy(&address, &self, sizeof address);
        void* entry = platform::companion_entry(address, OSPREY_XML_COMPANION, csCompanionEntry, failure);
        if (entry == nullptr) {
            failure = "Reading XML files needs the companion library: " + failure;
            return;
        }
        using entry_fn = calls const* (*)();
        entry_fn get = nullptr;
        std::memcpy(&get, &entry, sizeof get);
        table = get();
    });
    if (table == nullptr) throw std::runtime_error(failure);
    return *table;
}

} // namespace osprey::xml
