/*
 * Follows a simulator's result file on a separate thread while it is being written, and passes its
 * contents on through FSimulator.HandOff. FollowFile reads blocks, ProcessText cuts them into
 * lines, and ProcessLine runs a state machine over the marks "#H", "#N", "#U", "#C" and "#;".
 * Header, signals and points are stored under HandOff.Lock, then announced by numbered SendSimData
 * calls: 20 for the analysis, 30 for the signals, 10 and 50 for drawing, 60 at the sweep's end and
 * 40 when reading is over. The lock is not held by this code during those calls.
 */
#include "lumenta/process_csd.h"
#include "text_util.h"

#include "lumenta/abstract_simulator.h"
#include "lumenta/errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lumenta {

namespace {

using text_util::is_white;
using text_util::trim;
using text_util::upper;

// The pause after a read that found nothing new: the file is followed, not spun on.
constexpr std::chrono::milliseconds csIdlePause{20};

// The casts matter because std::toupper is undefined for a negative char.
bool starts_with_no_case(std::string_view trimmed, std::string_view mark) {
    if (trimmed.size() < mark.size()) {
        return false;
    }
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(trimmed[i])) !=
            std::toupper(static_cast<unsigned char>(mark[i]))) {
            return false;
        }
    }
    return true;
}

std::string without_quotes(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\''), s.end());
    return s;
}

// The header field between the first start mark and the first end mark after it: the part
// after its last "=", trimmed, without quotes.
std::string header_field(std::string const& header, std::string_view start, std::string_view end) {
    auto const b = header.find(start);
    if (b == std::string::npos) {
        return {};
    }
    auto const e = header.find(end, b);
    std::string part = header.substr(b, e == std::string::npos ? std::string::npos : e - b);
    // For "XBEGIN='0.0' XEND='1.0'" with the marks "XBEGIN='" and "XEND", part is "XBEGIN='0.0' ";
    // cutting after the '=' and trimming leaves "'0.0'", and removing the quotes gives "0.0".
    auto const eq = part.rfind('=');
    if (eq != std::string::npos) {
        part = part.substr(eq + 1);
    }
    return without_quotes(trim(part));
}

// Tokens separated by blanks and commas, as views into the text (no double quotes in it).
void split_plain_tokens(std::string const& text, std::vector<std::string_view>& tokens) {
    // Clearing keeps the vector's capacity, so a reused vector seldom allocates. The views are
    // valid only as long as text is neither changed nor destroyed.
    tokens.clear();
    std::size_t i = 0;
    std::size_t const n = text.size();
    while (i < n) {
        while (i < n && (is_white(text[i]) || text[i] == ',')) {
            ++i;
        }
        std::size_t const b = i;
        while (i < n && !is_white(text[i]) && text[i] != ',') {
            ++i;
        }
        if (i > b) {
            tokens.emplace_back(text.data() + b, i - b);
        }
    }
}

// Tokens separated by blanks and commas; double quotes group.
std::vector<std::string> split_tokens(std::string const& text) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    // Tells an empty quoted token from no token at all: a,,b gives two tokens, while a,"",b gives
    // three.
    bool have = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if (!quoted && (is_white(c) || c == ',')) {
            if (have) {
                tokens.push_back(token);
            }
            token.clear();
            have = false;
        } else {
            token += c;
            have = true;
        }
    }
    if (have) {
        tokens.push_back(token);
    }
    return tokens;
}

// Owns the descriptor and closes it once; copying is deleted because two copies would close the
// same descriptor.
class file_reader {
public:
    explicit file_reader(std::string const& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
    ~file_reader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    file_reader(file_reader const&) = delete;
    file_reader& operator=(file_reader const&) = delete;
    [[nodiscard]] bool is_open() const { return fd_ >= 0; }
    // The bytes read (0 at the current end of the file); raises io_error on a failed read.
    std::size_t read(std::string& buffer, std::string const& path) {
        // The buffer is grown to the full block size for the call and then cut to the count read,
        // so the caller sees exactly the new bytes.
        buffer.resize(TProcessCsd::csReadSize);
        ssize_t n;
        // A read interrupted by a signal before it got data is repeated rather than reported as a
        // failure.
        do {
            n = ::read(fd_, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            throw io_error("cannot read " + path + ": " + std::strerror(errno));
        }
        buffer.resize(static_cast<std::size_t>(n));
        return buffer.size();
    }

private:
    int fd_;
};

} // namespace

// Empties the signal lists and the current chart left in the hand-off by an earlier run. Reading
// does not begin until Resume.
TProcessCsd::TProcessCsd(TAbstractSimulator& simulator, std::string csd_file)
    : FSimulator(simulator), FCsdFileName(std::move(csd_file)) {
    std::lock_guard lock(FSimulator.HandOff.Lock);
    FSimulator.HandOff.NodeNames.clear();
    FSimulator.HandOff.NodeUnits.clear();
    FSimulator.HandOff.WaveIndices.clear();
    FSimulator.HandOff.CurrentChart.reset();
}

// The thread uses this object's members and must be finished before they go; destroying a joinable
// std::thread would also end the program. Terminate only ends the following phase, so Join may
// wait while the rest of the file is read, unless StopRequested is set.
TProcessCsd::~TProcessCsd() {
    Terminate();
    Join();
}

void TProcessCsd::Resume() {
    // A second call while the thread has not been joined does nothing, so two threads never read
    // into the same state.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Execute(); });
    }
}

void TProcessCsd::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

// An exception leaving a thread's function would end the program, so it is caught here, and 40 is
// sent after success and failure alike.
void TProcessCsd::Execute() {
    try {
        FollowFile();
    } catch (std::exception const&) {
        // A file that cannot be read ends the reading; the run is still finalised below.
    }
    FSimulator.SendSimData(40);
}

void TProcessCsd::FollowFile() {
    ResetAnalysis();
    partial_.clear();
    std::unique_ptr<file_reader> file;
    std::string buffer;
    // Phase 1: follow the file while the simulator runs. The simulator may not have created it
    // yet when the first result banner arrives.
    while (!terminate_.load()) {
        if (!file) {
            auto f = std::make_unique<file_reader>(FCsdFileName);
            if (f->is_open()) {
                file = std::move(f);
            } else {
                std::this_thread::sleep_for(csIdlePause);
                continue;
            }
        }
        // Zero bytes means the current end, not the final one: a later read on the same descriptor
        // returns whatever has been appended since.
        if (file->read(buffer, FCsdFileName) > 0) {
            ProcessText(buffer);
        } else {
            ++empty_reads_;
            std::this_thread::sleep_for(csIdlePause);
        }
    }
    // Phase 2: the simulator has ended; read what is left.
    if (!file) {
        file = std::make_unique<file_reader>(FCsdFileName);
        if (!file->is_open()) {
            throw io_error("cannot open " + FCsdFileName + ": " + std::strerror(errno));
        }
    }
    while (!FSimulator.StopRequested.load()) {
        if (file->read(buffer, FCsdFileName) == 0) {
            break;
        }
        ProcessText(buffer);
    }
    // The last line may lack a line feed and would otherwise stay in partial_ unprocessed. After a
    // stop request it is left alone.
    if (!FSimulator.StopRequested.load() && !partial_.empty()) {
        std::string last;
        last.swap(partial_);
        last.erase(std::remove(last.begin(), last.end(), '\r'), last.end());
        ProcessLine(last);
    }
}

// Blocks end anywhere, so an unfinished line waits in partial_ for the next one: "#N\nV(1"
// followed by ")\n" gives the lines "#N" and "V(1)".
void TProcessCsd::ProcessText(std::string_view piece) {
    std::size_t start = 0;
    for (;;) {
        auto const lf = piece.find('\n', start);
        if (lf == std::string_view::npos) {
            partial_.append(piece.substr(start));
            return;
        }
        std::string line = std::move(partial_);
        // A moved-from string has an unspecified value, so it is cleared explicitly before it
        // collects again.
        partial_.clear();
        line.append(piece.substr(start, lf - start));
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        ProcessLine(line);
        start = lf + 1;
    }
}

// Returns the state machine to the point before a header, at the start and after each "#;".
// FLastPercentage is not touched here; ProcessLine resets it itself. The names and units already
// in the hand-off stay until the next PublishSignals.
void TProcessCsd::ResetAnalysis() {
    in_header_ = in_names_ = in_units_ = in_data_ = false;
    end_seen_ = header_complete_ = new_point_ = units_seen_ = data_started_ = false;
    header_.clear();
    point_text_.clear();
    FNodeNames.clear();
    FNodeUnits.clear();
    FWaveIndices.clear();
    x_.reset();
    {
        std::lock_guard lock(FSimulator.HandOff.Lock);
        FSimulator.HandOff.Points.Clear();
    }
    kind_ = 0;
    sweep_mode_ = 0;
    complex_ = false;
    sweep_var_.clear();
    FXStart.reset();
    FXEnd.reset();
}

std::optional<double> TProcessCsd::ReadNumber(std::string_view text) {
    std::string_view v = text;
    while (!v.empty() && is_white(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && is_white(v.back())) {
        v.remove_suffix(1);
    }
    // std::from_chars accepts neither leading blanks nor a '+', so both are removed first.
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
    }
    if (v.empty()) {
        return std::nullopt;
    }
    double value = 0;
    auto const r = std::from_chars(v.data(), v.data() + v.size(), value);
    // The whole text must be a number: "1.5V" stops before the end and gives nullopt, as does a
    // value outside the range of double.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
        return std::nullopt;
    }
    return value;
}

// The order of the steps matters: marks switch the state first, then a finished analysis is
// closed, and only then is the line stored according to the new state. A mark line can therefore
// both end one section and begin the next.
void TProcessCsd::ProcessLine(std::string const& line) {
    if (line.empty()) {
        return;
    }
    std::string_view trimmed = line;
    while (!trimmed.empty() && is_white(trimmed.front())) {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && is_white(trimmed.back())) {
        trimmed.remove_suffix(1);
    }
    bool const names_mark = starts_with_no_case(trimmed, "#N");
    bool const units_mark = starts_with_no_case(trimmed, "#U");
    // "#N" also completes the header, which is parsed further down during this same call.
    if (names_mark) {
        in_names_ = true;
        header_complete_ = true;
        in_header_ = false;
    }
    if (starts_with_no_case(trimmed, "#H")) {
        in_header_ = true;
    }
    if (starts_with_no_case(trimmed, "#;")) {
        end_seen_ = true;
    }
    if (units_mark) {
        in_units_ = true;
        units_seen_ = true;
        in_names_ = false;
    }
    if (starts_with_no_case(trimmed, "#C")) {
        // Becomes true only at the first "#C" after "#U". PublishSignals is followed by clearing
        // both flags, so the later points of the analysis do not publish again.
        data_started_ = units_seen_;
        in_data_ = true;
        in_units_ = false;
        new_point_ = true;
    }
    // A point is known to be complete only when the next mark arrives, so the last one is still
    // waiting here. The reset also clears every section flag, which makes the remaining steps skip
    // this line.
    if (end_seen_) {
        if (!point_text_.empty() && x_) {
            AddPoint();
        }
        ResetAnalysis();
        FLastPercentage = 0;
    }
    if (in_data_) {
        if (new_point_) {
            if (!point_text_.empty() && x_) {
                AddPoint();
            }
            point_text_.clear();
            // "#C x count": fields at single blanks.
            std::string field;
            // For "#C 1.0E-6 4" the field is "1.0E-6". The count after it is not read; AddPoint
            // compares the number of values with the number of names instead.
            auto const first = line.find(' ');
            if (first != std::string::npos) {
                auto const second = line.find(' ', first + 1);
                field = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                           : second - first - 1);
            }
            // If the field is no number, x_ stays empty and the values collected for this point
            // are not added.
            x_ = ReadNumber(field);
            new_point_ = false;
        } else {
            // Values may continue over several lines; the blank keeps the last value of one line
            // from merging with the first of the next.
            if (!point_text_.empty()) {
                point_text_ += ' ';
            }
            point_text_ += line;
        }
    }
    // The mark line itself is not a name. Each following line is stored as one whole name, and the
    // units below work the same way.
    if (in_names_ && !names_mark) {
        FNodeNames.push_back(without_quotes(std::string(trimmed)));
    }
    if (in_units_ && !units_mark) {
        FNodeUnits.push_back(without_quotes(std::string(trimmed)));
    }
    if (in_header_) {
        if (!header_.empty()) {
            header_ += ' ';
        }
        header_ += trimmed;
    }
    if (header_complete_) {
        ParseHeader();
        DescribeAnalysis();
        FLastPercentage = 0;
        header_.clear();
        header_complete_ = false;
    }
    // This runs at the first "#C", while the first point is added only at the next "#C" or "#;".
    // FWaveIndices is therefore filled before AddPoint needs it.
    if (units_seen_ && data_started_ && FNodeNames.size() == FNodeUnits.size()) {
        PublishSignals();
        units_seen_ = false;
        data_started_ = false;
    }
}

void TProcessCsd::ParseHeader() {
    // Keywords are compared in an upper-case copy, while header_field gets the original so that
    // the sweep variable keeps its spelling. A keyword that is absent leaves the default from
    // ResetAnalysis.
    std::string const u = upper(header_);
    for (auto const& [mark, kind] :
         {std::pair{"ANALYSIS='TRANSIENT'", 0}, std::pair{"ANALYSIS='AC'", 1},
          std::pair{"ANALYSIS='DC'", 2}}) {
        if (u.find(mark) != std::string::npos) {
            kind_ = kind;
        }
    }
    if (u.find("COMPLEXVALUES='NO'") != std::string::npos) {
        complex_ = false;
    }
    if (u.find("COMPLEXVALUES='YES'") != std::string::npos) {
        complex_ = true;
    }
    if (u.find("SWEEPMODE='LINEAR'") != std::string::npos) {
        sweep_mode_ = 0;
    } else if (u.find("SWEEPMODE='DECADE'") != std::string::npos) {
        sweep_mode_ = 1;
    } else if (u.find("SWEEPMODE='OCTAVE'") != std::string::npos) {
        sweep_mode_ = 2;
    }
    FXStart = ReadNumber(header_field(header_, "XBEGIN='", "XEND"));
    FXEnd = ReadNumber(header_field(header_, "XEND='", "FORMAT"));
    sweep_var_ = header_field(header_, "SWEEPVAR='", "SWEEPMODE");
}

void TProcessCsd::DescribeAnalysis() {
    {
        std::lock_guard lock(FSimulator.HandOff.Lock);
        auto& a = FSimulator.HandOff.Analysis;
        a.Kind = kind_;
        a.SweepVariable = sweep_var_;
        a.SweepMode = sweep_mode_;
        a.XStart = FXStart;
        a.XEnd = FXEnd;
    }
    FSimulator.SendSimData(20);
}

void TProcessCsd::PublishSignals() {
    {
        std::lock_guard lock(FSimulator.HandOff.Lock);
        FSimulator.HandOff.NodeNames = FNodeNames;
        FSimulator.HandOff.NodeUnits = FNodeUnits;
        FSimulator.HandOff.Complex = complex_;
    }
    // The indices are read back right after this call, so the receiver has to fill WaveIndices
    // before it returns. Their order must match the names, since AddPoint pairs value i with
    // FWaveIndices[i].
    FSimulator.SendSimData(30);
    std::lock_guard lock(FSimulator.HandOff.Lock);
    auto const& indices = FSimulator.HandOff.WaveIndices;
    FWaveIndices.insert(FWaveIndices.end(), indices.begin(), indices.end());
}

// The buffer is emptied as soon as the calls return, so the receiver must have taken the points
// and PercentPending by then.
void TProcessCsd::DrawAndReset() {
    FSimulator.SendSimData(10);
    FSimulator.SendSimData(50);
    std::lock_guard lock(FSimulator.HandOff.Lock);
    FSimulator.HandOff.Points.Clear();
    FSimulator.HandOff.PercentPending = 0;
}

void TProcessCsd::AddPoint() {
    // Values never hold quotes; a point that does is split the general way.
    std::vector<std::string> quoted;
    std::vector<std::string_view>& tokens = tokens_;
    if (point_text_.find('"') == std::string::npos) {
        split_plain_tokens(point_text_, tokens);
    } else {
        quoted = split_tokens(point_text_);
        // The tokens are views into quoted, which is declared at function level so that it
        // outlives their use below.
        tokens.assign(quoted.begin(), quoted.end());
    }
    // A point of signals not yet published, or of another width, is dropped.
    if (tokens.size() != FNodeNames.size() || FWaveIndices.size() < tokens.size()) {
        return;
    }
    double const x = *x_;
    if (FSimulator.HandOff.Points.Count() >= TPointBuffer::csCapacity) {
        DrawAndReset();
        FSimulator.SendSimData(50);
        std::lock_guard lock(FSimulator.HandOff.Lock);
        FSimulator.HandOff.PercentPending = 0;
    }
    {
        std::lock_guard lock(FSimulator.HandOff.Lock);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            std::string_view t = tokens[i];
            // Drops everything from ':' on, or nothing if there is none. "1.5/0.2:3" becomes
            // "1.5/0.2", giving re 1.5 and, for complex results, im 0.2; otherwise im stays 0.
            t = t.substr(0, t.find(':'));
            double re = 0;
            double im = 0;
            auto const slash = t.find('/');
            if (slash != std::string_view::npos) {
                if (complex_) {
                    im = ReadNumber(t.substr(slash + 1)).value_or(0.0);
                }
                t = t.substr(0, slash);
            }
            // An unreadable value is stored as 0, so every signal still gets an entry for this x.
            re = ReadNumber(t).value_or(0.0);
            FSimulator.HandOff.Points.Add({FWaveIndices[i], x, re, im});
        }
    }
    // Without both bounds no progress can be computed, and the points wait in the buffer until it
    // is full.
    if (!FXStart || !FXEnd) {
        return;
    }
    double const xs = *FXStart;
    double const xe = *FXEnd;
    double percent = 0;
    // Linear: from 0 to 2e-3, x = 5e-4 gives 25. Decade and octave sweeps measure on a logarithmic
    // scale: from 1 to 1000 by decades, x = 10 gives 33.3, truncated to 33. A range of zero width
    // would divide by zero and is left out.
    if (sweep_mode_ == 0 && xe - xs != 0) {
        percent = 100.0 * (x - xs) / (xe - xs);
    } else if (sweep_mode_ == 2 && xe - xs != 0) {
        percent = (std::log2(x) - std::log2(xs)) * 100.0 / (std::log2(xe) - std::log2(xs));
    } else if (sweep_mode_ == 1 && std::log10(xe) - std::log10(xs) != 0) {
        percent = (std::log10(x) - std::log10(xs)) * 100.0 / (std::log10(xe) - std::log10(xs));
    } else {
        return;
    }
    // Truncated towards zero; a value outside the int range (a sweep outside its own bounds)
    // is held at the range's ends.
    double const truncated = std::trunc(std::clamp(percent, -1e9, 1e9));
    // The logarithm of a negative x is NaN, and converting that to int is undefined; keeping the
    // last percentage means no progress is reported.
    int const whole = std::isnan(truncated) ? FLastPercentage : static_cast<int>(truncated);
    // Drawing is tied to whole percent steps, not to points. Going from 25 to 33 adds 8 to
    // PercentPending and draws once; a value that stands still or falls back draws nothing.
    if (whole > FLastPercentage) {
        {
            std::lock_guard lock(FSimulator.HandOff.Lock);
            FSimulator.HandOff.PercentPending += whole - FLastPercentage;
        }
        DrawAndReset();
        FLastPercentage = whole;
    }
    // The comparison is exact, so 60 follows only a point whose x parses to the same double as the
    // header's XEND. The points are drawn first so that nothing is pending when it is sent.
    if (x == xe) {
        DrawAndReset();
        FSimulator.SendSimData(60);
    }
}

} // namespace lumenta
