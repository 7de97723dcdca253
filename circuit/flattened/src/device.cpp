#include "granite/circuit/flattened/device.h"

#include <osprey/mem_info.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace granite::circuit {

// clang 14 cannot evaluate libstdc++'s string constructor at compile time (the fuzz build):
// there the text is initialised as the library loads, before any device is made.
#if defined(__clang__)
std::string const device::csNoTypeName;
#else
constinit std::string const device::csNoTypeName;
#endif

device::~device() = default;

constinit std::array<std::atomic<std::string const*>, device::csMostKinds> device::csKindTexts{};
constinit std::atomic<std::uint64_t> device::csLastKind{0};

namespace {

struct kind_entry {
    std::string const* text;
    std::uint16_t index;
};

// A tree: its texts never move. A program knows a few dozen kinds. Never destroyed, so that
// devices of static objects may still read their names at exit. Each new text takes the next
// number and its slot in the texts by number.
template <class Texts> kind_entry intern(std::string const& type_name, Texts& texts) {
    static std::mutex lock;
    static auto* const numbers = new std::map<std::string, std::uint16_t, std::less<>>;
    std::lock_guard<std::mutex> const guard(lock);
    auto found = numbers->find(type_name);
    if (found == numbers->end()) {
        std::size_t const next = numbers->size() + 1;
        if (next >= texts.size()) {
            throw std::length_error("granite::circuit::device: more than 65535 device type names");
        }
        found = numbers->emplace(type_name, static_cast<std::uint16_t>(next)).first;
        texts[next].store(&found->first, std::memory_order_release);
    }
    return {&found->first, found->second};
}

} // namespace

std::string const& device::intern_type_name(std::string const& type_name) {
    return *intern(type_name, csKindTexts).text;
}

void device::set_type_name(std::string const& type_name) {
    type_index_ = intern(type_name, csKindTexts).index;
}

void device::look_up_interned_type_name(std::string const& interned) {
    kind_entry const found = intern(interned, csKindTexts);
    auto const address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&interned));
    if (found.text == &interned && (address >> (64U - csNumberBits)) == 0) {
        csLastKind.store((address << csNumberBits) | found.index, std::memory_order_relaxed);
    }
    type_index_ = found.index;
}

void device::throw_language_out_of_range(language::et_id language) {
    throw std::out_of_range("granite::circuit::device: language identifier " +
                            std::to_string(language) + " beyond 16 bits");
}

std::string device::get_display_device_type() const {
    return get_type_name();
}

void device::extra_init(expansion::device const& /*expanded*/, granite::status& /*status*/,
                        flattened& /*circuit*/, boost::any const& /*first*/) {}

void device::extra_init(expansion::device const& /*expanded*/, granite::status& /*status*/,
                        flattened& /*circuit*/, boost::any const& /*first*/,
                        boost::any const& /*second*/) {}

void device::extra_init(expansion::device const& /*expanded*/, granite::status& /*status*/,
                        flattened& /*circuit*/, boost::any const& /*first*/,
                        boost::any const& /*second*/, boost::any const& /*third*/) {}

void device::dump_report(std::ostream& /*os*/) const {}

void device::update_topology() {}

void device::check_topology(topology::graph const& /*graph*/, topology::check& /*check*/) {}

reducer::et_dev_type device::get_reducer_device_type() const {
    return reducer::evOther;
}

double device::get_reducer_rc_val() const {
    return 0.0;
}

void device::extract_mem_usage(osprey::mem_info& /*report*/) const {}

std::uint64_t device::get_self_size() const {
    return sizeof(device);
}

} // namespace granite::circuit
