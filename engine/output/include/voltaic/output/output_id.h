// The identifiers that travel with every result event: the output identifier of one output
// stream (one registered analysis of one task) and the result identifier of one column inside
// it. Both are plain values.
//
// Maps keyed by an output identifier order it by its serial alone: two identifiers with the
// same serial are one key whatever their texts. Result identifiers order by serial, then by
// sub-number.
#pragma once

#include "voltaic/base/export.h"

#include <voltaic/base/anal_id.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API output_id {
public:
    // The default identifier: serial 0, empty name and title, kind -1.
    output_id() = default;
    output_id(std::uint64_t serial_number, std::string analysis_name, std::string analysis_title,
              std::int32_t analysis_kind)
        : serial(serial_number), name(std::move(analysis_name)), title(std::move(analysis_title)),
          kind(analysis_kind) {}
    output_id(output_id const&) = default;
    output_id& operator=(output_id const&) = default;
    output_id(output_id&&) noexcept = default;
    output_id& operator=(output_id&&) noexcept = default;
    virtual ~output_id();

    // The serial in decimal, ":", the name, ":", the title ("0:op:" for an empty title).
    [[nodiscard]] std::string to_string() const;

    // Serial, name, title and kind all equal (map keys compare the serial alone).
    friend bool operator==(output_id const& a, output_id const& b) {
        return a.serial == b.serial && a.kind == b.kind && a.name == b.name && a.title == b.title;
    }
    // Map order: the serial alone, unsigned.
    friend bool operator<(output_id const& a, output_id const& b) { return a.serial < b.serial; }

    std::uint64_t serial = 0; // handed out by the output controller, from 0
    std::string name;         // "ac", "dc", "op", "transient", ... or "setup_phase"
    std::string title;        // the analysis statement's title; may be empty
    std::int32_t kind = anal_id::evNone;
};

// Writes to_string (the form messages quote).
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, output_id const& id);

class VOLTAIC_SOLVER_API result_id {
public:
    result_id() = default;
    result_id(std::uint64_t serial_number, std::uint64_t sub_number)
        : serial(serial_number), sub(sub_number) {}
    result_id(result_id const&) = default;
    result_id& operator=(result_id const&) = default;
    virtual ~result_id();

    friend bool operator==(result_id const& a, result_id const& b) {
        return a.serial == b.serial && a.sub == b.sub;
    }
    friend bool operator<(result_id const& a, result_id const& b) {
        return a.serial != b.serial ? a.serial < b.serial : a.sub < b.sub;
    }

    std::uint64_t serial = 0; // from the collection's result counter, from 1
    std::uint64_t sub = 0;    // 1 for a single value; 1, 2, 3 ... within one device extractor
};

// "(serial.sub)".
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, result_id const& id);

} // namespace voltaic::output
