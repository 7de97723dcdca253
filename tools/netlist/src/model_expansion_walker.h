// The models an expansion resolves, kept for the netlist tool's report. The expander announces
// every model it resolves as a full, a base or an override model; the walker keeps the first
// model of each name of each kind and never changes the expansion:
//
//   model_expansion_walker seen(expander);        // after the expansion walker, same expander
//   expander.expand_hierarchy();
//   std::unique_ptr<models> kept(seen.get_models());
//   kept->dump_report(os);
#pragma once

#include <granite/params/scope.h>

#include <boost/any.hpp>

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace granite::circuit::expansion {
class event_source;
}

namespace granite {

// One model as the report shows it; its scope is a detached copy (no parent).
class model {
public:
    model(std::string name, std::string device_type, std::string polarity,
          granite::scope const& parameters);
    model(model const&) = default;
    model& operator=(model const&) = default;
    ~model();

    [[nodiscard]] std::string const& get_name() const { return name_; }
    [[nodiscard]] std::string const& get_device_type() const { return device_type_; }
    [[nodiscard]] std::string const& get_polarity() const { return polarity_; }
    [[nodiscard]] granite::scope const& get_parameters() const { return parameters_; }

    // "<name> <type> <polarity> <scope>", a line end and an empty line.
    void dump_report(std::ostream& os) const;

private:
    std::string name_;
    std::string device_type_;
    std::string polarity_; // "n", "p" or as the netlist gave it; empty when none
    granite::scope parameters_;
};

// The full, base and override models by name; a name met again keeps its first model.
class models {
public:
    void add_full_model(model const& m) { full_.emplace(m.get_name(), m); }
    void add_base_model(model const& m) { base_.emplace(m.get_name(), m); }
    void add_override_model(model const& m) { override_.emplace(m.get_name(), m); }
    [[nodiscard]] bool has_full_model(std::string const& name) const {
        return full_.count(name) != 0;
    }
    [[nodiscard]] bool has_base_model(std::string const& name) const {
        return base_.count(name) != 0;
    }
    [[nodiscard]] bool has_override_model(std::string const& name) const {
        return override_.count(name) != 0;
    }

    // "Full Models", "Base Models", "Override Models", each under its underline with its models
    // in name order and an empty line; a kind without models prints nothing.
    void dump_report(std::ostream& os) const;

private:
    std::map<std::string, model> full_;
    std::map<std::string, model> base_;
    std::map<std::string, model> override_;
};

class model_expansion_walker {
public:
    // Listens to the full-, base- and override-model events (not to mismatch or aged models).
    // The walker keeps no handle on the connections: destroy it before the expander and fire
    // nothing after that.
    explicit model_expansion_walker(circuit::expansion::event_source& source);
    model_expansion_walker(model_expansion_walker const&) = delete;
    model_expansion_walker& operator=(model_expansion_walker const&) = delete;
    // Deletes the models unless they were handed out.
    virtual ~model_expansion_walker();

    // Hands the models out: the caller owns them from now on (a second call gives null).
    [[nodiscard]] std::unique_ptr<models> get_models();

    // The listeners: the status (not read) and a circuit::expansion::model const*; another type
    // in the item throws boost::bad_any_cast.
    void on_model_full(boost::any& status, boost::any& item);
    void on_model_base(boost::any& status, boost::any& item);
    void on_model_override(boost::any& status, boost::any& item);

private:
    std::unique_ptr<models> models_;
};

} // namespace granite
