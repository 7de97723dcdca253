/*
 * Turns the frame's result events into sections of a CSDF text file, with the work split between
 * two threads. At the end of a point the analysis thread packs its values into a record on
 * handed_; writer_loop passes the queue to process, which formats it into text_ and writes it to
 * out_. Headers and end markers go to out_ directly, so they call drain first: the stream belongs
 * to one thread at a time. A failure on the writer thread is only marked there, and check_file
 * ends the run from the analysis thread. sim_begin opens the file and finish_output commits it.
 */
#include "voltaic/csdf_writer/csdf_writer.h"

#include "voltaic/csdf_writer/scientific_text.h"

#include <voltaic/output/result_file_failure.h>

#include <osprey/info.h>
#include <osprey/options.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ios>
#include <new>
#include <system_error>

namespace voltaic::plugin::output {

namespace {

// Analyses of this kind leave no section: the header, point and end handlers all return early for
// it.
constexpr std::int32_t csOp = 4;

// "X1:p" names the pin p of instance X1: written "X1,p".
std::string hierarchical(std::string name) {
    // Only the last colon is changed, so "X1:X2:p" becomes "X1:X2,p"; a name without a colon stays
    // as it is.
    auto const colon = name.rfind(':');
    if (colon != std::string::npos) {
        name[colon] = ',';
    }
    return name;
}

// The two SPICE flavours have fixed texts for kinds 0, 1 and 7. Other kinds, and any other
// flavour, fall through to the analysis's own name.
std::string analysis_text(std::string const& flavor, voltaic::output::output_id const& oid) {
    if (flavor == "pspice") {
        switch (oid.kind) {
        case 0:
            return "ANALYSIS='AC Sweep'";
        case 1:
            return "ANALYSIS='DC Sweep'";
        case 7:
            return "ANALYSIS='Transient Analysis'";
        default:
            break;
        }
    } else if (flavor == "isspice") {
        switch (oid.kind) {
        case 0:
            return "ANALYSIS='AC'";
        case 1:
            return "ANALYSIS='DC'";
        case 7:
            return "ANALYSIS='Trans'";
        default:
            break;
        }
    }
    return "ANALYSIS='" + oid.name + "'";
}

} // namespace

csdf_writer::csdf_writer() {
    // drain() sets this precision on the stream, so it must start as the stream's own or the first
    // header's numbers would change.
    precision_ = static_cast<int>(out_.precision());
    connect_events();
}

csdf_writer::~csdf_writer() {
    // Events are cut off first, so that no new point can start the thread again. The thread must
    // then be joined, because destroying a joinable std::thread terminates the program.
    disconnect_all();
    stop_writing();
}

// The kind selects the form: kind 3 with instance "R1" and name "p" gives "I(R1,p)", kind 0 with
// name "out" gives "V(out)". A kind not listed gives the bare name.
std::string csdf_writer::signal_name(voltaic::output::result_header const& entry) {
    std::string const& n = entry.name;
    std::string const& d = entry.instance;
    switch (static_cast<std::int32_t>(entry.kind)) {
    case 0:
        return "V(" + n + ")";
    case 1:
        return "Q(" + n + ")";
    case 2:
    case 19:
        return d + "," + n;
    case 3:
    case 8:
        return "I(" + d + "," + n + ")";
    // The controller leaves a device power's entry name empty: the device names it.
    case 4:
        return "P(" + (n.empty() ? d : n) + ")";
    case 7:
        return "V(" + d + "," + n + ")";
    case 17:
        return "I(" + hierarchical(n) + ")";
    case 18:
        return "P(" + hierarchical(n) + ")";
    default:
        return n;
    }
}

void csdf_writer::line(std::string const& text) {
    out_ << text << std::endl;
}

void csdf_writer::sim_begin() {
    // The thread is ended before the file is dropped, since it may still be writing to it.
    stop_writing();
    out_.abandon();
    out_of_memory_ = false;
    std::string const path =
        osprey::options::instance().get_option_as<std::string>("cml::csdf_path");
    if (!out_.open(path, osprey::platform::output_file::et_in_place)) {
        if (out_.busy()) {
            voltaic::output::fail_busy_result_file(path);
        }
        voltaic::output::fail_result_file(path, out_.error());
    }
}

void csdf_writer::check_file() {
    // Asked first because running out of memory for the text leaves no error on the stream itself.
    if (out_of_memory_) {
        voltaic::output::fail_result_file(out_.path(),
                                          std::make_error_code(std::errc::not_enough_memory));
    }
    if (out_.failed()) {
        voltaic::output::fail_result_file(out_.path(), out_.error());
    }
}

void csdf_writer::write_headers(voltaic::output::output_id const& oid,
                                voltaic::output::header const& h) {
    drain(); // the points before this header go first
    check_file();
    if (oid.kind == csOp) {
        clear_values();
        return;
    }
    // Must precede the header text, which writes the signal count as NODES and then lists the
    // names.
    build_signals(h, &csdf_writer::signal_name);
    headed_ = true;
    std::string const flavor =
        osprey::options::instance().get_option_as<std::string>("cml::csdf_flavor");
    osprey::info const& info = osprey::info::instance();
    std::string sweep = "time";
    std::string mode = "VAR_STEP";
    if (!h.sweep_names.empty()) {
        sweep = h.sweep_names.front();
        mode = h.sweep_types.empty() ? std::string("undefined") : h.sweep_types.front();
    }
    bool const spice = flavor == "pspice" || flavor == "isspice";
    // The SPICE flavours know "decade" and "octave" both as LOG; elsewhere the mode is written
    // under its own name.
    std::string const mode_text = spice && (mode == "decade" || mode == "octave")
                                      ? "SWEEPMODE='LOG'"
                                      : "SWEEPMODE='" + mode + "'";
    line("#H");
    line("SOURCE='" + info.get_program_name() + "' VERSION='" + info.get_version() + "'");
    line("TITLE='Voltaic Run'");
    line("SUBTITLE='" + task_name_ + "'");
    out_ << "TIME='" << info.get_time() << "' DATE='" << info.get_date() << "' TEMPERATURE='"
         << h.temperature << "'" << std::endl;
    line(analysis_text(flavor, oid) + " SERIAL='01234567'");
    out_ << "ALLVALUES='NO' COMPLEXVALUES='" << (is_complex(oid.kind) ? "YES" : "NO") << "' NODES='"
         << signals_.size() << "'" << std::endl;
    line("SWEEPVAR='" + sweep + "' " + mode_text + " DGTLDATA='NO'");
    out_ << "XBEGIN='" << h.x_begin << "' XEND='" << h.x_end << "'" << std::endl;
    line("FORMAT='0 VOLTSorAMPS;EFLOAT : NODEorBRANCH;NODE'");
    line("#N");
    for (writer_signal const& s : signals_) {
        line(flavor == "isspice" ? ";'" + s.name + "'" : "'" + s.name + "' ");
    }
    if (flavor != "pspice") {
        line("#U");
        for (writer_signal const& s : signals_) {
            line("'" + s.units + "' ");
        }
    }
}

void csdf_writer::sweep_point_begin(voltaic::output::output_id const& oid,
                                    voltaic::output::sweep_point const& p) {
    if (oid.kind != csOp) {
        writer_frame::sweep_point_begin(oid, p);
    }
}

void csdf_writer::sweep_point_end(voltaic::output::output_id const& oid) {
    if (oid.kind == csOp) {
        return;
    }
    check_file();
    // The thread starts with the first point, and again with the first one after stop_writing().
    // Once inline_ is set no further try is made until then.
    if (!writer_.joinable() && !inline_) {
        start_writing();
    }
    bool const complex = is_complex(oid.kind);
    std::size_t const n = signals_.size();
    // Four leading numbers, then the values: three signals take 7 doubles when real and 10 when
    // complex.
    point_.resize(4 + n * (complex ? 2 : 1));
    double* r = point_.data();
    *r++ = abscissa_;
    *r++ = precision_;
    *r++ = static_cast<double>(n);
    *r++ = complex ? 1.0 : 0.0;
    gather_values(r, complex);
    // As the stream kept them when it wrote the points: scientific after any point, 15 digits
    // after the first point with values.
    scientific_ = true;
    // Changed only after the record took the old precision, so with the default of 6 the first
    // point reads "#C 1.000000e-09 3" and the next "#C 2.000000000000000e-09 3".
    if (n > 0) {
        precision_ = 15;
    }
    std::unique_lock guard(queue_lock_);
    // Tested before the point is added, so the queue can pass the limit by one point. process()
    // notifies written_ as soon as it has taken the queue.
    if (handed_.size() >= csQueueLimit && !inline_) {
        // The writer thread is behind by more than the queue holds: the analysis waits.
        wake_.notify_one();
        written_.wait(guard, [this] { return handed_.size() < csQueueLimit; });
    }
    bool const first = handed_.empty();
    if (first) {
        first_handed_ = clock::now();
    }
    handed_.insert(handed_.end(), point_.begin(), point_.end());
    if (inline_) {
        // With no thread to watch the clock, the delay is noticed only when a point arrives; what
        // remains is written by drain().
        if (handed_.size() >= csWakeAt || clock::now() - first_handed_ >= csWriteDelay) {
            process(guard, false);
        }
        return;
    }
    // A sleeping writer thread is woken for its first point; one that waits for its next write
    // finds the points then, unless they grow past a batch first.
    bool const wake = (first && waits_idle_) || handed_.size() >= csWakeAt;
    guard.unlock();
    if (wake) {
        wake_.notify_one();
    }
}

void csdf_writer::start_writing() {
    // Reset before the thread exists, so no lock is needed. A stop_ left from the last stop would
    // end the new loop after its first pass.
    stop_ = false;
    drain_ = false;
    try {
        writer_ = std::thread([this] { writer_loop(); });
    } catch (std::system_error const&) {
        inline_ = true; // no thread to be had: the analysis thread formats and writes
    }
}

void csdf_writer::writer_loop() {
    std::unique_lock guard(queue_lock_);
    for (;;) {
        // With nothing handed or asked for, the thread sleeps: without limit when no text is left,
        // otherwise until that text is due. A wake-up of any cause just goes round the loop and
        // tests again.
        if (handed_.empty() && !drain_ && !stop_) {
            if (text_used_ == 0) {
                waits_idle_ = true;
                wake_.wait(guard);
                waits_idle_ = false;
            } else if (wake_.wait_until(guard, first_text_ + csWriteDelay) ==
                           std::cv_status::timeout &&
                       handed_.empty() && !drain_ && !stop_) {
                guard.unlock();
                write_text(); // the last points of a pause, due now
                guard.lock();
            }
            continue;
        }
        // Read before process() releases the lock, so that a request arriving meanwhile gets a
        // pass of its own.
        bool const force = drain_ || stop_;
        process(guard, force);
        if (force) {
            // Everything handed before the request is in the file: the analysis thread blocks
            // in drain() and hands nothing meanwhile.
            drain_ = false;
            written_.notify_all();
            if (stop_) {
                return;
            }
        }
    }
}

void csdf_writer::process(std::unique_lock<std::mutex>& guard, bool force) {
    // Swapping keeps the lock short, and both vectors keep their capacity for the next batch.
    taken_.swap(handed_);
    handed_.clear();
    // Copied under the lock: once it is released, the next point may set first_handed_ anew.
    clock::time_point const first = first_handed_;
    guard.unlock();
    written_.notify_all(); // room in the queue again
    try {
        // Text left from an earlier pass keeps its older time, so new points cannot postpone its
        // writing.
        if (text_used_ == 0 && !taken_.empty()) {
            first_text_ = first;
        }
        format(taken_);
        if (force || text_used_ >= csWriteBatch || clock::now() - first_text_ >= csWriteDelay) {
            write_text();
        }
    } catch (std::bad_alloc const&) {
        // The text of these points could not be held: the file is marked failed rather than
        // the run ended from the writer thread.
        text_used_ = 0;
        out_of_memory_ = true;
    }
    taken_.clear();
    guard.lock();
}

void csdf_writer::format(std::vector<double> const& records) {
    double const* r = records.data();
    double const* const end = r + records.size();
    while (r < end) {
        double const x = r[0];
        int const precision = static_cast<int>(r[1]);
        auto const n = static_cast<std::size_t>(r[2]);
        bool const complex = r[3] != 0.0;
        r += 4;
        // "#C x n": the abscissa as the stream writes it in the scientific form at its precision
        // (6 until the first point with values sets 15 for good: later headers keep that format).
        std::size_t const entry = 2 * csScientific15Size + 20;
        // The buffer only grows (resizing it for every point would clear the room first).
        std::size_t const room = text_used_ + 64 + csScientific15Size + n * entry + 1;
        if (text_.size() < room) {
            text_.resize(std::max(room, 2 * text_.size()));
        }
        char* const start = text_.data() + text_used_;
        char* p = start;
        std::memcpy(p, "#C ", 3);
        p += 3;
        p = precision == 15
                ? write_scientific_15(p, x)
                : std::to_chars(p, p + 64, x, std::chars_format::scientific, precision).ptr;
        *p++ = ' ';
        p = std::to_chars(p, p + 24, n).ptr;
        *p++ = '\n';
        // The entries "value:index " (value as "%.15e", index in lower-case hex), six to a line.
        char const* suffix = entry_suffixes(n);
        if (complex) {
            for (std::size_t i = 0; i < n; ++i, suffix += csSuffixSize) {
                p = write_scientific_15(p, *r++);
                *p++ = '/';
                p = write_scientific_15(p, *r++);
                // The whole 16-character slot is copied, but p advances only by the length in its
                // last byte; the next entry overwrites the surplus.
                std::memcpy(p, suffix, csSuffixSize);
                p += suffix[csSuffixSize - 1];
            }
        } else {
            for (std::size_t i = 0; i < n; ++i, suffix += csSuffixSize) {
                p = write_scientific_15(p, *r++);
                std::memcpy(p, suffix, csSuffixSize);
                p += suffix[csSuffixSize - 1];
            }
        }
        // The line break normally comes with the last suffix, so a point without signals needs its
        // own.
        if (n == 0) {
            *p++ = '\n';
        }
        // Counted only when the point is complete, so write_text() never sees part of one.
        text_used_ += static_cast<std::size_t>(p - start);
        if (text_used_ >= csWriteBatch) {
            write_text(); // the text of a long queue never grows past a batch and a point
        }
    }
}

// Built once for a signal count and reused until it changes. Entry 6 gives ":6 " and a line break,
// length 4; entry 26 gives ":1a ", length 4 as well.
char const* csdf_writer::entry_suffixes(std::size_t n) {
    if (suffix_count_ != n || suffixes_.empty()) {
        suffixes_.assign(std::max<std::size_t>(n, 1) * csSuffixSize, '\0');
        for (std::size_t i = 1; i <= n; ++i) {
            char* const start = suffixes_.data() + (i - 1) * csSuffixSize;
            char* p = start;
            *p++ = ':';
            // The limit keeps three characters free for the space, the line break and the length.
            p = std::to_chars(p, start + csSuffixSize - 3, i, 16).ptr;
            *p++ = ' ';
            if (i == n || i % 6 == 0) {
                *p++ = '\n';
            }
            start[csSuffixSize - 1] = static_cast<char>(p - start);
        }
        suffix_count_ = n;
    }
    return suffixes_.data();
}

// Flushes even without new text, so a forced pass leaves nothing in the stream's buffer.
void csdf_writer::write_text() {
    if (text_used_ > 0) {
        out_.write(text_.data(), static_cast<std::streamsize>(text_used_));
        text_used_ = 0;
    }
    out_.flush();
}

void csdf_writer::drain() {
    {
        std::unique_lock guard(queue_lock_);
        if (inline_) {
            process(guard, true);
        } else if (writer_.joinable()) {
            drain_ = true;
            wake_.notify_one();
            // The writer loop clears drain_ only after a forced pass. If neither a thread nor
            // inline_ is set, no point has been handed and there is nothing to wait for.
            written_.wait(guard, [this] { return !drain_; });
        }
    }
    // Set while the writer is idle, so that header numbers such as the temperature follow the
    // points' format.
    if (scientific_) {
        out_.setf(std::ios::scientific, std::ios::floatfield);
    }
    out_.precision(precision_);
}

void csdf_writer::stop_writing() {
    drain();
    if (writer_.joinable()) {
        {
            std::lock_guard guard(queue_lock_);
            // Set under the lock, so the thread cannot miss it between testing the flags and going
            // to sleep.
            stop_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    // The next point may try to start a thread again.
    inline_ = false;
}

void csdf_writer::analysis_end(voltaic::output::output_id const& oid) {
    if (oid.kind == csOp) {
        return;
    }
    // build_signals() appends, so names left here would appear again in the next header. Points
    // still queued are unaffected, as their records carry their own count and values.
    signals_.clear();
    drain();
    if (headed_)
        line("#;");
    headed_ = false;
    check_file();
}

void csdf_writer::finish_output() {
    // The last points must be written before the check, or their failure would go unnoticed at the
    // commit.
    stop_writing();
    if (!out_.is_open()) {
        return;
    }
    check_file();
    if (!out_.commit()) {
        voltaic::output::fail_result_file(out_.path(), out_.error());
    }
}

} // namespace voltaic::plugin::output
