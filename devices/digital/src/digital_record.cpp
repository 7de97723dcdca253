/*
 * Writes and reads the binary restart records of the digital devices as a run of 8-byte words: a
 * kind, a count, then the device's own fields. Nothing in a record names its fields, so a reader
 * has to call open first and then take the fields in the order they were written. Each read
 * reports failure through its result and leaves the caller's value unchanged.
 */
#include "voltaic/devpack_digital/digital_record.h"

#include <voltaic/circuit/save_restore.h>

#include <bit>
#include <deque>
#include <sstream>

namespace voltaic::devices::digital {

namespace {

constexpr std::size_t nsWordBytes = 8;
// The writer appends whatever the handler's save produces, so that output must stay at 19 words,
// 152 bytes, for later fields to line up.
constexpr std::size_t nsHandlerWords = 19;

} // namespace

digital_record_writer::digital_record_writer(et_record_kind kind, std::uint64_t count) {
    word(static_cast<std::uint64_t>(kind));
    word(count);
}

void digital_record_writer::word(std::uint64_t value) {
    voltaic::save_restore::append_word(bytes, value);
}

void digital_record_writer::real(double value) {
    voltaic::save_restore::append_double(bytes, value);
}

void digital_record_writer::queue(digital_delay const& q) {
    word(static_cast<std::uint64_t>(q.events.size()));
    for (digital_event const& e : q.events) {
        real(e.time);
        logic(e.value);
    }
}

void digital_record_writer::handler(device_event_handler const& h) {
    std::ostringstream out;
    h.save(out);
    bytes += out.str();
}

bool digital_record_reader::open(et_record_kind kind, std::uint64_t count) {
    std::uint64_t found_kind = 0;
    std::uint64_t found_count = 0;
    return bytes_.size() % nsWordBytes == 0 && word(found_kind) && word(found_count) &&
           found_kind == static_cast<std::uint64_t>(kind) && found_count == count;
}

// Assembles the word with the lowest byte first: bytes 1, 2 and six zeros give 1 + 2 * 256 = 513.
// The cast to unsigned char stops a byte of 0x80 or more from sign-extending over the higher
// bytes.
bool digital_record_reader::word(std::uint64_t& value) {
    if (remaining() < nsWordBytes) {
        return false;
    }
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < nsWordBytes; ++k) {
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[position_ + k]))
             << (8U * k);
    }
    position_ += nsWordBytes;
    value = v;
    return true;
}

bool digital_record_reader::real(double& value) {
    std::uint64_t bits = 0;
    if (!word(bits)) {
        return false;
    }
    value = std::bit_cast<double>(bits);
    return true;
}

bool digital_record_reader::flag(bool& value) {
    std::uint64_t w = 0;
    if (!word(w) || w > 1U) {
        return false;
    }
    value = w == 1U;
    return true;
}

bool digital_record_reader::logic(et_logic& value) {
    std::uint64_t w = 0;
    if (!word(w) || w > static_cast<std::uint64_t>(logic_high)) {
        return false;
    }
    value = static_cast<et_logic>(w);
    return true;
}

bool digital_record_reader::queue(digital_delay& q) {
    std::uint64_t count = 0;
    // The count is checked against the bytes left before any event is kept: a damaged count
    // neither reads past the record nor reserves memory it would not fill.
    if (!word(count) || count > remaining() / (2U * nsWordBytes)) {
        return false;
    }
    std::deque<digital_event> events;
    for (std::uint64_t k = 0; k < count; ++k) {
        digital_event e;
        if (!real(e.time) || !logic(e.value)) {
            return false;
        }
        events.push_back(e);
    }
    q.events = std::move(events);
    return true;
}

bool digital_record_reader::handler(device_event_handler& h) {
    if (remaining() < nsHandlerWords * nsWordBytes) {
        return false;
    }
    std::istringstream in(bytes_.substr(position_, nsHandlerWords * nsWordBytes));
    // Restoring into a copy protects h if restore fails. The position then moves by the fixed
    // size, however much of the stream restore consumed.
    device_event_handler read = h;
    if (!read.restore(in)) {
        return false;
    }
    position_ += nsHandlerWords * nsWordBytes;
    h = read;
    return true;
}

} // namespace voltaic::devices::digital
