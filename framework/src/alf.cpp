/*
 * Builds usage records: who ran the program, where, and how much wall and processor time went by,
 * as "key: value" lines that can be written to a file or sent as one UDP datagram. Records live in
 * a map by name behind one mutex; the "__MAIN__" record collects the program and machine details,
 * and the others start as copies of it. Times run from the record's start to the moment the text
 * is built, so a file and a datagram from the same record can differ.
 */
#include "osprey/alf.h"

#include "osprey/info.h"
#include "osprey/os/os.h"
#include "services_report.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

namespace osprey {

// Filters entries on output only: a key that is missing here, or mapped to false, stays in its
// record but is left out of the text.
std::map<std::string, bool> alf::csAllowed;

namespace {

std::mutex& records_lock() {
    static std::mutex m;
    return m;
}

// Holding records by pointer keeps their addresses fixed as the map grows, so references from
// instance() last until shutdown().
std::map<std::string, std::unique_ptr<alf>>& records() {
    static std::map<std::string, std::unique_ptr<alf>> r;
    return r;
}

double cpu_seconds() {
    os::times_record t;
    os::capture_times(t);
    return t.user + t.system;
}

std::string local_time_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace

bool alf::is_allowed(std::string const& key) {
    auto it = csAllowed.find(key);
    return it != csAllowed.end() && it->second;
}

std::unique_ptr<alf> alf::make_record(std::string const& name, alf const* main) {
    std::unique_ptr<alf> rec;
    if (main == nullptr) {
        rec.reset(new alf());
        rec->application_name = info::instance().get_program_name();
        rec->application_version = info::instance().get_version();
        rec->user = os::get_login_name();
        rec->host = os::get_hostname();
        rec->address = os::get_ip_addr();
        rec->operating_system = os::get_platform_description();
        rec->num_cpus = os::get_num_cpus();
    } else {
        rec = std::make_unique<alf>(*main);
    }
    // A copy brings the main record's name, time stamp and clock readings with it; start()
    // replaces them, so each record measures from its own creation.
    rec->start(name);
    return rec;
}

// The mutex covers look-up and creation, not later use of the returned record. It is not
// recursive, so nothing called from make_record() may come back here.
alf& alf::instance(std::string const& name) {
    std::lock_guard<std::mutex> guard(records_lock());
    auto& all = records();
    if (auto it = all.find(name); it != all.end())
        return *it->second;
    // Every other record starts from "__MAIN__", which is made first when needed.
    if (name != "__MAIN__" && all.count("__MAIN__") == 0)
        all.emplace("__MAIN__", make_record("__MAIN__", nullptr));
    alf const* main = name == "__MAIN__" ? nullptr : all.at("__MAIN__").get();
    return *all.emplace(name, make_record(name, main)).first->second;
}

void alf::shutdown() {
    std::lock_guard<std::mutex> guard(records_lock());
    records().clear();
}

void alf::start(std::string const& name) {
    record_name = "ALF-" + name;
    time_stamp = local_time_stamp();
    wall_start_ = std::chrono::steady_clock::now();
    cpu_start_ = cpu_seconds();
}

std::string alf::get_packet_text() const {
    double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
    double cpu = cpu_seconds() - cpu_start_;
    std::string t;
    auto line = [&t](std::string const& key, std::string const& value) {
        t += key + ": " + value + "\n";
    };
    line("record", record_name);
    line("time_stamp", time_stamp);
    line("application", application_name);
    line("version", application_version);
    line("user", user);
    line("host", host);
    line("address", address);
    line("os", operating_system);
    line("num_cpus", std::to_string(num_cpus));
    line("wall_time", os::format_time(wall));
    line("cpu_time", os::format_time(cpu));
    for (auto const& [key, value] : entries)
        if (is_allowed(key))
            line("entry." + key, value);
    return t;
}

bool alf::print_packet(std::string const& file) const {
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    if (out)
        out << get_packet_text();
    // Closing flushes the buffer, so the test comes after it: a write error may show only now, and
    // a failed open is caught too.
    out.close();
    if (!out) {
        detail::report_error("Cannot write the usage record to " + file);
        return false;
    }
    return true;
}

bool alf::send() const {
    if (log_host.empty() || log_port == 0 || os::hasenv("ALF_DONT_SEND"))
        return false;
    try {
        namespace ip = boost::asio::ip;
        boost::asio::io_context io;
        ip::udp::resolver resolver(io);
        auto endpoints = resolver.resolve(ip::udp::v4(), log_host, std::to_string(log_port));
        if (endpoints.empty())
            return false;
        ip::udp::socket socket(io);
        socket.open(ip::udp::v4());
        std::string text = get_packet_text();
        // True means only that the datagram was handed to the system, since UDP confirms no
        // delivery.
        socket.send_to(boost::asio::buffer(text), *endpoints.begin());
        return true;
    } catch (std::exception const&) {
        return false; // the record is informational: a failed send changes nothing for the run
    }
}

} // namespace osprey
