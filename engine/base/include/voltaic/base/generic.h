// Netlist items for programmatic use: `generic` has a name, a source location and named
// parameters of any type; `generic_control` also holds a tree of analysis and control commands
// with a parameter scope of their own. The device layer's parameter objects read a generic
// item's parameters (voltaic::devices::parameter::init_params).
//
//   voltaic::generic_control job("job", "a.cir");
//   auto* tran = job.new_anal_command("tran", voltaic::anal_id::evTran);
//   tran->scope.set_param("tstop", 1e-6, false);
//   tran->resolve_scope(globals);
//
// Problems are reported as text on standard output; nothing here throws on its own.
#pragma once

#include "voltaic/base/anal_id.h"
#include "voltaic/base/control_id.h"
#include "voltaic/base/export.h"

#include "granite/params/scope.h"

#include <boost/any.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace voltaic {

class VOLTAIC_SOLVER_API generic {
public:
    generic() = default;
    explicit generic(std::string item_name) : name(std::move(item_name)) {}
    generic(std::string item_name, std::string item_file)
        : file(std::move(item_file)), name(std::move(item_name)) {}
    generic(generic const&) = default;
    generic& operator=(generic const&) = default;
    virtual ~generic();

    // 0: a plain item.
    [[nodiscard]] virtual std::int32_t get_container_type() const;

    // "lines 12-14 in file a.cir" when the first line is below the last, else "line 7 in file
    // a.cir".
    [[nodiscard]] std::string get_location_str() const;

    // Stores the parameter unless the name is taken: the first value stays and
    // "!ERROR! parameter repeted: <name>" and "        for instance: <item>" are printed.
    void add_parameter(std::string const& name, double value);
    void add_parameter(std::string const& name, std::int32_t value);
    void add_parameter(std::string const& name, std::string const& value);
    void add_parameter(std::string const& name, boost::any const& value);

    // "name = value" per parameter in name order, ", " between them and a line end with four
    // blanks after every fourth, a line end at the end; values other than integers and reals
    // print nothing after " = ".
    void print_parameters() const;

    std::int32_t first_line = 0;
    std::int32_t last_line = 0;
    std::string file;
    std::string name;
    std::map<std::string, boost::any> parameters;
};

class VOLTAIC_SOLVER_API generic_control : public generic {
public:
    generic_control() = default;
    generic_control(std::string item_name, anal_id::et_anal kind)
        : generic(std::move(item_name)), analysis_kind(kind) {}
    generic_control(std::string item_name, control_id::et_control kind)
        : generic(std::move(item_name)), control_kind(kind) {}
    generic_control(std::string item_name, std::string item_file)
        : generic(std::move(item_name), std::move(item_file)) {}
    generic_control(generic_control const&) = delete;
    generic_control& operator=(generic_control const&) = delete;
    ~generic_control() override; // deletes the commands it holds

    // 3: a control container.
    [[nodiscard]] std::int32_t get_container_type() const override;

    // A new analysis command of the kind, appended (several of one kind may exist).
    generic_control* new_anal_command(std::string const& command_name, anal_id::et_anal kind);
    // Kinds 4, 5 and 6 always get a new command; any other kind gets one the first time and
    // the first command of that kind afterwards (whatever the name), or null when the mask
    // says one exists but none is found. A kind outside 0 to 31 always gets a new command.
    generic_control* new_ctrl_command(std::string const& command_name, control_id::et_control kind);

    // The scope becomes this item's scope overriding the parent, resolved; false after
    // "Error! Unresolved expression in <name>" on standard output.
    bool resolve_scope(granite::scope const& parent);

    std::list<generic_control*> analysis_commands;
    std::list<generic_control*> control_commands;
    anal_id::et_anal analysis_kind = anal_id::evNone;
    control_id::et_control control_kind = control_id::evNone;
    std::uint32_t control_mask = 0; // bit k: a control command of kind k exists
    granite::scope scope;
};

} // namespace voltaic
