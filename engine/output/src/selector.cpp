/*
 * Decides whether a name is selected, and writes each selector as a regular expression, as
 * readable text and as a sort key. A check asks the subclass through check_selector and then lets
 * the exceptions veto the name. The regex-based classes supply match_str, which compile turns into
 * the pattern that is searched; get_regex_str adds the exceptions as lookaheads, so that a
 * selector can be embedded in another's expression. A subcircuit selector depends on the circuit,
 * so prepare_selector must run before its checks and again for each other circuit.
 */
#include "voltaic/output/selector.h"

#include <granite/circuit/flattened/flattened.h>

#include <locale>

namespace voltaic::output {

// ---- selector

selector::~selector() = default;

void selector::prepare_selector(granite::circuit::flattened const&) const {}
bool selector::check_selector(std::string const&) const {
    return false;
}
int selector::get_selector_precedence() const {
    return 0;
}
std::string selector::get_regex_str() const {
    return {};
}
void selector::build_regex() {}
bool selector::is_specific() const {
    return false;
}
std::string selector::to_string() const {
    return {};
}

// The state bits only accumulate here: csTried is set by any check, csSelected once a name has
// passed both the selector and its exceptions.
bool selector::check(std::string const& name) const {
    state |= csTried;
    if (!check_selector(name) || check_except(name))
        return false;
    state |= csSelected;
    return true;
}

bool selector::check_except(std::string const& name) const {
    for (auto const& e : exceptions)
        if (e->selector::check(name))
            return true;
    return false;
}

std::uint64_t selector::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + exceptions.capacity() * sizeof(void*);
    for (auto const& e : exceptions)
        bytes += e->get_mem_usage();
    return bytes;
}

void selector::add_exception(selector* exception) {
    exceptions.emplace_back(exception);
    build_regex();
}

// Packs three ranks into decimal digits: select type 1, precedence 9 and at least one exception
// give 191. Precedences must stay within 0 to 9, or they spill into the digit of the select type.
std::uint64_t selector::order_key() const {
    return 100 * static_cast<std::uint64_t>(select_type) +
           10 * static_cast<std::uint64_t>(get_selector_precedence()) +
           (exceptions.empty() ? 0 : 1);
}

std::uint64_t order_key_of(selector const* s) {
    return s != nullptr ? s->order_key() : 0;
}

// Each exception becomes a negative lookahead: for ALL() except MATCH(a), the full expression is
// "(?!(a)).*".
std::string selector::exception_prefix() const {
    std::string text;
    for (auto const& e : exceptions)
        text += "(?!(" + e->get_regex_str() + "))";
    return text;
}

std::string selector::exception_suffix() const {
    std::string text;
    for (auto const& e : exceptions)
        text += " EXCEPT " + e->to_string();
    return text;
}

// ---- selector_all

selector_all::~selector_all() = default;
bool selector_all::check_selector(std::string const&) const {
    return true;
}
int selector_all::get_selector_precedence() const {
    return 1;
}
std::string selector_all::get_regex_str() const {
    return exception_prefix() + ".*";
}
std::string selector_all::to_string() const {
    return "ALL()" + exception_suffix();
}

// ---- selector_match

selector_match::~selector_match() = default;

bool selector_match::check_selector(std::string const& text) const {
    if (case_sensitive)
        return text == name;
    // Letters are folded one by one, which keeps the length, so texts of different length cannot
    // match. The test also keeps the index below within both texts.
    if (text.size() != name.size())
        return false;
    // The facet is looked up once: a look-up per letter cost more than the comparison.
    auto const& letters = std::use_facet<std::ctype<char>>(std::locale());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (letters.toupper(text[i]) != letters.toupper(name[i]))
            return false;
    return true;
}

// Returns out itself, so the result lasts only until the buffer is changed or folded into again.
// Passing the same buffer repeatedly reuses its storage.
std::string const& selector_match::fold(std::string_view text, std::string& out,
                                        std::ctype<char> const& letters) {
    out.assign(text);
    letters.toupper(out.data(), out.data() + out.size());
    return out;
}

int selector_match::get_selector_precedence() const {
    return 9;
}
std::string selector_match::get_regex_str() const {
    return exception_prefix() + name;
}
bool selector_match::is_specific() const {
    return true;
}
std::string selector_match::to_string() const {
    return "MATCH(" + name + ")" + exception_suffix();
}

// ---- selector_regex

selector_regex::selector_regex(std::string expression) : pattern(std::move(expression)) {
    // Built here, the expression is this class's: subclasses rebuild once their fields are set.
    selector_regex::build_regex();
}

selector_regex::~selector_regex() = default;

bool selector_regex::check_selector(std::string const& name) const {
    return regex.search(name);
}

int selector_regex::get_selector_precedence() const {
    return 3;
}
std::string selector_regex::get_regex_str() const {
    return exception_prefix() + match_str();
}
std::string selector_regex::match_str() const {
    return pattern;
}

void selector_regex::build_regex() {
    compile();
}

// Const because prepare_selector, itself const, has to recompile. The text comes from match_str
// and lacks the exception lookaheads; selector::check applies the exceptions separately.
void selector_regex::compile() const {
    // The old pattern is dropped first, so an empty text leaves a default pattern and not the
    // previous expression.
    regex = osprey::regex::pattern();
    std::string const text = match_str();
    if (text.empty())
        return;
    unsigned flags = osprey::regex::evPerl | osprey::regex::evNosubs;
    if (!case_sensitive)
        flags |= osprey::regex::evIcase;
    regex = osprey::regex::pattern(text, flags);
}

std::string selector_regex::to_string() const {
    return "REGEX(" + pattern + ")" + exception_suffix();
}

bool selector_regex::check(std::string const& name) const {
    return selector::check(name);
}

// ---- selector_top

selector_top::selector_top(std::uint64_t max_depth) : selector_regex("^$"), depth(max_depth) {
    // The base constructor could only compile "^$", as virtual calls do not reach this class while
    // its base is being built. With depth set, the real expression replaces it.
    selector_top::build_regex();
}

// For subclasses: skips the rebuild, which they must do themselves once their own fields are set.
selector_top::selector_top(deferred, std::uint64_t max_depth)
    : selector_regex("^$"), depth(max_depth) {}

selector_top::~selector_top() = default;

int selector_top::get_selector_precedence() const {
    return 2;
}
std::string const& selector_top::get_delimiter() const {
    return delimiter;
}

std::string selector_top::match_str() const {
    auto const& d = get_delimiter();
    // With the delimiter written as "\." and depth 1, this accepts "m1" and "x1.m1" but not
    // "x1.x2.m1": the repeat count limits how many delimiters a name may have.
    return "^x?[^(" + d + ")]*((" + d + ")x?[^(" + d + ")]*){0," + std::to_string(depth) + "}$";
}

std::string selector_top::to_string() const {
    return "TOP(" + std::to_string(depth) + ")" + exception_suffix();
}

// ---- selector_top_from

selector_top_from::selector_top_from(selector* instance, std::uint64_t max_depth,
                                     et_select_type type)
    : selector_top(deferred{}, max_depth), from(instance) {
    select_type = type;
    selector_top_from::build_regex();
}

selector_top_from::~selector_top_from() = default;

int selector_top_from::get_selector_precedence() const {
    return 4;
}

std::string selector_top_from::match_str() const {
    auto const& d = get_delimiter();
    std::string const inner = from != nullptr ? from->get_regex_str() : std::string();
    // The repeated part starts at the delimiter after the instance, so depth 0 must still allow
    // one level. For instance "x1" and delimiter "\.", that accepts "x1" and "x1.m1" but not
    // "x1.x2.m1".
    return "^" + inner + "((" + d + ")x?[^(" + d + ")]*){0," + std::to_string(depth + 1) + "}$";
}

std::string selector_top_from::to_string() const {
    return "TOP_FROM(" + std::to_string(depth) + "," +
           (from != nullptr ? from->to_string() : std::string("NULL")) + ")" + exception_suffix();
}

// ---- selector_subcircuit

selector_subcircuit::selector_subcircuit() : selector_regex("^$") {
    selector_subcircuit::build_regex();
}

selector_subcircuit::~selector_subcircuit() = default;

int selector_subcircuit::get_selector_precedence() const {
    return 5;
}

// Instances x1 and x2.x3 with delimiter "\." give "(x1|x2\.x3)(\.|$)", followed by the instance
// pattern. Dots in names are escaped to match literally, and the closing group keeps x1 from
// matching x10.
std::string selector_subcircuit::body() const {
    std::string text;
    if (!instances.empty()) {
        text += "(";
        for (std::size_t i = 0; i < instances.size(); ++i) {
            if (i != 0)
                text += "|";
            for (char c : instances[i].get_name()) {
                if (c == '.')
                    text += "\\.";
                else
                    text += c;
            }
        }
        text += ")(" + delimiter + "|$)";
    }
    text += instance_pattern;
    return text;
}

std::string selector_subcircuit::get_regex_str() const {
    std::string const b = body();
    // An empty body must stay empty, since "^" alone would match every name. The anchor precedes
    // the lookaheads, so exceptions are tested at the start of the name.
    return b.empty() ? std::string() : "^" + exception_prefix() + b;
}

std::string selector_subcircuit::match_str() const {
    std::string const b = body();
    return b.empty() ? std::string() : "^" + b;
}

// Replaces the instances of any earlier circuit. A master name, when set, takes the place of the
// subcircuit name in the search.
void selector_subcircuit::prepare_selector(granite::circuit::flattened const& circuit) const {
    auto const& subs = circuit.get_subcircuits();
    instances = master_name.empty() ? subs.find_instances_of(subckt_name)
                                    : subs.find_instances_of_hco(master_name);
    // The instances are found per circuit; the expression follows them.
    compile();
}

std::string selector_subcircuit::to_string() const {
    std::string text = "SUBCKT(" + subckt_name + ")";
    if (!instance_pattern.empty())
        text += "INST(" + instance_pattern + ")";
    return text + exception_suffix();
}

} // namespace voltaic::output
