// Parameter scopes: storage, setters and getters, locking, lookup along the chain, functions,
// comparison, printing and the memory estimate.
#include "granite/params/scope.h"

#include <cmath>
#include <ostream>
#include <utility>

namespace granite {

namespace scope_impl {

std::type_info const& invalid::csTypeInfo = typeid(invalid);
std::type_info const& invalid_parameter::csTypeInfo = typeid(invalid_parameter);
std::type_info const& invalid_parameter_type::csTypeInfo = typeid(invalid_parameter_type);
std::type_info const& invalid_function::csTypeInfo = typeid(invalid_function);
std::type_info const& invalid_parent::csTypeInfo = typeid(invalid_parent);

double lookup_param::get_double() const {
    // An entry's index has meaning just in the stores of the scope that holds the entry, so reads
    // go through holder. With either pointer null this gives 0.0, while the text and expression
    // reads below throw.
    return holder != nullptr && entry != nullptr ? holder->get_double(*entry) : 0.0;
}

std::string lookup_param::get_string() const {
    if (holder == nullptr || entry == nullptr) {
        throw invalid_parameter_type("string", "nothing was found");
    }
    return holder->get_string(*entry);
}

granite::expression const& lookup_param::get_expression() const {
    if (holder == nullptr || entry == nullptr) {
        throw invalid_parameter_type("expression", "nothing was found");
    }
    return holder->get_expression(*entry);
}

std::ostream& operator<<(std::ostream& os, lookup_param const& l) {
    return os << "lookup_param(" << static_cast<void const*>(l.entry) << " , "
              << static_cast<void const*>(l.holder) << ")";
}

} // namespace scope_impl

namespace {

// The multiplicity of an instance belongs to the instance's own scope only.
bool is_local_only(std::string const& name) {
    return name == "granite::inst_multiplicity";
}

double real_of(expression_value const& v) {
    return v.is_real() ? v.get_double() : 0.0;
}

} // namespace

// ---- life cycle -----------------------------------------------------------------------------

scope::scope(scope const& other)
    : params_(other.params_),
      rare_(other.rare_ ? std::make_unique<rare_stores>(*other.rare_) : nullptr),
      strings_(other.strings_), doubles_(other.doubles_), parent_(other.parent_) {}

scope& scope::operator=(scope const& other) {
    if (this != &other) {
        // The parent link is copied too, so this scope must not be among other's ancestors. If A
        // is the parent of B, A = B would make A its own parent and chain walks would not end.
        // Checking before the first change leaves this scope intact on a throw.
        for (scope const* s = other.parent_; s != nullptr; s = s->parent_) {
            if (s == this) {
                throw scope_impl::invalid_parent(
                    "a scope cannot become a copy of one of its descendants "
                    "(it would be its own ancestor)");
            }
        }
        params_ = other.params_;
        // held() gives empty stores when other has none, so rare_ may stay allocated with nothing
        // in it; a non-null rare_ does not prove that an expression exists.
        if (rare_) {
            // In place, as the stores assign: the values both hold keep their addresses.
            *rare_ = other.held();
        } else if (other.rare_) {
            rare_ = std::make_unique<rare_stores>(*other.rare_);
        }
        strings_ = other.strings_;
        doubles_ = other.doubles_;
        parent_ = other.parent_;
    }
    return *this;
}

// Takes over the map together with the stores its indices point into; one without the other would
// leave entries with wrong slots. The descendant check comes first, as in the copy, so a refused
// move leaves both scopes untouched.
scope& scope::operator=(scope&& other) {
    if (this != &other) {
        for (scope const* s = other.parent_; s != nullptr; s = s->parent_) {
            if (s == this) {
                throw scope_impl::invalid_parent(
                    "a scope cannot become a copy of one of its descendants "
                    "(it would be its own ancestor)");
            }
        }
        params_ = std::move(other.params_);
        rare_ = std::move(other.rare_);
        strings_ = std::move(other.strings_);
        doubles_ = std::move(other.doubles_);
        // A moved-from container may still hold elements, so other is emptied explicitly and keeps
        // no entry whose slot is gone. Its parent_ stays, so it remains an empty scope in the same
        // chain.
        other.params_.clear();
        other.strings_.clear();
        other.doubles_.clear();
        parent_ = other.parent_;
    }
    return *this;
}

// Read access that allocates nothing: scopes without rare stores share one static empty set. Being
// shared, it must not be written; writers go through rare().
scope::rare_stores const& scope::held() const {
    static rare_stores const none;
    return rare_ ? *rare_ : none;
}

// Creates the rare stores on first need. Call it just when something is to be stored, since a null
// rare_ is what lets resolve_expressions and resolves_to_itself_under return without a walk.
scope::rare_stores& scope::rare() {
    if (!rare_) {
        rare_ = std::make_unique<rare_stores>();
    }
    return *rare_;
}

scope::~scope() {
    clear();
}

void scope::clear() {
    params_.clear();
    rare_.reset();
    strings_.clear();
    doubles_.clear();
}

// The parent is a plain pointer and not owned, so it has to outlive its use here. Refusing the
// scope itself and its descendants keeps the chain free of loops, which the walks in find_in_chain
// and get_function rely on to end. A null p detaches the scope.
void scope::set_parent(scope const* p) {
    for (scope const* s = p; s != nullptr; s = s->parent_) {
        if (s == this) {
            throw scope_impl::invalid_parent(p == this ? "a scope cannot be its own parent"
                                                       : "the parent is a descendant of the scope");
        }
    }
    parent_ = p;
}

// ---- storage --------------------------------------------------------------------------------

template <class Store, class Value>
void scope::store(std::string const& name, param::et_type kind, Store& s, Value&& value,
                  bool lock) {
    // The size before the append is the index the new value gets: with 3 values stored, push_back
    // fills slot 3. A change of kind appends to the other store and leaves the old slot unused,
    // because removing it would shift the indices other entries hold.
    std::uint64_t const n = s.size();
    auto [it, added] = params_.try_emplace(name, 0U, kind, n);
    param& entry = it->second;
    if (added || entry.type != kind) {
        s.push_back(std::forward<Value>(value));
        entry.index = n;
        entry.type = kind;
    } else {
        if (entry.is_locked()) {
            return;
        }
        auto& slot = s.at(entry.index);
        if (&slot != &value) {
            slot = std::forward<Value>(value);
        }
    }
    entry.set_locked(lock);
    // Reals and texts are final once set. A new expression starts unresolved, even if the one it
    // replaced was resolved, so the next resolution binds it again.
    entry.set_resolved(kind == param::evDouble || kind == param::evString);
}

void scope::set_param(std::string const& name, double value, bool lock) {
    store(name, param::evDouble, doubles_, value, lock);
}

void scope::set_param(std::string const& name, int value, bool lock) {
    store(name, param::evDouble, doubles_, static_cast<double>(value), lock);
}

void scope::set_param(std::string const& name, std::string const& value, bool lock) {
    store(name, param::evString, strings_, value, lock);
}

void scope::set_param(std::string const& name, expression const& value, bool lock) {
    store(name, param::evExpression, rare().expressions, value, lock);
}

void scope::set_param_str_expr(std::string const& name, expression const& value, bool lock) {
    store(name, param::evStringExpression, rare().string_expressions, value, lock);
}

void scope::set_param(std::string const& name, expression&& value, bool lock) {
    store(name, param::evExpression, rare().expressions, std::move(value), lock);
}

void scope::set_param_str_expr(std::string const& name, expression&& value, bool lock) {
    store(name, param::evStringExpression, rare().string_expressions, std::move(value), lock);
}

void scope::set_param_checked(std::string const& name, param::et_type kind,
                              expression::et_language dialect, std::string const& text, bool lock) {
    // An existing parameter's new text is checked in a separate expression first, so if
    // check_expstr throws, the old value is still in place.
    auto checked = [&] {
        expression e;
        e.language = dialect;
        e.check_expstr(text);
        return e;
    };
    auto const at = params_.lower_bound(name);
    if (at != params_.end() && at->first == name) { // a value to replace or a lock to keep
        if (kind == param::evExpression) {
            set_param(name, checked(), lock);
        } else {
            set_param_str_expr(name, checked(), lock);
        }
        return;
    }
    bool const had_rare = rare_ != nullptr;
    auto& s = kind == param::evExpression ? rare().expressions : rare().string_expressions;
    // A new parameter's expression is built directly in its slot. The entry is made first, with
    // the index the slot will have, so the handler below must undo both.
    auto const entry = params_.try_emplace(at, name, 0U, kind, s.size());
    try {
        expression& e = s.emplace_back();
        e.language = dialect;
        e.check_expstr(text);
        e.read_own_cells(); // as every expression copied or moved into a scope does
    } catch (...) {
        // If emplace_back itself threw, no slot was added and popping would remove another
        // parameter's value. With index 2, a size of 3 means the slot exists and a size of 2 means
        // it does not. The entry supplies the index, so it is erased afterwards.
        if (s.size() > entry->second.index) {
            s.pop_back();
        }
        params_.erase(entry);
        if (!had_rare) {
            rare_.reset();
        }
        throw;
    }
    entry->second.set_locked(lock);
}

std::uint64_t scope::slot_count(param::et_type kind) const {
    switch (kind) {
    case param::evDouble:
        return doubles_.size();
    case param::evString:
        return strings_.size();
    case param::evStringExpression:
        return held().string_expressions.size();
    case param::evExpression:
        return held().expressions.size();
    default:
        return 0;
    }
}

void scope::lock_param(std::string const& name) {
    auto const found = params_.find(name);
    if (found != params_.end()) {
        found->second.set_locked(true);
    }
}

void scope::unlock_param(std::string const& name) {
    auto const found = params_.find(name);
    if (found != params_.end()) {
        found->second.set_locked(false);
    }
}

void scope::lock_params() {
    for (auto& [name, entry] : params_) {
        entry.set_locked(true);
    }
}

bool scope::is_locked(std::string const& name) const {
    auto const found = params_.find(name);
    return found != params_.end() && found->second.is_locked();
}

// The entry must belong to this scope, as its index is applied to these stores. An expression is
// evaluated on the spot, resolved or not; a text or undefined entry gives 0.0.
double scope::get_double(param const& entry) const {
    switch (entry.type) {
    case param::evDouble:
        return doubles_.at(entry.index);
    case param::evExpression:
    case param::evStringExpression:
        return real_of(*get_expression(entry).eval(0));
    default:
        return 0.0;
    }
}

// A real entry has no text form here and throws. A resolved expression gives its result when that
// is text; otherwise get_text answers, so a resolved 1+2 does not come back as 3.
std::string scope::get_string(param const& entry) const {
    switch (entry.type) {
    case param::evString:
        return strings_.at(entry.index);
    case param::evExpression:
    case param::evStringExpression: {
        expression const& e = get_expression(entry);
        if (entry.is_resolved()) {
            expression_value const* v = e.eval(0);
            if (v->is_text()) {
                return v->get_string();
            }
        }
        return e.get_text();
    }
    default:
        throw scope_impl::invalid_parameter_type("string", "");
    }
}

expression const& scope::get_expression(param const& entry) const {
    switch (entry.type) {
    case param::evExpression:
        return held().expressions.at(entry.index);
    case param::evStringExpression:
        return held().string_expressions.at(entry.index);
    default:
        throw scope_impl::invalid_parameter_type("expression", "");
    }
}

expression& scope::get_expression(param const& entry) {
    return const_cast<expression&>(static_cast<scope const&>(*this).get_expression(entry));
}

// The nearest scope wins: with x in both this scope and its parent, the own one is returned, along
// with the scope holding it. Unlike lookup_param, this walk makes no exception for the instance
// multiplicity and finds it in a parent too.
scope_impl::lookup_param scope::find_in_chain(std::string const& name) const {
    for (scope const* s = this; s != nullptr; s = s->parent_) {
        auto const found = s->params_.find(name);
        if (found != s->params_.end()) {
            return {&found->second, s};
        }
    }
    return {};
}

// An unknown name gives 0.0 here, whereas get_string and get_expression throw invalid_parameter;
// test with is_double first when the difference matters.
double scope::get_double(std::string const& name) const {
    auto const l = find_in_chain(name);
    return l.found() ? l.holder->get_double(*l.entry) : 0.0;
}

std::string scope::get_string(std::string const& name) const {
    auto const l = find_in_chain(name);
    if (!l.found()) {
        throw scope_impl::invalid_parameter(name);
    }
    return l.holder->get_string(*l.entry);
}

expression const& scope::get_expression(std::string const& name) const {
    auto const l = find_in_chain(name);
    if (!l.found()) {
        throw scope_impl::invalid_parameter(name);
    }
    return l.holder->get_expression(*l.entry);
}

// The writable version searches this scope alone, since parents are reached through const
// pointers. On a non-const scope this overload is chosen, so a name held just by a parent throws,
// although the const version would find it.
expression& scope::get_expression(std::string const& name) {
    auto const found = params_.find(name);
    if (found == params_.end()) {
        throw scope_impl::invalid_parameter(name);
    }
    return get_expression(found->second);
}

bool scope::is_double(std::string const& name) const {
    auto const l = find_in_chain(name);
    return l.found() && l.entry->type == param::evDouble;
}

bool scope::is_string(std::string const& name) const {
    auto const l = find_in_chain(name);
    return l.found() &&
           (l.entry->type == param::evString || l.entry->type == param::evStringExpression);
}

bool scope::is_expression(std::string const& name) const {
    auto const l = find_in_chain(name);
    return l.found() && l.entry->is_expression();
}

bool scope::is_resolved(std::string const& name) const {
    auto const l = find_in_chain(name);
    return l.found() && l.entry->is_resolved();
}

scope::param const* scope::find_entry(std::string const& name) const {
    auto const found = params_.find(name);
    return found == params_.end() ? nullptr : &found->second;
}

// ---- functions ------------------------------------------------------------------------------

void scope::set_function(std::string const& name, granite::function const& f, bool) {
    // The first definition of a name stays, because try_emplace leaves an existing function as it
    // is. The copying methods that call this therefore add missing functions and replace none.
    rare().functions.try_emplace(name, f);
}

granite::function const& scope::get_function(std::string const& name) const {
    for (scope const* s = this; s != nullptr; s = s->parent_) {
        auto const& functions = s->held().functions;
        auto const found = functions.find(name);
        if (found != functions.end()) {
            return found->second;
        }
    }
    throw scope_impl::invalid_function(name);
}

bool scope::is_function(std::string const& name) const {
    for (scope const* s = this; s != nullptr; s = s->parent_) {
        if (s->held().functions.count(name) != 0) {
            return true;
        }
    }
    return false;
}

// ---- lookup ---------------------------------------------------------------------------------

scope_impl::lookup_param scope::lookup_param(std::string const& name, int mode,
                                             std::string const& exclude) const {
    // The mode steers just this level: the parent is asked with mode 0, so it looks in itself
    // first and then upwards. In parent-first mode a parent's x beats this scope's x; otherwise it
    // is the reverse.
    bool const parent_first = (mode & evModeParentFirst) != 0;
    if (parent_first && parent_ != nullptr && !is_local_only(name)) {
        auto const l = parent_->lookup_param(name, 0, std::string());
        if (l.found()) {
            return l;
        }
    }
    if (name != exclude) {
        auto const found = params_.find(name);
        if (found != params_.end()) {
            return {&found->second, this};
        }
    }
    // In parent-first mode the chain above has already been searched without success, so it is not
    // asked a second time.
    if (!parent_first && parent_ != nullptr && !is_local_only(name)) {
        return parent_->lookup_param(name, 0, std::string());
    }
    return {};
}

// Tells, without making the copy, whether resolving a copy of this scope placed under parent would
// leave it unchanged. An x = a*2 with a unknown in both scopes gives true; once parent has an a,
// it gives false, because a would be bound.
bool scope::resolves_to_itself_under(scope const& parent) const {
    if (!rare_) {
        return true; // no expression: resolving returns at once
    }
    // The lookups resolve_expression would make in the copy, whose own entries are these.
    for (auto const& [key, entry] : params_) {
        if (entry.is_resolved() || !entry.is_expression()) {
            continue;
        }
        expression const& e = get_expression(entry);
        for (auto const& f : e.get_function_info(false)) {
            if (rare_->functions.count(f) != 0 || parent.is_function(f)) {
                return false;
            }
        }
        bool incomplete = e.has_controls();
        for (auto const& [name, p] : e.get_params()) {
            if (p.is_resolved()) {
                continue;
            }
            if (name != key && params_.count(name) != 0) {
                return false;
            }
            if (!is_local_only(name) && parent.lookup_param(name, 0, std::string()).found()) {
                return false;
            }
            incomplete = true; // the resolution's mode tolerates no unbound name
        }
        if (!incomplete) {
            return false; // a complete expression is compiled by the resolution
        }
    }
    return true;
}

// ---- comparison, printing, memory -----------------------------------------------------------

bool scope::operator==(scope const& other) const {
    // Equal sizes plus a match for each of other's names mean that both scopes have the same
    // names, so no second pass is needed. Locks, functions and parents take no part.
    if (params_.size() != other.params_.size()) {
        return false;
    }
    for (auto const& [name, theirs] : other.params_) {
        auto const found = params_.find(name);
        if (found == params_.end() || found->second.type != theirs.type) {
            return false;
        }
        param const& mine = found->second;
        switch (theirs.type) {
        case param::evDouble:
            // The tolerance is absolute: 1e-21 and 3e-21 count as equal, while 1.0 and the next
            // double, about 2e-16 away, differ.
            if (std::fabs(get_double(mine) - other.get_double(theirs)) > 1e-20) {
                return false;
            }
            break;
        case param::evString:
            if (strings_.at(mine.index) != other.strings_.at(theirs.index)) {
                return false;
            }
            break;
        case param::evExpression:
        case param::evStringExpression:
            if (get_expression(mine).get_text() != other.get_expression(theirs).get_text()) {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, scope const& s) {
    os << "{params[";
    bool first = true;
    for (auto const& [name, entry] : s.get_params()) {
        if (!first) {
            os << ",";
        }
        first = false;
        os << name << "=";
        switch (entry.type) {
        case scope::param::evDouble:
            os << s.get_double(name);
            break;
        case scope::param::evString:
            os << s.get_string(name);
            break;
        case scope::param::evUndefined:
            os << "(undef)";
            break;
        case scope::param::evExpression:
        case scope::param::evStringExpression:
            os << s.get_expression(entry);
            if (s.is_resolved(name)) {
                os << "->(" << s.get_double(name) << ")";
            }
            break;
        }
    }
    os << "],funcs[";
    first = true;
    for (auto const& [name, f] : s.get_functions()) {
        if (!first) {
            os << ",";
        }
        first = false;
        os << name << "=" << f;
    }
    os << "],parent[";
    if (s.get_parent() != nullptr) {
        // Prints the parent in full, which in turn prints its own; the recursion ends at the scope
        // without a parent.
        os << *s.get_parent();
    }
    return os << "]}";
}

std::uint64_t scope::get_mem_usage() const {
    // An estimate for this scope alone, without its parent. Capacities are counted instead of
    // sizes, since reserved room is occupied too, and what an expression reports for itself is
    // added to its slot.
    std::uint64_t bytes = sizeof(scope) + (rare_ ? sizeof(rare_stores) : 0);
    for (auto const& [name, entry] : params_) {
        bytes += name.capacity() + 32;
    }
    for (auto const* store : {&held().expressions, &held().string_expressions}) {
        bytes += store->allocated() * sizeof(expression);
        for (std::size_t i = 0; i < store->size(); ++i) {
            bytes += (*store)[i].get_mem_usage();
        }
    }
    // A store's inline room is counted in sizeof(scope); a grown one holds a block of its own.
    bytes += strings_.capacity() > 1 ? strings_.capacity() * 8 : 0;
    for (auto const& s : strings_) {
        bytes += s.capacity();
    }
    for (auto const& [name, f] : held().functions) {
        bytes +=
            name.capacity() + f.name.capacity() + f.body.capacity() + f.args.capacity() * 8 + 48;
        for (auto const& a : f.args) {
            bytes += a.capacity();
        }
    }
    bytes += doubles_.capacity() > 1 ? doubles_.capacity() * 8 : 0;
    return bytes;
}

} // namespace granite
