// The binary forms of run records and the state file. Integers are unsigned 64-bit and values
// IEEE doubles, both little-endian whatever the host.
#include "voltaic/simulation/actions/monte_carlo.h"

#include "voltaic/base/global_objects.h"

#include <boost/format.hpp>

#include <bit>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>

namespace voltaic::actions {

namespace {

constexpr std::uint64_t state_marker = ~std::uint64_t{0}; // -1 as a signed word

void put_u64(std::ostream& os, std::uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    os.write(bytes, 8);
}

void put_double(std::ostream& os, double v) {
    put_u64(os, std::bit_cast<std::uint64_t>(v));
}

void put_section(std::ostream& os, monte_carlo_run::values const& values) {
    put_u64(os, values.size());
    for (auto const& [name, value] : values) {
        put_u64(os, name.size());
        os.write(name.data(), static_cast<std::streamsize>(name.size()));
        put_double(os, value);
    }
}

// Reads words and names from a stream, never past its end: counts and lengths are checked
// against the bytes left before anything is allocated for them.
class bounded_reader {
public:
    explicit bounded_reader(std::istream& is) : is_(is) {
        auto const here = is_.tellg();
        if (here != std::istream::pos_type(-1)) {
            is_.seekg(0, std::ios::end);
            auto const end = is_.tellg();
            is_.seekg(here);
            if (end != std::istream::pos_type(-1) && end >= here)
                left_ = static_cast<std::uint64_t>(end - here);
        }
    }

    [[nodiscard]] std::uint64_t left() const { return left_; }

    bool u64(std::uint64_t& v) {
        if (left_ < 8)
            return false;
        unsigned char bytes[8];
        if (!is_.read(reinterpret_cast<char*>(bytes), 8))
            return false;
        left_ -= 8;
        v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | bytes[i];
        return true;
    }

    bool real(double& v) {
        std::uint64_t bits = 0;
        if (!u64(bits))
            return false;
        v = std::bit_cast<double>(bits);
        return true;
    }

    bool text(std::string& s, std::uint64_t length) {
        if (length > left_)
            return false;
        s.resize(static_cast<std::size_t>(length));
        if (length != 0 && !is_.read(s.data(), static_cast<std::streamsize>(length)))
            return false;
        left_ -= length;
        return true;
    }

private:
    std::istream& is_;
    // Unknown for a stream that cannot seek: reads then end at the stream's end.
    std::uint64_t left_ = std::numeric_limits<std::uint64_t>::max();
};

bool read_section(bounded_reader& in, monte_carlo_run::values& values) {
    std::uint64_t count = 0;
    if (!in.u64(count))
        return false;
    // Each entry takes at least its length word and its value.
    if (count > in.left() / 16)
        return false;
    std::string name;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t length = 0;
        double value = 0.0;
        if (!in.u64(length) || !in.text(name, length) || !in.real(value))
            return false;
        values[name] = value;
    }
    return true;
}

bool read_record(bounded_reader& in, monte_carlo_run& run, std::uint64_t version) {
    return read_section(in, run.mismatch) && read_section(in, run.snd) &&
           (version <= 1 || read_section(in, run.user));
}

std::string version_text(char const* verb, std::string const& path, std::uint64_t version) {
    return (boost::format("%s monte carlo state file: %s\n  Format is v%d.\n") % verb % path %
            version)
        .str();
}

} // namespace

void monte_carlo_run::write_to_stream(std::ostream& os) const {
    put_section(os, mismatch);
    put_section(os, snd);
    put_section(os, user);
}

bool monte_carlo_run::read_from_stream(std::istream& is, std::uint64_t version) {
    bounded_reader in(is);
    return read_record(in, *this, version);
}

bool monte_carlo::write_state_file() const {
    if (state_file.empty())
        return true;
    output(version_text("Writing", state_file, csStateVersion));
    std::ofstream os(state_file, std::ios::binary | std::ios::trunc);
    put_u64(os, state_marker);
    put_u64(os, csStateVersion);
    put_u64(os, total_runs);
    for (std::uint64_t run = 1; run <= total_runs; ++run)
        get_run(run).write_to_stream(os);
    os.flush();
    os.close();
    return static_cast<bool>(os);
}

bool monte_carlo::read_state_file() {
    if (state_file.empty())
        return true;
    std::ifstream is(state_file, std::ios::binary);
    // A state file that does not exist yet holds no runs.
    if (!is || is.peek() == std::ifstream::traits_type::eof())
        return true;

    bounded_reader in(is);
    std::uint64_t first = 0;
    std::uint64_t version = 1;
    std::uint64_t count = 0;
    if (!in.u64(first))
        return false;
    if (first == state_marker) {
        if (!in.u64(version) || !in.u64(count))
            return false;
    } else {
        count = first;
    }
    output(version_text("Reading", state_file, version));
    if (version > csStateVersion) {
        glError.do_named_packet("MC-8", csStateVersion, version);
        return false;
    }
    // Each record takes at least its section counts.
    if (count > in.left() / (version <= 1 ? 16 : 24))
        return false;
    total_runs = count;
    for (std::uint64_t run = 1; run <= count; ++run)
        if (!read_record(in, runs[run], version))
            return false;
    return true;
}

} // namespace voltaic::actions
