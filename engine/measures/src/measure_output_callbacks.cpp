#include "voltaic/measures/measure_output_callbacks.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/result_records.h"

#include <osprey/event/transmitter.h>

#include <boost/any.hpp>

#include <string>

namespace voltaic {
class save_restore;
}

namespace voltaic::output {

measure_output_callbacks::measure_output_callbacks(measurements& store, osprey::id const& run,
                                                   output_id const& oid)
    : engine(store), run_id(run), output(oid)
{
    track(osprey::event::connect(
        "output::node_results", [this](boost::any& r, boost::any& o, boost::any& payload) {
            if (matches(r, o)) {
                engine.extract_node_results(*boost::any_cast<node_results*>(payload));
            }
        }));
    track(osprey::event::connect("output::analysis_result", [this](boost::any& r, boost::any& o,
                                                                   boost::any& name,
                                                                   boost::any& id) {
        if (matches(r, o)) {
            std::string const text = boost::any_cast<std::string>(name);
            engine.add_analysis_result(text, boost::any_cast<result_id>(id));
        }
    }));
    track(osprey::event::connect(
        "output::analysis_results", [this](boost::any& r, boost::any& o, boost::any& payload) {
            if (matches(r, o)) {
                engine.extract_analysis_results(*boost::any_cast<analysis_results const*>(payload));
            }
        }));
    track(osprey::event::connect("output::save_restart", [this](boost::any& r, boost::any& o,
                                                                boost::any& data,
                                                                boost::any& flag) {
        if (matches(r, o)) {
            bool* ok = boost::any_cast<bool*>(flag);
            auto* target = boost::any_cast<save_restore*>(data);
            bool const saved = target != nullptr && engine.save_measure_data(*target);
            *ok = *ok && saved;
        }
    }));
    track(osprey::event::connect("output::restore_restart", [this](boost::any& r, boost::any& o,
                                                                   boost::any& data,
                                                                   boost::any& flag) {
        if (matches(r, o)) {
            bool* ok = boost::any_cast<bool*>(flag);
            auto* source = boost::any_cast<save_restore*>(data);
            bool const restored = source != nullptr && engine.restore_measure_data(*source);
            *ok = *ok && restored;
        }
    }));
}

measure_output_callbacks::~measure_output_callbacks() = default;

bool measure_output_callbacks::matches(boost::any& run, boost::any& oid) const
{
    if (!(boost::any_cast<osprey::id>(run) == run_id)) {
        return false;
    }
    // By reference: every published point asks, and a copy would copy the two texts.
    output_id const& other = boost::any_cast<output_id const&>(oid);
    return other.serial == output.serial && other.name == output.name &&
           other.title == output.title && other.kind == output.kind;
}

std::uint64_t measure_output_callbacks::get_mem_usage() const
{
    return sizeof(*this) + output.name.capacity() + output.title.capacity();
}

} // namespace voltaic::output
