/*
 * Holds the program's named, typed options and decides which source of a value wins. An option
 * starts unset with the integer 0; its first value fixes its type and its default, and a value
 * from the command line is then kept against later settings by the program. Values come in typed,
 * through set_option_as, or as text, through extract_option, and both pass them on to aliases that
 * have no value of their own. One registry serves the process, and clone makes independent copies
 * of a registry. Changes to options are announced through note_change.
 */
#include "osprey/options.h"

#include "osprey/mem_info.h"
#include "osprey/output/proxy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace osprey {

namespace {

// The cast is needed because tolower is undefined for negative char values.
std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// std::uint64_t has no code of its own and comes out as untyped, which is why other code here
// tells it by the type of the value held.
template <class T> constexpr int type_code() {
    if constexpr (std::is_same_v<T, bool>)
        return option::boolean;
    else if constexpr (std::is_same_v<T, int>)
        return option::integer;
    else if constexpr (std::is_same_v<T, double>)
        return option::real;
    else if constexpr (std::is_same_v<T, std::string>)
        return option::text;
    else if constexpr (std::is_same_v<T, mapped_string>)
        return option::mapped;
    else
        return option::untyped;
}

// The whole text must be a number in range: "+12" is accepted, while "12k", " 5" and an empty text
// are not. from_chars takes no plus sign, so it is skipped first.
template <class I> bool parse_integer(std::string const& t, I& out) {
    char const* b = t.data();
    char const* e = b + t.size();
    if (b != e && *b == '+')
        ++b;
    auto r = std::from_chars(b, e, out);
    return b != e && r.ec == std::errc() && r.ptr == e;
}

bool parse_double(std::string const& t, double& out) {
    // strtod would skip leading blanks by itself, so they are refused here.
    if (t.empty() || std::isspace(static_cast<unsigned char>(t[0])))
        return false;
    char* end = nullptr;
    // strtod sets errno but does not reset it, so an old ERANGE would reject a good number.
    // "1e999" is refused through it.
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && errno != ERANGE;
}

char const* type_name(option const& o) {
    switch (o.get_type()) {
    case option::boolean:
        return "boolean";
    case option::integer:
        return "int";
    case option::real:
        return "double";
    case option::mapped:
        return "mapped";
    case option::text:
        return "string";
    default:
        return o.get_value().type() == typeid(std::uint64_t) ? "unsigned" : "untyped";
    }
}

} // namespace

// Case does not matter. On a text that is not listed, out keeps its earlier value.
bool parse_bool_text(std::string const& text, bool& out) {
    std::string l = lower(text);
    if (l == "1" || l == "yes" || l == "on" || l == "true" || l == "y" || l == "t") {
        out = true;
        return true;
    }
    if (l == "0" || l == "no" || l == "off" || l == "false" || l == "n" || l == "f") {
        out = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- mapped_string

mapped_string::mapped_string(std::map<std::string, int> choices, std::string value)
    : choices_(std::move(choices)), value_(std::move(value)) {}

// Matches without regard to case but stores the spelling of the choice, so that get_number finds
// it exactly: "FAST" against the choice "fast" stores "fast". Without a match the value stays as
// it was.
bool mapped_string::parse(std::string const& text) {
    std::string l = lower(text);
    for (auto const& [k, v] : choices_)
        if (lower(k) == l) {
            value_ = k;
            return true;
        }
    return false;
}

int mapped_string::get_number() const {
    auto it = choices_.find(value_);
    // The constructor does not check its value against the choices, so the look-up can fail and
    // then gives -1.
    return it == choices_.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- option

option::option(std::string name) : name_(std::move(name)), value_(0), default_(0) {}

// Takes over value, default, type, state and source, but not the aliases, which belong to the
// original.
option::option(std::string name, option const& like) : option(like) {
    name_ = std::move(name);
    aliases_.clear();
}

// The type must match exactly; nothing is converted, so reading an integer option as double
// throws.
template <class T> T option::get_value_as() const {
    if (auto p = boost::any_cast<T>(&value_))
        return *p;
    throw invalid_option_type();
}

template <class T> T option::get_default_as() const {
    if (auto p = boost::any_cast<T>(&default_))
        return *p;
    throw invalid_option_type();
}

option& option::operator=(option const& other) {
    name_ = other.name_;
    value_ = other.value_;
    default_ = other.default_;
    // These are plain pointers to options owned elsewhere; a copy that goes into another registry
    // has to clear them, as clone does.
    aliases_ = other.aliases_;
    type_ = other.type_;
    state_ = other.state_;
    source_ = other.source_;
    options::note_change();
    return *this;
}

namespace {
// Written into the holder already there when it holds the same type: options are set again
// and again through a run (every netlist option, every copy's default), each time with a new
// holder otherwise.
template <class T> void put(boost::any& slot, T const& value) {
    if (T* held = boost::any_cast<T>(&slot))
        *held = value;
    else
        slot = value;
}
} // namespace

// The first value also becomes the default and counts as defaulted, whatever flag says. Setting 5
// and then 7 with flag true leaves value 7, default 5, state set and source appset.
template <class T> void option::store(T const& value, bool flag) {
    options::note_change();
    type_ = type_code<T>();
    if (state_ == unset) {
        // Still the integer 0 it was made with (or a copy's): only an integer goes in place,
        // a test of the held type for any other would only cost.
        if constexpr (std::is_same_v<T, int>) {
            put(value_, value);
            put(default_, value);
        } else {
            value_ = value;
            default_ = value;
        }
        state_ = defaulted;
        source_ = appdef;
        return;
    }
    // set_value_as has checked that the value held is a T.
    *boost::unsafe_any_cast<T>(&value_) = value;
    if (flag) {
        state_ = set;
        source_ = appset;
    }
}

template <class T> void option::set_value_as(T const& value, bool flag) {
    // The command line wins silently: the caller gets no error, and the aliases are not updated
    // either.
    if (source_ == cmdln)
        return;
    // Only an unset option may change its type; store() depends on this check for its unchecked
    // cast.
    if (state_ != unset && value_.type() != typeid(T))
        throw invalid_option_type();
    store(value, flag);
    // Passing false keeps the alias at source appdef, so it goes on following. An alias with a
    // value set for itself is left alone.
    for (auto* a : aliases_)
        if (a->source_ == appdef)
            a->set_value_as(value, false);
}

// The text is parsed into a local value according to the option's type, so text that does not
// parse leaves the option unchanged.
bool option::set_from_text(std::string const& t, et_source_type src) {
    boost::any v;
    switch (type_) {
    case boolean: {
        bool b = false;
        if (!parse_bool_text(t, b))
            return false;
        v = b;
        break;
    }
    case integer: {
        int i = 0;
        if (!parse_integer(t, i))
            return false;
        v = i;
        break;
    }
    case real: {
        double d = 0;
        if (!parse_double(t, d))
            return false;
        v = d;
        break;
    }
    case mapped: {
        // The choices are part of the value held, so the text is tried on a copy of it.
        auto m = get_value_as<mapped_string>();
        if (!m.parse(t))
            return false;
        v = m;
        break;
    }
    case text:
        v = t;
        break;
    default:
        // An unsigned option has the code untyped, as an untouched one has; the value held and the
        // state tell them apart.
        if (value_.type() == typeid(std::uint64_t) && state_ != unset) {
            std::uint64_t u = 0;
            if (!parse_integer(t, u))
                return false;
            v = u;
        } else {
            v = t; // an option nobody typed yet takes the text as given
            type_ = text;
        }
    }
    options::note_change();
    value_ = v;
    // A first value also becomes the default: an unset option given "3" on the command line has
    // default 3 and state set. Later texts leave the default alone, even those with source appdef.
    if (state_ == unset || src == appdef) {
        if (state_ == unset)
            default_ = v;
        state_ = src == appdef ? defaulted : set;
    } else {
        state_ = set;
    }
    source_ = src;
    // Aliases are written directly and keep their source, so they still follow the next change.
    for (auto* a : aliases_)
        if (a->source_ == appdef) {
            a->value_ = v;
            a->type_ = type_;
        }
    return true;
}

// Tries each type an option can hold; anything else gives an empty string. Doubles use the
// stream's default six digits, so 0.123456789 prints as 0.123457.
std::string option::to_string() const {
    std::ostringstream os;
    if (auto b = boost::any_cast<bool>(&value_))
        os << (*b ? "true" : "false");
    else if (auto i = boost::any_cast<int>(&value_))
        os << *i;
    else if (auto d = boost::any_cast<double>(&value_))
        os << *d;
    else if (auto s = boost::any_cast<std::string>(&value_))
        os << *s;
    else if (auto m = boost::any_cast<mapped_string>(&value_))
        os << m->get_text();
    else if (auto u = boost::any_cast<std::uint64_t>(&value_))
        os << *u;
    return os.str();
}

void option::restore_default() {
    options::note_change();
    value_ = default_;
    if (state_ != unset)
        state_ = defaulted;
    // Giving up the command-line source also ends its precedence, so the program can set the
    // option again. An option never set remains unset.
    source_ = state_ == unset ? none : appdef;
}

// ---------------------------------------------------------------- options

options* options::csInstance = nullptr;
// Becomes true with the first registry and is not reset by shutdown().
bool options::csCreatedInstance = false;
std::atomic<std::uint64_t> options::csGeneration{0};

namespace {
std::mutex instance_lock;
// The registry once made, read without the lock: every option look-up asks for it (the solver
// several times a time point), and the lock cost a quarter of a look-up.
std::atomic<options*> made_instance{nullptr};
} // namespace

options& options::instance() {
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the finished registry.
    if (options* made = made_instance.load(std::memory_order_acquire))
        return *made;
    std::lock_guard lock(instance_lock);
    // Checked again under the lock, because another thread may have made the registry after the
    // load above.
    if (!csInstance) {
        csInstance = new options();
        csCreatedInstance = true;
    }
    made_instance.store(csInstance, std::memory_order_release);
    return *csInstance;
}

void options::shutdown() {
    std::lock_guard lock(instance_lock);
    // Cleared before the delete, so that a call starting later takes the locked path instead of
    // getting the old pointer. References already handed out dangle after this.
    made_instance.store(nullptr, std::memory_order_release);
    note_change();
    delete csInstance;
    csInstance = nullptr;
}

// The lock covers the look-up, not the use of the result. Options are held by pointer, so adding
// others does not move this one, but clear() and clone() free it.
option* options::find(std::string const& name) {
    std::lock_guard lock(lock_);
    auto it = options_.find(name);
    return it == options_.end() ? nullptr : it->second.get();
}

option const* options::find(std::string const& name) const {
    std::lock_guard lock(lock_);
    auto it = options_.find(name);
    return it == options_.end() ? nullptr : it->second.get();
}

bool options::has(std::string const& name) const {
    return find(name) != nullptr;
}

option& options::get_or_create(std::string const& name) {
    // set_option_as and add_alias call this with the lock already held, so the mutex has to be a
    // recursive one.
    std::lock_guard lock(lock_);
    auto& p = options_[name];
    if (!p) {
        note_change();
        p = std::make_unique<option>(name);
    }
    return *p;
}

template <class T> T options::get_option_as(std::string const& name) const {
    std::lock_guard lock(lock_);
    auto it = options_.find(name);
    if (it == options_.end())
        throw invalid_option(name);
    option const& o = *it->second;
    if (o.get_state() == option::unset)
        return o.get_default_as<T>();
    return o.get_value_as<T>();
}

// Creates the option if it is missing. A value from the command line stays in force without an
// error, while a type other than the one fixed earlier throws.
template <class T> void options::set_option_as(std::string const& name, T const& value) {
    std::lock_guard lock(lock_);
    get_or_create(name).set_value_as<T>(value, true);
}

void options::add_alias(std::string const& name, std::string const& alias) {
    std::lock_guard lock(lock_);
    note_change();
    option& primary = get_or_create(name);
    auto& a = options_[alias];
    // A missing or unset alias starts as a copy of the primary option; one that already has a
    // value keeps it and is only linked.
    if (!a || a->get_state() == option::unset) {
        a = std::make_unique<option>(alias, primary);
    }
    primary.add_alias(a.get());
}

// Returns false in three cases: an unknown name and unreadable text are reported, while an attempt
// to override a command-line value is refused quietly. A second command-line text may replace the
// first.
bool options::extract_option(std::string const& name, std::string const& text,
                             option::et_source_type src) {
    std::lock_guard lock(lock_);
    auto it = options_.find(name);
    if (it == options_.end()) {
        output::proxy("osprey/error").do_named_packet("OSPREY-4", name, text);
        return false;
    }
    option& o = *it->second;
    if (o.get_source() == option::cmdln && src != option::cmdln)
        return false;
    if (!o.set_from_text(text, src)) {
        output::proxy("osprey/error").do_named_packet("OSPREY-3", type_name(o), name, text);
        return false;
    }
    return true;
}

std::vector<std::string> options::names() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> out;
    out.reserve(options_.size());
    for (auto const& [k, v] : options_)
        out.push_back(k);
    // The hash table has no useful order, so the names are sorted to give the same list each time.
    std::sort(out.begin(), out.end());
    return out;
}

void options::clear() {
    std::lock_guard lock(lock_);
    note_change();
    options_.clear();
}

void options::clone(options const& other) {
    // Cloning onto itself would clear the very options it is about to copy.
    if (this == &other)
        return;
    // Takes both locks without deadlock, even if another thread clones in the opposite direction.
    std::scoped_lock lock(lock_, other.lock_);
    note_change();
    options_.clear();
    options_.reserve(other.options_.size()); // one table for the copies, not a rehash per doubling
    for (auto const& [k, v] : other.options_) {
        auto copy = std::make_unique<option>(*v);
        // The copied alias pointers lead into the other registry and would dangle once it is gone.
        copy->clear_aliases();
        options_.emplace(k, std::move(copy));
    }
    // Aliases are linked by name in a second pass, since an alias may come after its primary in
    // the table and all copies must exist first.
    for (auto const& [k, v] : other.options_)
        for (auto* a : v->get_aliases()) {
            auto it = options_.find(a->get_name());
            if (it != options_.end())
                options_[k]->add_alias(it->second.get());
        }
}

// Covers command-line values too, which lose their precedence with this.
void options::restore_defaults() {
    std::lock_guard lock(lock_);
    for (auto& [k, v] : options_)
        v->restore_default();
}

void options::get_mem_usage(mem_info& info) const {
    std::lock_guard lock(lock_);
    auto& m = info.get_member("options");
    m.add_size(sizeof(*this));
    // An estimate: the name counts twice, as key and inside the option, and memory that a value
    // itself allocates is left out.
    for (auto const& [k, v] : options_)
        m.add_size(sizeof(option) + k.capacity() * 2 + 64);
}

// Stores text whatever it looks like, with a null pointer as the empty string. Returning the
// object lets calls be chained, one pair of parentheses for each option.
options_easy_init& options_easy_init::operator()(std::string const& name, char const* value) {
    options::instance().set_option_as<std::string>(name, value ? value : "");
    return *this;
}

// clang-format off
template bool option::get_value_as<bool>() const;
// The member templates are defined in this source file, so other sources can use only the six
// types listed; a new one needs a line in each group.
template int option::get_value_as<int>() const;
template double option::get_value_as<double>() const;
template std::string option::get_value_as<std::string>() const;
template std::uint64_t option::get_value_as<std::uint64_t>() const;
template mapped_string option::get_value_as<mapped_string>() const;
template bool option::get_default_as<bool>() const;
template int option::get_default_as<int>() const;
template double option::get_default_as<double>() const;
template std::string option::get_default_as<std::string>() const;
template std::uint64_t option::get_default_as<std::uint64_t>() const;
template mapped_string option::get_default_as<mapped_string>() const;
template void option::set_value_as<bool>(bool const&, bool);
template void option::set_value_as<int>(int const&, bool);
template void option::set_value_as<double>(double const&, bool);
template void option::set_value_as<std::string>(std::string const&, bool);
template void option::set_value_as<std::uint64_t>(std::uint64_t const&, bool);
template void option::set_value_as<mapped_string>(mapped_string const&, bool);
template bool options::get_option_as<bool>(std::string const&) const;
template int options::get_option_as<int>(std::string const&) const;
template double options::get_option_as<double>(std::string const&) const;
template std::string options::get_option_as<std::string>(std::string const&) const;
template std::uint64_t options::get_option_as<std::uint64_t>(std::string const&) const;
template mapped_string options::get_option_as<mapped_string>(std::string const&) const;
template void options::set_option_as<bool>(std::string const&, bool const&);
template void options::set_option_as<int>(std::string const&, int const&);
template void options::set_option_as<double>(std::string const&, double const&);
template void options::set_option_as<std::string>(std::string const&, std::string const&);
template void options::set_option_as<std::uint64_t>(std::string const&, std::uint64_t const&);
template void options::set_option_as<mapped_string>(std::string const&, mapped_string const&);
// clang-format on

} // namespace osprey
