/*
 * Turns the events of a run into result files, connecting to them on construction. The start of
 * the run prepares the directory, each task leaves its suffix in task_name_, and each analysis
 * with an extension opens one file in out_. The header event builds signals_, which every later
 * point reads in the same order, so values stay under their names. Points are assembled in line_
 * and written as whole lines, and the end of the analysis commits the file.
 */
#include "voltaic/altiumcsv_writer/altiumcsv_writer.h"

#include "voltaic/csdf_writer/scientific_text.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/output/exit_exception.h>
#include <voltaic/output/result_file_failure.h>

#include <osprey/options.h>

#include <boost/filesystem.hpp>

#include <ios>

namespace voltaic::plugin::output {

namespace {

constexpr std::int32_t csRunFailed = 25;

// The extension of the analyses that have a file; empty for the others.
std::string extension_of(std::int32_t kind) {
    // The same kind numbers choose the layout in write_headers and sweep_point_end, so a kind
    // added here needs a look at both.
    switch (kind) {
    case 0:
        return ".AC";
    case 1:
        return ".DC";
    case 4:
        return ".OP";
    case 7:
        return ".TRAN";
    default:
        return {};
    }
}

std::string directory() {
    return osprey::options::instance().get_option_as<std::string>("cml::altiumcsv_path");
}

[[noreturn]] void fail(char const* id, std::string const& path) {
    voltaic::glError.do_named_packet(id, path);
    throw voltaic::exit_exception(csRunFailed);
}

} // namespace

altiumcsv_writer::altiumcsv_writer() {
    connect_events();
}

// Called after a complete header or row instead of after each write, relying on out_ to remember
// an earlier failure.
void altiumcsv_writer::check_file() {
    if (out_.failed()) {
        voltaic::output::fail_result_file(out_.path(), out_.error());
    }
}

// Disconnecting comes first, while out_ and line_ still exist, so that no event reaches a writer
// that is being destroyed.
altiumcsv_writer::~altiumcsv_writer() {
    disconnect_all();
}

// The entry kind decides how name and instance combine: kind 8 with instance i1 and name p gives
// "i1#p", kind 2 gives "i1:p". Kinds not listed use the bare name.
std::string altiumcsv_writer::signal_name(voltaic::output::result_header const& entry) {
    std::string const& n = entry.name;
    std::string const& d = entry.instance;
    switch (static_cast<std::int32_t>(entry.kind)) {
    case 1:
        return "Q(" + n + ")";
    case 2:
    case 7:
    case 19:
        return d + ":" + n;
    case 3:
    case 8:
        return d + "#" + n;
    // The controller leaves a device power's entry name empty: the device names it.
    case 4:
        return "P(" + (n.empty() ? d : n) + ")";
    case 18:
        return "P(" + n + ")";
    case 17:
        return n + "#hier_current";
    default:
        return n;
    }
}

// Erases the six letters of "change" once: "1change2change" becomes "12change", and a name without
// the word is returned as it is.
std::string altiumcsv_writer::task_suffix(std::string task) {
    auto const at = task.find("change");
    if (at != std::string::npos) {
        task.erase(at, 6);
    }
    return task;
}

void altiumcsv_writer::sim_begin() {
    std::string const path = directory();
    boost::filesystem::path const dir(path);
    if (boost::filesystem::exists(dir)) {
        if (!boost::filesystem::is_directory(dir)) {
            fail("ALTIUMCSV-1", path);
        }
        return;
    }
    // Missing parent directories are created too. The error code form keeps a failure from
    // throwing a filesystem exception, so the system's reason can go into the message.
    boost::system::error_code ec;
    boost::filesystem::create_directories(dir, ec);
    if (ec) {
        voltaic::glError.do_named_packet("OUTPUT-23", path, ec.message());
        throw voltaic::exit_exception(csRunFailed);
    }
}

void altiumcsv_writer::task_begin(std::string const& task) {
    task_name_ = task_suffix(task);
}

void altiumcsv_writer::analysis_begin(voltaic::output::output_id const& oid) {
    out_.abandon(); // a file whose analysis never ended is not complete
    std::string const extension = extension_of(oid.kind);
    if (extension.empty()) {
        return; // this analysis has no file
    }
    // With input base "amp", a transient and the stored suffix "_1", the file is "amp.TRAN_1".
    std::string const name =
        osprey::options::instance().get_option_as<std::string>("cml::input_base") + extension +
        task_name_;
    std::string const path = (boost::filesystem::path(directory()) / name).generic_string();
    if (!out_.open(path, osprey::platform::output_file::et_replace)) {
        voltaic::glError.do_named_packet("ALTIUMCSV-2", path, out_.error().message());
        throw voltaic::exit_exception(csRunFailed);
    }
}

void altiumcsv_writer::number(double v) {
    // The extra byte is for the comma, which takes the place just past the number; the text is
    // appended by range and needs no terminator.
    char text[csScientific15Size + 1];
    char* const end = write_scientific_15(text, v);
    *end = ',';
    line_.append(text, end + 1);
}

void altiumcsv_writer::end_line() {
    line_.push_back('\n');
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    // The next line starts from an empty buffer; without this it would repeat the current one.
    line_.clear();
}

void altiumcsv_writer::write_headers(voltaic::output::output_id const& oid,
                                     voltaic::output::header const& h) {
    // Has to precede the switch, which lists signals_ for the column names.
    build_signals(h, &altiumcsv_writer::signal_name);
    switch (oid.kind) {
    case 0:
        out_ << "frequency_real,frequency_imag,";
        for (writer_signal const& s : signals_) {
            out_ << s.name << "_real," << s.name << "_imag,";
        }
        break;
    case 4:
        out_ << "waveform, plot,";
        break;
    default:
        out_ << (oid.kind == 1 ? "sweep," : "time,");
        for (writer_signal const& s : signals_) {
            out_ << s.name << ",";
        }
        break;
    }
    out_ << '\n';
    check_file();
}

void altiumcsv_writer::sweep_point_end(voltaic::output::output_id const& oid) {
    if (oid.kind == 4) {
        // "name ,value" lines: no comma after the value.
        for (writer_signal const& s : signals_) {
            line_.append(s.name).append(" ,");
            number(value_of(s).real);
            // Drops the comma that number always appends.
            line_.pop_back();
            end_line();
        }
        return;
    }
    // Must agree with the two-column header written for kind 0. Frequency has no imaginary part,
    // so a zero fills the frequency_imag column and keeps the signal values aligned.
    bool const complex = is_complex(oid.kind);
    number(abscissa_);
    if (complex) {
        number(0.0);
    }
    for (writer_signal const& s : signals_) {
        writer_value const v = value_of(s);
        number(v.real);
        if (complex) {
            number(v.imag);
        }
    }
    end_line();
    check_file();
}

void altiumcsv_writer::analysis_end(voltaic::output::output_id const& /*oid*/) {
    signals_.clear();
    // An analysis without a file leaves out_ closed, so there is nothing to commit.
    if (out_.is_open() && !out_.commit()) {
        voltaic::output::fail_result_file(out_.path(), out_.error());
    }
}

} // namespace voltaic::plugin::output
