/*
 * Collects models while an expansion runs and prints them afterwards. Three listeners, one for
 * each kind of event, look up the announced name in that kind's map and copy the model in when the
 * name is new. Collecting ends once the set is handed out: later events still have their item cast
 * but store nothing.
 */
#include "model_expansion_walker.h"

#include <granite/circuit/flattened/expansion/event_source.h>
#include <granite/circuit/flattened/expansion/model.h>

#include <utility>

namespace granite {

namespace {

using circuit::expansion::event_source;

// The reference is to the announcer's own object, so whatever outlives the callback has to be
// copied out of it, as record_of does.
circuit::expansion::model const& expanded(boost::any& item) {
    return *boost::any_cast<circuit::expansion::model const*>(item);
}

model record_of(circuit::expansion::model const& m) {
    return model(m.name, m.master, m.polarity, m.parameters);
}

void print_kind(std::ostream& os, char const* title, char const* underline,
                std::map<std::string, model> const& kind) {
    if (kind.empty()) {
        return;
    }
    os << title << "\n" << underline << "\n";
    for (auto const& [name, m] : kind) {
        m.dump_report(os);
    }
    os << "\n";
}

} // namespace

model::model(std::string name, std::string device_type, std::string polarity,
             granite::scope const& parameters)
    : name_(std::move(name)), device_type_(std::move(device_type)), polarity_(std::move(polarity)),
      parameters_(parameters) {
    // The expander's scope chain dies with the expansion; the report needs the values only.
    parameters_.set_parent(nullptr);
}

model::~model() = default;

void model::dump_report(std::ostream& os) const {
    os << name_ << " " << device_type_ << " " << polarity_ << " " << parameters_ << "\n\n";
}

void models::dump_report(std::ostream& os) const {
    print_kind(os, "Full Models", "===========", full_);
    print_kind(os, "Base Models", "===========", base_);
    print_kind(os, "Override Models", "===============", override_);
}

model_expansion_walker::model_expansion_walker(event_source& source)
    : models_(std::make_unique<models>()) {
    // The inner lambda outlives this constructor, so it holds the handler by value. It also holds
    // this object's address, which must therefore stay the same while events can fire.
    auto listen = [&](event_source::et_callback_type kind,
                      void (model_expansion_walker::*handler)(boost::any&, boost::any&)) {
        source.register_callback(
            kind, event_source::listener_2([this, handler](boost::any& status, boost::any& item) {
                (this->*handler)(status, item);
            }));
    };
    listen(event_source::evModelFull, &model_expansion_walker::on_model_full);
    listen(event_source::evModelBase, &model_expansion_walker::on_model_base);
    listen(event_source::evModelOverride, &model_expansion_walker::on_model_override);
}

model_expansion_walker::~model_expansion_walker() = default;

// Moving from the unique_ptr leaves it null, which is why each listener tests models_ before using
// it.
std::unique_ptr<models> model_expansion_walker::get_models() {
    return std::move(models_);
}

void model_expansion_walker::on_model_full(boost::any& /*status*/, boost::any& item) {
    auto const& m = expanded(item);
    // The map would keep the first model of a name anyway; asking first spares building a record,
    // with its copy of the scope, for each repeat.
    if (models_ && !models_->has_full_model(m.name)) {
        models_->add_full_model(record_of(m));
    }
}

void model_expansion_walker::on_model_base(boost::any& /*status*/, boost::any& item) {
    auto const& m = expanded(item);
    // Only base names are compared here: a name already stored as a full model still gets its own
    // base record.
    if (models_ && !models_->has_base_model(m.name)) {
        models_->add_base_model(record_of(m));
    }
}

void model_expansion_walker::on_model_override(boost::any& /*status*/, boost::any& item) {
    auto const& m = expanded(item);
    // If one name is announced twice as an override with different parameters, the report shows
    // the parameters of the first announcement.
    if (models_ && !models_->has_override_model(m.name)) {
        models_->add_override_model(record_of(m));
    }
}

} // namespace granite
