/*
 * Writes one analysis block: headers, names, then pairs of containers, one for sweep values and
 * one for signal values. The expected order is write_headers, write_signals,
 * create_new_data_containers, the values point by point, then close_analysis, with
 * write_final_headers possible before closing. Containers have a fixed size and are filled with
 * zeros first; when one is full, a new pair is added and linked to the old. Sweep values wait in
 * memory while signal values go straight to the stream, and at_data_next says whether the stream
 * already stands where the next one belongs.
 */
#include "psdatapi/analysis.h"
#include "psdatapi/io.h"

#include <bit>

namespace psdatapi {

namespace {

// The 12 bytes are distance and length; the kind byte is not counted, so the container takes 8013
// bytes in the file.
constexpr std::uint64_t csSweepLength = 12 + 8 * writer::csPointsPerContainer; // 8012

// The payload of the header container: every header but CurTime in map order, CurTime last.
std::string header_payload(analysis& a) {
    std::string payload;
    for (auto const& [name, text] : a.headers) {
        if (name != "CurTime") {
            payload += name;
            payload += '=';
            payload += text;
            payload += '\0';
        }
    }
    auto found = a.headers.find("CurTime");
    if (found == a.headers.end()) {
        // Adds an empty CurTime to the caller's headers when there is none, so the payload has one
        // in any case.
        found = a.headers.emplace("CurTime", std::string()).first;
    }
    payload += "CurTime=";
    payload += found->second;
    payload += '\0';
    return payload;
}

void write_container(bitstream* s, char kind, std::uint64_t next, std::uint64_t length) {
    container c(s);
    c.kind = kind;
    c.next = next;
    c.length = length;
    c.write(false);
}

} // namespace

writer::writer() = default;
writer::writer(bitstream* s) : stream(s), inventory(s) {}

// Has a side effect: on a failed stream, writable() records the reason in system_error.
bool writer::usable() const {
    return stream != nullptr && stream->writable();
}

bool writer::write_headers(analysis& a) {
    if (!usable()) {
        return false;
    }
    auto const s = static_cast<std::uint64_t>(stream->tellp());
    inventory.set_section_pos("H", s);
    std::string const payload = header_payload(a);
    container h(stream);
    h.kind = 'H';
    // Written with an unfinished length to reserve the 13 bytes; the second write puts in the real
    // one.
    h.write(false);
    stream->write(payload.data(), static_cast<std::streamsize>(payload.size()));
    h.length = static_cast<std::uint64_t>(stream->tellp()) - s;
    h.write(true);
    // Kept as the upper limit for write_final_headers().
    header_length = h.length;
    return usable();
}

bool writer::write_signals(analysis& a) {
    if (!usable()) {
        return false;
    }
    auto const s = static_cast<std::uint64_t>(stream->tellp());
    inventory.set_section_pos("N", s);
    container n(stream);
    n.kind = 'N';
    n.write(false);
    for (auto const& sig : a.signals) {
        // The extra byte is the NUL that c_str() guarantees.
        stream->write(sig.name.c_str(), static_cast<std::streamsize>(sig.name.size() + 1));
    }
    n.length = static_cast<std::uint64_t>(stream->tellp()) - s;
    n.write(true);
    return usable();
}

// Starts the first pair. columns and value_size fix the row size for all later data containers, so
// they must be set before the first is made.
bool writer::create_new_data_containers(std::uint64_t c, std::uint64_t z) {
    if (!usable()) {
        return false;
    }
    columns = c;
    value_size = z;
    sweep_start = static_cast<std::uint64_t>(stream->tellp());
    inventory.set_section_pos("S", sweep_start);
    write_container(stream, 'S', 0, csSweepLength);
    sweep_next = static_cast<std::uint64_t>(stream->tellp());
    // Reserves the space, because the data container follows directly behind.
    stream->write_zeros(8 * csPointsPerContainer);
    if (!usable()) {
        return false;
    }
    sweep_end = static_cast<std::uint64_t>(stream->tellp());
    sweep_buffer.assign(8 * csPointsPerContainer, 0);
    // The data container will start exactly where this one ends.
    inventory.set_section_pos("A", sweep_end);
    return generate_new_data_container(false);
}

// Copies the buffered part of the current sweep container into its reserved place. The buffer is
// kept, so a later call writes the same values again along with newer ones.
void writer::flush_sweep_values() {
    std::uint64_t const payload = sweep_end - 8 * csPointsPerContainer;
    if (!usable() || sweep_buffer.empty() || sweep_next <= payload) {
        return;
    }
    stream->seekp(static_cast<std::streamoff>(payload));
    stream->write(reinterpret_cast<char const*>(sweep_buffer.data()),
                  static_cast<std::streamsize>(sweep_next - payload));
    // The stream now stands in the sweep container. Any seek must clear this flag, or the next
    // signal value would land in the wrong place.
    at_data_next = false;
}

// Flushes first, because the positions and the buffer of the old container are replaced below.
bool writer::generate_new_sweep_container(bool link) {
    flush_sweep_values();
    at_data_next = false;
    if (!usable()) {
        return false;
    }
    if (link) {
        stream->seekp(static_cast<std::streamoff>(sweep_start));
        // Rewrites the old header with its distance to the new one. With a container at 1000 and 3
        // columns of 1 float, the data runs from 9013 to 21026, so the distance is 20026.
        write_container(stream, 'S', data_end - sweep_start, csSweepLength);
        stream->seekp(static_cast<std::streamoff>(data_end));
    }
    sweep_start = static_cast<std::uint64_t>(stream->tellp());
    write_container(stream, 'S', 0, csSweepLength);
    sweep_next = static_cast<std::uint64_t>(stream->tellp());
    stream->write_zeros(8 * csPointsPerContainer);
    if (!usable()) {
        return false;
    }
    sweep_end = static_cast<std::uint64_t>(stream->tellp());
    sweep_buffer.assign(8 * csPointsPerContainer, 0);
    return true;
}

// When linking, it must run after generate_new_sweep_container(), as it takes the new sweep_end as
// its own start.
bool writer::generate_new_data_container(bool link) {
    at_data_next = false;
    if (!usable()) {
        return false;
    }
    // Room for as many rows as the sweep container has points, so the two fill up together.
    std::uint64_t const payload = 4 * csPointsPerContainer * columns * value_size;
    if (link) {
        stream->seekp(static_cast<std::streamoff>(data_start));
        write_container(stream, 'A', sweep_end - data_start, 12 + payload);
        stream->seekp(static_cast<std::streamoff>(sweep_end));
    }
    data_start = static_cast<std::uint64_t>(stream->tellp());
    write_container(stream, 'A', 0, 12 + payload);
    data_next = static_cast<std::uint64_t>(stream->tellp());
    stream->write_zeros(payload);
    if (!usable()) {
        return false;
    }
    data_end = static_cast<std::uint64_t>(stream->tellp());
    return true;
}

// Puts the value into the buffer only. The stream does not move, so at_data_next stays true across
// a new point.
bool writer::write_sweep_value(double x) {
    if (!usable()) {
        return false;
    }
    // Whichever of the two write methods first meets a full container opens the new pair; the
    // other then finds room in it.
    if (sweep_next == sweep_end &&
        !(generate_new_sweep_container(true) && generate_new_data_container(true))) {
        return false;
    }
    // Offset within the payload: 0 for the first value, 7992 for the last of 1000.
    std::uint64_t const slot = sweep_next - (sweep_end - 8 * csPointsPerContainer);
    if (sweep_buffer.size() < 8 || slot > sweep_buffer.size() - 8) {
        return false; // no sweep container was made
    }
    auto const bits = std::bit_cast<std::uint64_t>(x);
    for (int i = 0; i < 8; ++i) {
        sweep_buffer[slot + static_cast<std::uint64_t>(i)] =
            static_cast<unsigned char>(bits >> (8 * i));
    }
    sweep_next += 8;
    return true;
}

// Expects the floats of a row in order, columns * value_size per point. A product of 0 is refused,
// as such a container would be full from the start.
bool writer::write_value(double y) {
    if (columns * value_size == 0 || !usable()) {
        return false;
    }
    if (data_next == data_end &&
        !(generate_new_sweep_container(true) && generate_new_data_container(true))) {
        return false;
    }
    if (!at_data_next) {
        stream->seekp(static_cast<std::streamoff>(data_next));
    }
    // Stored in single precision, so digits beyond a float are lost.
    stream->write_f32(static_cast<float>(y));
    data_next += 4;
    at_data_next = true;
    return usable();
}

// Replaces the first headers in place, so the new ones may be shorter but not longer. With 40
// bytes written first, 36 fit and leave 4 old bytes that the new length excludes, while 44 are
// refused. final_length is set in both cases.
bool writer::write_final_headers(analysis& a) {
    if (!usable()) {
        return false;
    }
    auto const here = stream->tellp();
    std::string const payload = header_payload(a);
    std::uint64_t const length = 13 + payload.size();
    final_length = length;
    // The name container follows directly: a longer header would overwrite it.
    if (length > header_length) {
        return false;
    }
    std::uint64_t const h = inventory.get_section_pos("H");
    stream->seekp(static_cast<std::streamoff>(h));
    container c(stream);
    c.kind = 'H';
    c.length = length;
    c.write(false);
    stream->write(payload.data(), static_cast<std::streamsize>(payload.size()));
    // Returns to the earlier position; the flag is cleared all the same, so the next value seeks
    // for itself.
    stream->seekp(here);
    at_data_next = false;
    return usable();
}

// The sweep values still in memory must go out first. Rows not filled in the last pair stay zero.
bool writer::close_analysis() {
    flush_sweep_values();
    at_data_next = false;
    if (!usable()) {
        return false;
    }
    // close_inventory() takes the current position as the end of the block, and the last data
    // container ends it.
    stream->seekp(static_cast<std::streamoff>(data_end));
    inventory.close_inventory();
    // Buffered bytes reach the file here: a full disk shows now, not at some later close.
    stream->flush();
    return usable();
}

} // namespace psdatapi
