/*
 * Collects what a simulation run emits and keeps it ready to be fetched by signal name. The
 * constructor subscribes to result events and message channels; from then on the events fill the
 * maps. Headers tie a readable name to a result id, sweep points tie a key text to a row number,
 * and result events append values under their id. A lookup goes from name to id to values, and the
 * row number picks the value of one sweep point. The start of an analysis empties the results,
 * while messages pile up until they are read.
 */
#include "voltaic/simulation/ftsx/output.h"

#include "voltaic/measures/measure.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"

#include "osprey/event/transmitter.h"
#include "osprey/output/packet.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace voltaic::ftsx {

namespace {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;

// Message channels carry packets, by pointer to constant or not.
osprey::output::packet const& packet_of(boost::any const& a) {
    // The pointer form of any_cast gives null on a type mismatch, which makes it a test for the
    // non-const case. The second cast is by value and throws bad_any_cast if the channel carried
    // something else.
    if (auto const* p = boost::any_cast<osprey::output::packet*>(&a))
        return **p;
    return *boost::any_cast<osprey::output::packet const*>(a);
}

// The signal name of a result header, empty for the kinds that are not fetched by name.
std::string signal_name(voltaic::output::result_header const& r) {
    std::string const& name = r.name;
    std::string const& reference = r.instance;
    // The kind decides both the wrapping and whether the instance is part of the name: kind 3 with
    // instance "m1" and name "d" gives "i(m1,d)", kind 2 gives "m1,d". Callers must ask for
    // exactly this text. Kinds 3 and 8 share a form, so equal parts give equal names.
    switch (static_cast<std::int32_t>(r.kind)) {
    case 0:
        return "v(" + name + ")";
    case 1:
        return "q(" + name + ")";
    case 2:
        return reference + "," + name;
    case 3:
        return "i(" + reference + "," + name + ")";
    case 4:
        return "p(" + name + ")";
    case 7:
        return "v(" + reference + "," + name + ")";
    case 8:
        return "i(" + reference + "," + name + ")";
    case 10:
    case 20:
        return name;
    case 17:
        return "xi(" + name + ")";
    case 18:
        return "xp(" + name + ")";
    default:
        return {};
    }
}

} // namespace

invalid_signal::invalid_signal(std::string const& name)
    : std::runtime_error("no values of output signal " + name), signal_(name) {}

// The handlers capture this, so the subscriptions must not outlive the object. Each connection is
// handed to track as it is made.
output::output() {
    track(ev::nsAnalysisBegin.connect([this](osprey::id, output_id const&) { analysis_begin(); }));
    track(ev::nsHeaders.connect(
        [this](osprey::id, output_id const&, voltaic::output::header* h) { write_headers(*h); }));
    track(ev::nsSweepPointBegin.connect(
        [this](osprey::id, output_id const&, voltaic::output::sweep_point const* p) {
            sweep_point_begin(*p);
        }));
    track(
        ev::nsNodeResults.connect([this](osprey::id, output_id const&,
                                         voltaic::output::node_results* r) { node_results(*r); }));
    track(ev::nsDeviceResults.connect(
        [this](osprey::id, output_id const&, voltaic::output::device_results* r) {
            device_results(*r);
        }));
    track(ev::nsAnalysisResults.connect(
        [this](osprey::id, output_id const&, voltaic::output::analysis_results const* r) {
            analysis_results(*r);
        }));
    track(ev::nsMeasureResults.connect(
        [this](osprey::id, output_id const&, voltaic::output::measure_results* r) {
            measure_results(*r);
        }));
    track(osprey::event::connect("vlt/fatal", [this](boost::any& a) { fatal(packet_of(a)); }));
    for (char const* channel : {"vlt/error", "granite/error", "granite/packet/error"})
        track(osprey::event::connect(channel, [this](boost::any& a) { error(packet_of(a)); }));
    // This channel can carry a bare string as well as a packet, so the string is tried first;
    // packet_of would throw on it.
    track(osprey::event::connect("osprey/error", [this](boost::any& a) {
        if (auto const* text = boost::any_cast<std::string>(&a))
            error_string(*text);
        else
            error(packet_of(a));
    }));
}

output::~output() = default;

// Reading takes the messages away, so each one is returned once. This works in a const method
// because it changes only the buffer. str() empties the text, and clear() resets the stream's
// state flags, which str() leaves alone.
std::string output::get_error_string() const {
    std::string text = messages_.str();
    messages_.str(std::string());
    messages_.clear();
    return text;
}

voltaic::output::result_id const& output::signal_id(std::string const& name) const {
    auto const found = signals_.find(name);
    if (found == signals_.end())
        throw invalid_signal(name);
    return found->second;
}

std::vector<double> const& output::get_data(std::string const& name) const {
    // Two steps can fail with the same exception: the name was not announced by a header, or it
    // was but has no real values. A signal with complex values alone ends up in the second case
    // and needs get_data_complex.
    auto const found = real_data_.find(signal_id(name));
    if (found == real_data_.end())
        throw invalid_signal(name);
    return found->second;
}

std::vector<std::complex<double>> const& output::get_data_complex(std::string const& name) const {
    auto const found = complex_data_.find(signal_id(name));
    if (found == complex_data_.end())
        throw invalid_signal(name);
    return found->second;
}

// Turns a number into text that can serve as a map key. Seventeen significant digits tell any two
// different doubles apart, so 0.1 becomes "0.10000000000000001". Zero and negative zero give
// different keys, "0" and "-0".
std::string output::key_text(double value) {
    // NaN and infinity get fixed spellings, as the C library's own text for them can differ
    // between platforms.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The longest result, such as "-1.7976931348623157e+308", has 24 characters, so 32 bytes hold
    // it with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", 17, value);
    return text;
}

std::string output::sweep_key(std::vector<double> const& values) {
    std::string key;
    // The slash ends every value rather than separating them: {1, 0.5} becomes "1/0.5/", and no
    // values give an empty key. interface::extract_sweep builds its keys in the same form.
    for (double v : values)
        key += key_text(v) + "/";
    return key;
}

void output::analysis_begin() {
    // The five containers belong together: row numbers in sweep_order_ index the value vectors, so
    // clearing some of them would pair new keys with old rows. messages_ is left out, so errors
    // reported earlier survive until they are read.
    signals_.clear();
    sweep_values_.clear();
    sweep_order_.clear();
    real_data_.clear();
    complex_data_.clear();
}

void output::write_headers(voltaic::output::header const& h) {
    for (voltaic::output::result_header const& r : h.results) {
        std::string const name = signal_name(r);
        if (name.empty())
            continue;
        std::cout << "FTSX: available output signal: " << name << "\n";
        // If two headers produce the same name, the later one takes it over.
        signals_[name] = r;
    }
}

void output::sweep_point_begin(voltaic::output::sweep_point const& point) {
    std::vector<double> values;
    values.reserve(point.values.size());
    for (auto const& v : point.values)
        values.push_back(v.value);
    // The row number is taken before the first value is pushed, so the first point gets 0 and the
    // next 1. If the same values occur again, the key moves on to the later row.
    sweep_order_[sweep_key(values)] = sweep_values_.size();
    // A point without values has no first value to record; its key is still kept.
    if (!values.empty())
        sweep_values_.push_back(values.front());
}

void output::node_results(voltaic::output::node_results const& r) {
    // Voltages and charges share one map, told apart by their ids. One value is appended per
    // event, so a vector's index follows the order of the points.
    for (auto const& [id, v] : r.voltages)
        real_data_[id].push_back(v);
    for (auto const& [id, v] : r.charges)
        real_data_[id].push_back(v);
    for (auto const& [id, v] : r.complex_voltages)
        complex_data_[id].push_back(v);
}

void output::device_results(voltaic::output::device_results const& r) {
    auto const& y = r.values;
    for (auto const* m : {&y.real_currents, &y.real_powers, &y.real_values})
        for (auto const& [id, v] : *m)
            real_data_[id].push_back(v);
    // Integer results are widened to double so that get_data can serve them like other real
    // signals.
    for (auto const& [id, v] : y.int_values)
        real_data_[id].push_back(static_cast<double>(v));
    for (auto const* m : {&y.complex_currents, &y.complex_powers, &y.complex_values})
        for (auto const& [id, v] : *m)
            complex_data_[id].push_back(v);
}

void output::analysis_results(voltaic::output::analysis_results const& r) {
    // An entry not marked valid adds nothing. If none of a signal's entries is valid, it has no
    // vector at all and get_data throws for it.
    for (auto const& [id, v, valid] : r.real_values)
        if (valid)
            real_data_[id].push_back(v);
    for (auto const& [id, v, valid] : r.complex_values)
        if (valid)
            complex_data_[id].push_back(v);
}

void output::measure_results(voltaic::output::measure_results const& r) {
    for (auto const& [id, v] : r.values.real_values)
        real_data_[id].push_back(v);
    for (auto const& [id, v] : r.values.complex_values)
        complex_data_[id].push_back(v);
}

void output::message(char const* prefix, osprey::output::packet const& p) {
    // A packet with text "no such node" and format name "X-1" becomes "** ERROR ** no such node
    // (X-1)", with a line break before it and two after. Without a format name the brackets are
    // left out.
    messages_ << "\n" << prefix << p.to_string();
    if (!p.get_format_name().empty())
        messages_ << " (" << p.get_format_name() << ")";
    messages_ << "\n\n";
}

void output::fatal(osprey::output::packet const& p) {
    message("** FATAL ** ", p);
}

void output::error(osprey::output::packet const& p) {
    message("** ERROR ** ", p);
}

void output::error_string(std::string const& text) {
    // Uses the same prefix and line breaks as message(), so plain strings and packets look alike
    // in the collected text.
    messages_ << "\n** ERROR ** " << text << "\n\n";
}

} // namespace voltaic::ftsx
