/*
 * Reads the clauses of scale, expand, nodeset, initial-condition and analysis statements into the
 * objects the constructors are given. A constructor connects handlers to the caller's tree walker,
 * the caller then walks the statement, and the handlers write what they find as the nodes come by.
 * A nodeset or initial-condition walker can serve several statements, with retarget pointing it at
 * a new object between walks. A bad scale factor or a repeated supply-map key is thrown, while the
 * values of nodesets and initial conditions go through extract_named_value.
 */
#include "granite/circuit/ast2hco/statement_walkers.h"

#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/circuit/ast2hco/exceptions.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/expand.h>
#include <granite/circuit/hierarchical/nodesets.h>
#include <granite/circuit/hierarchical/scale.h>
#include <granite/circuit/hierarchical/search_list.h>
#include <granite/circuit/hierarchical/selector.h>
#include <granite/util/string.h>

#include <stdexcept>
#include <unordered_map>

namespace granite::circuit::ast2hco {

using detail::register_handler;

// ---- scale_walker ---------------------------------------------------------------------------

scale_walker::scale_walker(ast::walker& tree, hierarchy::scale& scale) : scale_(scale) {
    register_handler(tree, ast::evNamedValue, this, &scale_walker::on_named_value);
    register_handler(tree, ast::evGroupInclude, this, &scale_walker::on_group_include);
    register_handler(tree, ast::evGroupExclude, this, &scale_walker::on_group_exclude);
    register_handler(tree, ast::evScaleModelType, this, &scale_walker::on_scale_model_type);
    register_handler(tree, ast::evScaleModelLevel, this, &scale_walker::on_scale_model_level);
    // Has to be set in the constructor, since read_scale passes tree.skip_root on to the walk
    // right after building this object.
    tree.skip_root = true;
}

scale_walker::~scale_walker() = default;

void scale_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    ast::node const* named = callback_values(n, d, l).node;
    ast::node const& value = *(*named)[0];
    double factor = 0;
    try {
        factor = granite::util::string::to_double(value.get_value());
    } catch (std::runtime_error const&) {
        // Turned into invalid_number so that the text and its own location reach
        // report_statement_fault, which sends the EXPRESSION-11 packets; extract_named_value
        // reports such a value itself and returns false instead.
        throw invalid_number(value.get_value(), location_text(value.get_parser_info()));
    }
    // A factor given twice keeps the last value.
    scale_.factors[named->get_value()] = factor;
}

// Include and exclude groups add to the same selector list. exclude is a single flag of the scale
// and not of a selector, so the last group that has a child sets it, and a group without children
// leaves it alone.
void scale_walker::add_group(boost::any& n, boost::any& d, boost::any& l, std::int32_t exclude) {
    ast::node const* group = callback_values(n, d, l).node;
    for (ast::node const* child : group->get_children()) {
        granite::selector s;
        populate_selector(s, *child);
        scale_.selectors.push_back(s);
        scale_.exclude = exclude;
    }
}

void scale_walker::on_group_include(boost::any& n, boost::any& d, boost::any& l) {
    add_group(n, d, l, 0);
}

void scale_walker::on_group_exclude(boost::any& n, boost::any& d, boost::any& l) {
    add_group(n, d, l, 1);
}

void scale_walker::on_scale_model_type(boost::any& n, boost::any& d, boost::any& l) {
    scale_.model_type = callback_values(n, d, l).node->get_value();
}

void scale_walker::on_scale_model_level(boost::any& n, boost::any& d, boost::any& l) {
    // Held in the walker because the level is only a key: read_scale fetches it after the walk to
    // find the master device.
    level_ = callback_values(n, d, l).node->get_value();
}

// ---- expand_walker --------------------------------------------------------------------------

expand_walker::expand_walker(ast::walker& tree, hierarchy::expand& expand) : expand_(expand) {
    register_handler(tree, ast::evNamedValue, this, &expand_walker::on_named_value);
    register_handler(tree, ast::evExpandSearch, this, &expand_walker::on_expand_search);
    register_handler(tree, ast::evExpandUserSupplyMapHigh, this,
                     &expand_walker::on_expand_user_supply_map_high);
    register_handler(tree, ast::evExpandUserSupplyMapLow, this,
                     &expand_walker::on_expand_user_supply_map_low);
    register_handler(tree, ast::evExpandUserSuppliesHigh, this,
                     &expand_walker::on_expand_user_supplies_high);
    register_handler(tree, ast::evExpandUserSuppliesLow, this,
                     &expand_walker::on_expand_user_supplies_low);
    tree.skip_root = true;
}

expand_walker::~expand_walker() = default;

void expand_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    ast::node const* named = callback_values(n, d, l).node;
    std::string const& value = (*named)[0]->get_value();
    std::string const& name = named->get_value();
    // A name outside these three is passed over without a message.
    if (name == "master") {
        expand_.master = value;
    } else if (name == "newmaster") {
        expand_.new_master = value;
    } else if (name == "inst") {
        expand_.inst = value;
    }
}

void expand_walker::on_expand_search(boost::any& n, boost::any& d, boost::any& l) {
    using item = search_list::et_item;
    // Built once, on the first call. The words are matched exactly, so "Model" is unknown here.
    static std::unordered_map<std::string, item> const fsWords{
        {"paramset", search_list::evItemParamset},
        {"subcircuit", search_list::evItemSubcircuit},
        {"model", search_list::evItemModel},
        {"hdl_va_paramset", search_list::evItemHdlVaParamset},
        {"hdl_va_module", search_list::evItemHdlVaModule},
        {"hdl_vams_paramset", search_list::evItemHdlVamsParamset},
        {"hdl_vams_module", search_list::evItemHdlVamsModule},
        {"hdl_v_module", search_list::evItemHdlVModule},
        {"device", search_list::evItemDevice},
        {"native", search_list::evItemNative},
        {"hdl", search_list::evItemHdl},
        {"hdl_va", search_list::evItemHdlVa},
        {"hdl_vams", search_list::evItemHdlVams},
        {"hdl_v", search_list::evItemHdlV},
    };
    ast::node const* search = callback_values(n, d, l).node;
    // The words are added in the order written. An unknown one is reported at the search clause's
    // location, and the loop goes on to the next without throwing.
    for (ast::node const* word : search->get_children()) {
        auto const found = fsWords.find(word->get_value());
        if (found != fsWords.end()) {
            expand_.search_order.add_item(found->second);
        } else {
            error_output("HCO-8", word->get_value(), search->get_parser_info());
        }
    }
}

namespace {

// Fills the map from entry name to supply and gathers the supplies in a set. Entries a to vdd and
// b to vdd give two map entries and one supply.
void add_supply_map(ast::node const& map_node, std::unordered_map<std::string, std::string>& map,
                    std::unordered_set<std::string>& supplies) {
    for (ast::node const* entry : map_node.get_children()) {
        std::string const& supply = (*entry)[0]->get_value();
        // emplace never overwrites, and its second member is false for a key already there, so a
        // repeated key is thrown even if it names the same supply. The key may also come from an
        // earlier clause for the same map. Entries before the repeat stay stored.
        if (!map.emplace(entry->get_value(), supply).second) {
            throw duplicate_supply(entry->get_value(), std::string());
        }
        supplies.insert(supply);
    }
}

// Puts the names into the same set add_supply_map fills for that side, where a repeated name is
// merged and is not an error.
void add_supplies(ast::node const& list, std::unordered_set<std::string>& supplies) {
    for (ast::node const* entry : list.get_children()) {
        supplies.insert(entry->get_value());
    }
}

} // namespace

void expand_walker::on_expand_user_supply_map_high(boost::any& n, boost::any& d, boost::any& l) {
    add_supply_map(*callback_values(n, d, l).node, expand_.supply_map_high, expand_.supplies_high);
}

void expand_walker::on_expand_user_supply_map_low(boost::any& n, boost::any& d, boost::any& l) {
    add_supply_map(*callback_values(n, d, l).node, expand_.supply_map_low, expand_.supplies_low);
}

void expand_walker::on_expand_user_supplies_high(boost::any& n, boost::any& d, boost::any& l) {
    add_supplies(*callback_values(n, d, l).node, expand_.supplies_high);
}

void expand_walker::on_expand_user_supplies_low(boost::any& n, boost::any& d, boost::any& l) {
    add_supplies(*callback_values(n, d, l).node, expand_.supplies_low);
}

// ---- nodeset_walker -------------------------------------------------------------------------

namespace {

constexpr char const* csAllAnalyses = "granite::all_analyses";

} // namespace

// This form starts with the all-analyses key, and an evNodesetAnalysis clause replaces it for the
// values that follow.
nodeset_walker::nodeset_walker(ast::walker& tree, nodesets& sets)
    : nodesets_(&sets), analysis_(csAllAnalyses), analysis_may_change_(true) {
    register_handler(tree, ast::evNodesetAnalysis, this, &nodeset_walker::on_nodeset_analysis);
    register_handler(tree, ast::evNamedValue, this, &nodeset_walker::on_named_value);
}

// This form is bound to one analysis. The evNodesetAnalysis handler is still connected, which
// keeps the walk out of that clause, but its value is not taken.
nodeset_walker::nodeset_walker(ast::walker& tree, nodesets& sets, std::string const& analysis)
    : nodesets_(&sets), analysis_(analysis), analysis_may_change_(false) {
    register_handler(tree, ast::evNodesetAnalysis, this, &nodeset_walker::on_nodeset_analysis);
    register_handler(tree, ast::evNamedValue, this, &nodeset_walker::on_named_value);
}

void nodeset_walker::retarget(nodesets& sets) {
    nodesets_ = &sets;
    // Without this reset, an analysis named by the previous statement would also claim the values
    // of the next one.
    if (analysis_may_change_) {
        analysis_ = csAllAnalyses;
    }
}

void nodeset_walker::on_nodeset_analysis(boost::any& n, boost::any& d, boost::any& l) {
    std::string const& analysis = callback_values(n, d, l).node->get_value();
    if (analysis_may_change_) {
        analysis_ = analysis;
    }
}

void nodeset_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    // Values are kept apart by analysis and then by language, so the same node name in two
    // languages lands in two scopes.
    granite::scope& values = (*nodesets_)[analysis_][get_language_id(v.language)];
    static_cast<void>(extract_named_value(&values, v.node, v.directory, v.language, true));
}

// ---- initial_condition_walker ---------------------------------------------------------------

initial_condition_walker::initial_condition_walker(ast::walker& tree,
                                                   initial_conditions& conditions)
    : conditions_(&conditions), kind_(initial_conditions::evVoltage) {
    // The outer form listens for the two clause types only; the values inside them are read by a
    // second walker of the form below, which listens for named values only, so the nesting stops
    // at one level.
    register_handler(tree, ast::evInitialConditionVoltage, this,
                     &initial_condition_walker::on_initial_condition_voltage);
    register_handler(tree, ast::evInitialConditionCurrent, this,
                     &initial_condition_walker::on_initial_condition_current);
}

initial_condition_walker::initial_condition_walker(ast::walker& tree,
                                                   initial_conditions& conditions,
                                                   initial_conditions::et_type kind)
    : conditions_(&conditions), kind_(kind) {
    register_handler(tree, ast::evNamedValue, this, &initial_condition_walker::on_named_value);
}

initial_condition_walker::~initial_condition_walker() = default;

// Takes effect for an inner walker made earlier as well, since walk_clause passes conditions_ on
// before each walk.
void initial_condition_walker::retarget(initial_conditions& conditions) {
    conditions_ = &conditions;
}

void initial_condition_walker::walk_clause(boost::any& n, boost::any& d, boost::any& l,
                                           initial_conditions::et_type kind) {
    callback_values const v(n, d, l);
    // One inner walker and its tree are made on the first clause and serve voltage and current
    // clauses alike.
    if (!clause_walker_) {
        clause_tree_ = std::make_unique<ast::walker>();
        clause_walker_ =
            std::make_unique<initial_condition_walker>(*clause_tree_, *conditions_, kind);
    }
    // Both have to be set before each walk: the inner walker may still hold the other kind, or the
    // conditions from before a retarget.
    clause_walker_->conditions_ = conditions_;
    clause_walker_->kind_ = kind;
    clause_tree_->real_walk_hierarchy(v.node, v.directory, v.language, clause_tree_->skip_root);
}

void initial_condition_walker::on_initial_condition_voltage(boost::any& n, boost::any& d,
                                                            boost::any& l) {
    walk_clause(n, d, l, initial_conditions::evVoltage);
}

void initial_condition_walker::on_initial_condition_current(boost::any& n, boost::any& d,
                                                            boost::any& l) {
    walk_clause(n, d, l, initial_conditions::evCurrent);
}

void initial_condition_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    granite::scope& values = (*conditions_)[kind_][get_language_id(v.language)];
    static_cast<void>(extract_named_value(&values, v.node, v.directory, v.language, true));
}

// ---- analysis_walker ------------------------------------------------------------------------

analysis_walker::analysis_walker(ast::walker& tree, std::string const& analysis, nodesets& sets)
    : analysis_(analysis), nodesets_(sets) {
    register_handler(tree, ast::evNodeset, this, &analysis_walker::on_nodeset);
    tree.skip_root = true;
}

void analysis_walker::on_nodeset(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    // Uses the fixed-analysis form, so an analysis clause inside the nodeset cannot move its
    // values away from analysis_.
    detail::walk_nested<nodeset_walker>(v.node, v.directory, v.language, nodesets_, analysis_);
}

} // namespace granite::circuit::ast2hco
