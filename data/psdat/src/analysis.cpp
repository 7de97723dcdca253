/*
 * Keeps one analysis in memory as header texts, signals and sweep values, and passes the file work
 * to its reader and writer, which share one stream. When writing, signals and headers are
 * collected first, write_headers lays out the block, the sweep and value calls fill it, and close
 * puts the final counts into the headers. When reading, the headers come first because the point
 * count in them sizes the sweep vector. Signals hold raw pointers to their analysis and its
 * reader, so copying, moving or adding signals must end in rebind.
 */
#include "psdatapi/analysis.h"

#include <boost/lexical_cast.hpp>

#include <cerrno>
#include <cstdio>

namespace psdatapi {

namespace {

// Seventeen significant digits let a double survive the trip through text unchanged: 0.1 becomes
// 0.10000000000000001. The length varies with the value, which matters for headers set again after
// write_headers.
std::string general(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", 17, x);
    return text;
}

} // namespace

analysis::analysis() {
    init_headers();
}

analysis::analysis(bitstream* s) : reader(s), writer(s) {
    init_headers();
}

// The copy uses the same stream as the original but counts its own points from zero, while the
// move constructor carries the count over.
analysis::analysis(analysis const& other)
    : reader(other.reader), writer(other.writer), headers(other.headers), signals(other.signals),
      signal_index(other.signal_index), sweep_values(other.sweep_values), points(0) {
    rebind();
}

analysis::analysis(analysis&& other) noexcept
    : reader(std::move(other.reader)), writer(std::move(other.writer)),
      headers(std::move(other.headers)), signals(std::move(other.signals)),
      signal_index(std::move(other.signal_index)), sweep_values(std::move(other.sweep_values)),
      points(other.points) {
    // The reader is a member, so its address differs in the new object and the moved signals would
    // still point into the old one.
    rebind();
}

analysis& analysis::operator=(analysis const& other) {
    // Without this test, self-assignment would drop the sweep values before clone returns early.
    if (this != &other) {
        clear_sweep_values();
        clone(other);
    }
    return *this;
}

// Destruction does not finish a block being written; only close() stores the final headers and
// inventory.
analysis::~analysis() = default;

void analysis::clone(analysis const& other) {
    if (this == &other) {
        return;
    }
    reader = other.reader;
    writer = other.writer;
    headers = other.headers;
    signals = other.signals;
    signal_index = other.signal_index;
    sweep_values = other.sweep_values;
    rebind();
}

// Copied signals belong to this analysis and read through its reader.
void analysis::rebind() {
    for (auto& s : signals) {
        s.owner = this;
        s.source = &reader;
    }
}

std::string const& analysis::get_header(std::string const& name) const {
    // The map's order ignores case, so "anacols" finds AnaCols.
    auto const found = headers.find(name);
    if (found == headers.end()) {
        throw invalid_param(name);
    }
    return found->second;
}

std::string const& analysis::named(char const* name) const {
    return get_header(name);
}

std::string const& analysis::get_header_analysis() const {
    return named("Analysis");
}
std::string const& analysis::get_header_circuit_name() const {
    return named("CirName");
}
std::string const& analysis::get_header_circuit_subtitle() const {
    return named("CirSub");
}
std::string const& analysis::get_header_run_date() const {
    return named("Date");
}
std::string const& analysis::get_header_run_time() const {
    return named("Time");
}
std::string const& analysis::get_header_sweep_param() const {
    return named("Param1");
}
std::string const& analysis::get_header_tool_name() const {
    return named("ProgID");
}
std::string const& analysis::get_header_tool_version() const {
    return named("RevNo");
}
// AnaRows is hexadecimal, unlike the other counts: 0x000003E8 means 1000 points.
std::uint64_t analysis::get_header_num_points() const {
    return hexstr2size_t(named("AnaRows"));
}
std::uint64_t analysis::get_header_num_signals() const {
    // AnaCols counts the sweep signal too, so 4 gives 3 value columns. The subtraction is unsigned
    // and needs a count of at least 1.
    return str2size_t(named("AnaCols")) - 1;
}
std::uint64_t analysis::get_header_data_size() const {
    return str2size_t(named("Complex"));
}
std::uint64_t analysis::get_header_sweep_mode() const {
    return boost::lexical_cast<std::uint64_t>(named("SweepMode"));
}
double analysis::get_header_start_sweep() const {
    return boost::lexical_cast<double>(named("StartSweep"));
}
double analysis::get_header_end_sweep() const {
    return boost::lexical_cast<double>(named("EndSweep"));
}
double analysis::get_header_curr_time() const {
    return boost::lexical_cast<double>(named("CurTime"));
}
// Temp starts as an empty text, so this throws boost::bad_lexical_cast until a temperature is set
// or read.
double analysis::get_header_temperature() const {
    return boost::lexical_cast<double>(named("Temp"));
}

void analysis::set_header_analysis(std::string const& text) {
    headers["Analysis"] = text;
}
void analysis::set_header_circuit_name(std::string const& text) {
    headers["CirName"] = text;
}
void analysis::set_header_circuit_subtitle(std::string const& text) {
    headers["CirSub"] = text;
}
void analysis::set_header_run_date(std::string const& text) {
    headers["Date"] = text;
}
void analysis::set_header_run_time(std::string const& text) {
    headers["Time"] = text;
}
void analysis::set_header_sweep_param(std::string const& text) {
    headers["Param1"] = text;
}
void analysis::set_header_tool_name(std::string const& text) {
    headers["ProgID"] = text;
}
void analysis::set_header_tool_version(std::string const& text) {
    headers["RevNo"] = text;
}
void analysis::set_header_sweep_mode(std::uint64_t n) {
    headers["SweepMode"] = std::to_string(n);
}
void analysis::set_header_data_size(std::uint64_t n) {
    headers["Complex"] = std::to_string(n);
}
void analysis::set_header_start_sweep(double x) {
    headers["StartSweep"] = general(x);
}
void analysis::set_header_curr_time(double x) {
    headers["CurTime"] = general(x);
}
void analysis::set_header_temperature(double x) {
    headers["Temp"] = general(x);
}

void analysis::set_header_end_sweep(double x) {
    char text[400];
    // Zero padding to 48 characters with six decimals keeps the length constant, so a placeholder
    // set before write_headers can later be replaced by the real end value in place: 1.0 becomes
    // 40 zeros followed by 1.000000. The buffer also has room for the largest double, which takes
    // 316 characters.
    std::snprintf(text, sizeof text, "%048f", x);
    headers["EndSweep"] = text;
    headers["CurTime"] = text;
}

void analysis::init_headers() {
    static std::pair<char const*, char const*> const initial[] = {
        {"AllCol", "0"},
        {"AnaCols", "0"},
        {"AnaRows", "0x00000000"},
        {"Analysis", "none"},
        {"CirName", ""},
        {"CirSub", ""},
        {"Complex", "1"},
        {"DataType", "0"},
        {"Date", "mm/dd/yy"},
        {"DigCols", "0"},
        {"DigRows", "0x00000000"},
        {"EndSweep", "0"},
        {"Param1", ""},
        {"Param2", ""},
        {"ProgID", ""},
        {"RevNo", ""},
        {"StartSweep", "0"},
        {"SweepMode", "1"},
        {"Temp", ""},
        {"Time", "hh:mm:ss"},
    };
    for (auto const& [name, text] : initial) {
        // emplace leaves a header that already exists untouched, so these are defaults only.
        headers.emplace(name, text);
    }
}

// The first signal added gets index 0 and is the sweep variable. Names are compared with case
// here, unlike header names. The returned reference may dangle after the next new signal is added.
psdatapi::signal& analysis::add_signal(std::string const& name) {
    auto const found = signal_index.find(name);
    if (found != signal_index.end()) {
        return signals[found->second];
    }
    std::uint64_t const index = signals.size();
    signals.emplace_back(name, index);
    signal_index[name] = index;
    // The vector may have moved: every signal points at this analysis again.
    rebind();
    return signals.back();
}

bool analysis::write_headers() {
    if (signals.empty()) {
        throw invalid_signal(std::uint64_t{0}); // the sweep variable is required
    }
    // The sweep variable has its own container and is not a value column. The checks run before
    // anything is written; with Complex 2, 536870 columns make 1073740 values and pass, while one
    // more column exceeds the limit.
    std::uint64_t const columns = signals.size() - 1;
    std::uint64_t const size = get_header_data_size();
    if (size == 0 || size > 2) {
        throw invalid_param("Complex");
    }
    if (columns * size > psdatapi::writer::csMaxRowValues) {
        throw invalid_param("AnaCols");
    }
    return writer.write_headers(*this) && writer.write_signals(*this) &&
           writer.create_new_data_containers(columns, size);
}

bool analysis::write_sweep_value(double x) {
    bool const ok = writer.write_sweep_value(x);
    // Only points that were accepted count, because close() writes this number as AnaRows.
    if (ok) {
        ++points;
    }
    return ok;
}

bool analysis::write_value(double y) {
    return writer.write_value(y);
}

void analysis::close() {
    // The count includes the sweep signal. If AnaCols was still "0" at write_headers and is now
    // "12", the container grows by one character and no longer fits its place.
    headers["AnaCols"] = std::to_string(signals.size());
    char rows[32];
    // Eight digits match the initial 0x00000000, so the length stays the same up to 0xFFFFFFFF
    // points.
    std::snprintf(rows, sizeof rows, "0x%08llX", static_cast<unsigned long long>(points));
    headers["AnaRows"] = rows;
    bool const fits = writer.write_final_headers(*this);
    // Runs even when the headers did not fit, so that buffered sweep values and the final
    // inventory still reach the file.
    bool const closed = writer.close_analysis();
    if (!closed) {
        // The stream failed: that is the reason to report, whatever the header length.
        bitstream* s = writer.stream;
        throw invalid_file::write_failure(s != nullptr ? s->path : std::string(),
                                          s != nullptr && s->system_error != 0 ? s->system_error
                                                                               : EIO);
    }
    if (!fits) {
        // The block stays readable with its first headers; the caller learns that they are stale.
        throw invalid_header(writer.first_header_length(), writer.final_header_length());
    }
}

bool analysis::read() {
    if (!read_headers() || !read_signals()) {
        return false;
    }
    return read_sweep_values();
}

bool analysis::read_headers() {
    return reader.read_headers(*this);
}

bool analysis::read_signals() {
    return reader.read_signals(*this);
}

bool analysis::read_sweep_values() {
    std::uint64_t const n = get_header_num_points();
    // Each point holds an 8-byte sweep value: a count beyond the file is corrupt.
    if (reader.stream == nullptr || n > reader.stream->size() / 8) {
        return false;
    }
    sweep_values.emplace(static_cast<std::size_t>(n), 0.0);
    return reader.read_sweep_values(sweep_values->data(), n);
}

// Headers and signals stay; only the sweep values are released.
void analysis::clear() {
    sweep_values.reset();
}

void analysis::clear_sweep_values() {
    sweep_values.reset();
}

} // namespace psdatapi
