// The models walker under a fake expander that fires model events by hand.
#include "model_expansion_walker.h"

#include <granite/circuit/flattened/expansion/event_source.h>
#include <granite/circuit/flattened/expansion/model.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/util/status.h>

#include <boost/signals2/signal.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace gc = granite::circuit;
using gc::expansion::event_source;

// Keeps the listeners of each kind and fires them as the expander does: the status, then a
// const pointer to the item.
class fake_expander : public event_source {
public:
    fake_expander() : event_source(database_) {}

    boost::signals2::connection register_callback(et_callback_type, listener_1) override {
        return {};
    }
    boost::signals2::connection register_callback(et_callback_type kind, listener_2 l) override {
        return signals_[kind].connect(l);
    }
    void fire(et_callback_type kind, gc::expansion::model const& m) {
        boost::any status = &status_;
        boost::any item = &m;
        signals_[kind](status, item);
    }
    [[nodiscard]] std::size_t listeners(et_callback_type kind) {
        return signals_[kind].num_slots();
    }

private:
    gc::hierarchical database_;
    granite::status status_;
    std::map<et_callback_type, boost::signals2::signal<void(boost::any&, boost::any&)>> signals_;
};

gc::expansion::model expanded(std::string const& name, std::string const& master,
                              std::string const& polarity, double vto) {
    gc::expansion::model m(name);
    m.master = master;
    m.polarity = polarity;
    m.parameters.set_param("vto", vto, false);
    return m;
}

std::string report_of(granite::models const& kept) {
    std::ostringstream os;
    kept.dump_report(os);
    return os.str();
}

// Would catch: a second announcement replacing the first, the scope keeping the expander's
// parent chain, or the fields out of order.
TEST(model_walker, first_announcement_of_a_name_counts) {
    fake_expander source;
    granite::model_expansion_walker walker(source);
    source.fire(event_source::evModelFull, expanded("mod(nch)", "mos1", "n", 0.7));
    source.fire(event_source::evModelFull, expanded("mod(nch)", "mos2", "p", 0.9));
    std::unique_ptr<granite::models> const kept = walker.get_models();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(report_of(*kept), "Full Models\n===========\n"
                                "mod(nch) mos1 n {params[vto=0.7],funcs[],parent[]}\n\n\n");
}

// Would catch: the three kinds sharing one map, an empty kind printing its title, or a kind
// listened to that the report does not show (mismatch, aged).
TEST(model_walker, kinds_apart_in_full_base_override_order) {
    fake_expander source;
    granite::model_expansion_walker walker(source);
    EXPECT_EQ(source.listeners(event_source::evModelMismatch), 0U);
    EXPECT_EQ(source.listeners(event_source::evModelAged), 0U);
    source.fire(event_source::evModelOverride, expanded("b", "mos1", "", 2));
    source.fire(event_source::evModelOverride, expanded("a", "mos1", "", 1));
    source.fire(event_source::evModelFull, expanded("b", "mos1", "", 3));
    std::unique_ptr<granite::models> const kept = walker.get_models();
    EXPECT_TRUE(kept->has_full_model("b"));
    EXPECT_TRUE(kept->has_override_model("b"));
    EXPECT_FALSE(kept->has_base_model("b"));
    EXPECT_EQ(report_of(*kept), "Full Models\n===========\n"
                                "b mos1  {params[vto=3],funcs[],parent[]}\n\n\n"
                                "Override Models\n===============\n"
                                "a mos1  {params[vto=1],funcs[],parent[]}\n\n"
                                "b mos1  {params[vto=2],funcs[],parent[]}\n\n\n");
}

// Would catch: a walker that leaks its models when nobody takes them (the sanitizer build
// reports the leak), or one that deletes models it handed out.
TEST(model_walker, owns_its_models_until_handed_out) {
    fake_expander source;
    std::unique_ptr<granite::models> kept;
    {
        granite::model_expansion_walker kept_walker(source);
        kept = kept_walker.get_models();
    }
    { granite::model_expansion_walker dropped(source); }
    EXPECT_EQ(report_of(*kept), "");
}

} // namespace
