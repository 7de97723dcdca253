// The restart records of the digital kinds: one record per device, 8-byte little-endian words
// (counts and flags as unsigned words, times as doubles), opened by a word naming the kind and
// the number of its channels or queues, so that a record of another kind or shape is refused.
// A record comes from a file: every read is bounded by the bytes the record still holds, a
// queue's count is checked against them before anything is kept, and a record with bytes
// left after its last field is refused as well.
//
//   digital_record_writer w(tag, count);  w.real(t); w.queue(q); ...  record = w.bytes;
//   digital_record_reader r(record);
//   if (!r.open(tag, count) || !r.real(t) || !r.queue(q) || !r.finished()) refuse;
#pragma once

#include "voltaic/devpack_digital/digital_delay.h"
#include "voltaic/devpack_digital/export.h"

#include <voltaic/devices/device_event_handler.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace voltaic::devices::digital {

// The kind words that open the records.
enum et_record_kind : std::uint64_t {
    record_a2d = 0x64696701,
    record_d2a = 0x64696702,
    record_gate = 0x64696703,
    record_ff = 0x64696704,
    record_vco = 0x64696705,
};

class DEVPACK_DIGITAL_API digital_record_writer {
public:
    digital_record_writer(et_record_kind kind, std::uint64_t count);

    void word(std::uint64_t value);
    void real(double value);
    void flag(bool value) { word(value ? 1U : 0U); }
    void logic(et_logic value) { word(static_cast<std::uint64_t>(value)); }
    // The events of a queue: their count, then time and value of each (the delays come from
    // the instance's parameters and are not kept).
    void queue(digital_delay const& q);
    // The crossing detector's own 19-word record.
    void handler(device_event_handler const& h);

    std::string bytes;
};

class DEVPACK_DIGITAL_API digital_record_reader {
public:
    explicit digital_record_reader(std::string const& record) : bytes_(record) {}

    // The opening words: false unless they are the kind and count given and the record is a
    // whole number of words.
    bool open(et_record_kind kind, std::uint64_t count);
    bool word(std::uint64_t& value);
    bool real(double& value);
    // 0 or 1 only.
    bool flag(bool& value);
    // low, X or high only.
    bool logic(et_logic& value);
    // Replaces the queue's events; the queue is unchanged when the read fails.
    bool queue(digital_delay& q);
    bool handler(device_event_handler& h);
    // True when every byte has been read.
    [[nodiscard]] bool finished() const { return position_ == bytes_.size(); }
    // The whole words still unread: a count read from the record is checked against them
    // before anything is kept.
    [[nodiscard]] std::uint64_t remaining_words() const { return remaining() / 8U; }

private:
    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }

    std::string const& bytes_;
    std::size_t position_ = 0;
};

} // namespace voltaic::devices::digital
