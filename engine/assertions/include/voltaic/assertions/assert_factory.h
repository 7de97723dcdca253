// Assertion and ageing statements as the collections keep them: the statement's name and its
// parameter scopes. The assertion kinds that build objects from them plug in one creator each
// (the engine itself brings none), so without a kind every creation answers null.
//
//   assert_factory::set_creator([](assert_factory const& f, assertion const& record,
//                                  measure_scope const& where, granite::scope const& context,
//                                  assert_factory::report_table const& reports) { ... });
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/selector_records.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace voltaic::output {

class assertion;
class measure;
class report;

class VOLTAIC_SOLVER_API assert_factory {
public:
    using report_table = std::map<std::string, report*>;
    using creator =
        std::function<measure*(assert_factory const&, assertion const&, measure_scope const&,
                               granite::scope const&, report_table const&)>;

    assert_factory() = default;
    explicit assert_factory(std::string statement_name) : name(std::move(statement_name)) {}

    // A new assertion owned by the caller, or null (no assertion kind is plugged in, or the
    // kind refused the statement). Keeps a copy of the caller's scope as the context.
    [[nodiscard]] measure* create_assert(assertion const& record, measure_scope const& where,
                                         granite::scope const& context,
                                         report_table const& reports) const;
    // Replaces the process-wide creator; an empty one makes every creation answer null.
    static void set_creator(creator make);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    granite::scope statement_scope;
    mutable granite::scope context_scope;

private:
    static creator& the_creator();
};

class VOLTAIC_SOLVER_API age_measure_factory {
public:
    using creator = std::function<measure*(age_measure_factory const&, measure_scope const&,
                                           granite::scope const&, report*)>;

    age_measure_factory() = default;
    explicit age_measure_factory(std::string statement_name) : name(std::move(statement_name)) {}

    // A new ageing measure (an assertion) owned by the caller, or null.
    [[nodiscard]] measure* create_age_measure(measure_scope const& where,
                                              granite::scope const& context,
                                              report* age_report) const;
    static void set_creator(creator make);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    granite::scope statement_scope;
    mutable granite::scope context_scope;
    std::set<std::string> targets; // the integrands it ages
private:
    static creator& the_creator();
};

} // namespace voltaic::output
