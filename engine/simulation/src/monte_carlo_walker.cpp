/*
 * Reads the options of a Monte Carlo statement and of its varied quantities into plain target
 * objects. Two classes share one scheme: the constructor registers a callback for named values,
 * and the callback compares the key with the known ones and stores the value in the matching
 * field. A key that is not known is reported through the transmitter and marks the status as an
 * error. Fields whose keys do not occur are not touched, so defaults must be in the target
 * beforehand.
 */
#include "voltaic/simulation/ast/monte_carlo_walker.h"

#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/transmitter.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/util/status.h"
#include "granite/util/string.h"

#include <cmath>
#include <sstream>

namespace voltaic::ast {

namespace {

granite::ast::node* take_node(boost::any& node) {
    // The callback argument must hold exactly this pointer type; any other content makes the cast
    // throw bad_any_cast.
    return boost::any_cast<granite::ast::node*>(node);
}

// The text of the named value's first child; missing_children when it has none.
std::string const& value_text(granite::ast::node& named) {
    return named[0]->get_value();
}

// A file name as the statement wrote it: the parser keeps the quotes of state="st.dat" (its
// token text as scanned), which are not part of the name.
std::string file_name(granite::ast::node& named) {
    std::string const& text = value_text(named);
    // Quotes are removed only as a matching pair, so "st.dat" in double quotes becomes st.dat,
    // while text with a quote at one end stays as it is. The length test keeps a single quote
    // character from counting as both ends.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

monte_carlo_walker::monte_carlo_walker(granite::ast::walker& w, granite::status& status,
                                       voltaic::output::transmitter& transmitter,
                                       voltaic::actions::monte_carlo& target)
    : target_(target), transmitter_(transmitter), status_(status) {
    // Target, status and transmitter are used through references each time the callback fires, so
    // they and this object must outlive the walk.
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
}

monte_carlo_walker::~monte_carlo_walker() = default;

void monte_carlo_walker::on_named_value(boost::any& node, boost::any& /*directory*/,
                                        boost::any& /*language*/) {
    auto& n = *take_node(node);
    std::string const& key = n.get_value();
    if (key == "num_runs") {
        // Read as a real first, so that a count beyond 32 bits is refused rather than wrapped.
        double const runs = std::trunc(granite::util::string::to_double(value_text(n)));
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        // Truncation comes first: 2.7 counts as 2 and -0.5 as zero, while -1 is refused.
        if (!(runs >= 0.0) ||
            runs > static_cast<double>(voltaic::actions::monte_carlo::csMaxRuns)) {
            // The message shows the truncated number rather than the text in the statement, so an
            // input of -3.5 is reported as -3.
            std::ostringstream text;
            text << runs;
            transmitter_.error.do_named_packet("MC-10", key, text.str());
            status_.raise(granite::status::evError);
            return;
        }
        // The conversion must stay behind the range check, because converting a double that does
        // not fit the integer type is undefined.
        target_.num_runs = static_cast<std::uint64_t>(runs);
    } else if (key == "state") {
        target_.state_file = file_name(n);
    } else if (key == "derived_vars") {
        target_.derived_vars_file = file_name(n);
    } else if (key == "runs") {
        // The run list is stored as raw text, with neither a number check nor the quote removal
        // used for file names.
        target_.run_list = value_text(n);
    } else {
        transmitter_.error.do_named_packet("MC-1", key);
        status_.raise(granite::status::evError);
    }
}

monte_carlo_var_walker::monte_carlo_var_walker(granite::ast::walker& w, granite::status& status,
                                               voltaic::output::transmitter& transmitter,
                                               voltaic::actions::monte_carlo_var& target)
    : target_(target), transmitter_(transmitter), status_(status) {
    w.register_event_callback(
        granite::ast::evNamedValue,
        [this](boost::any& n, boost::any& d, boost::any& l) { on_named_value(n, d, l); });
}

monte_carlo_var_walker::~monte_carlo_var_walker() = default;

void monte_carlo_var_walker::on_named_value(boost::any& node, boost::any& /*directory*/,
                                            boost::any& /*language*/) {
    auto& n = *take_node(node);
    std::string const& key = n.get_value();
    // A lambda, so the text is converted only in the branches that need a number. "distribution"
    // is stored as text, and an unknown key is reported without its value being looked at.
    auto number = [&n] { return granite::util::string::to_double(value_text(n)); };
    if (key == "distribution")
        target_.distribution = value_text(n);
    else if (key == "mean")
        target_.mean = number();
    else if (key == "sigma")
        target_.sigma = number();
    else if (key == "min")
        target_.min = number();
    else if (key == "max")
        target_.max = number();
    else if (key == "minadj")
        target_.minadj = number();
    else if (key == "maxadj")
        target_.maxadj = number();
    else {
        // The key is named in the message under a code of its own, which tells it apart from an
        // unknown key of the statement itself, reported as MC-1.
        transmitter_.error.do_named_packet("MC-7", key);
        status_.raise(granite::status::evError);
    }
}

} // namespace voltaic::ast
