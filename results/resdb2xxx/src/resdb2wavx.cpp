// The visualisation file converter: the file, the tree of set contexts, the claiming of result
// contexts and the writing of each filled context.
#include "resdb2xxx/resdb2wavx.h"

#include "output_path.h"

#include <resdbapi/names.h>
#include <resdbapi/set.h>

#include <osprey/event/transmitter.h>
#include <osprey/output/proxy.h>

#include <wavxapi/context.h>
#include <wavxapi/wavxfile.h>

namespace resdb2xxx {

namespace names = resdbapi::names;

resdb2wavx::resdb2wavx() : resdb2wavx("results.wavx") {}

resdb2wavx::resdb2wavx(std::string const& path) : output_path(path) {
    register_events(false);
}

resdb2wavx::resdb2wavx(std::string const& path, bool binary, bool monte_carlo_only)
    : format(binary ? 1 : 0), output_path(path) {
    register_events(monte_carlo_only);
}

resdb2wavx::resdb2wavx(wavxapi::wavxfile* caller_file)
    : file(caller_file), owns_file(false),
      current_context(static_cast<wavxapi::context*>(caller_file)) {
    register_events(false);
}

resdb2wavx::~resdb2wavx() {
    disconnect_all();
    // A conversion that ended in an error never reached finish(): its file object goes
    // without completing anything, as when opening fails.
    if (owns_file)
        delete file;
}

void resdb2wavx::register_events(bool monte_carlo_only) {
    auto on = [this](std::string const& name, void (resdb2wavx::*handler)(boost::any&)) {
        track(
            osprey::event::connect(name, [this, handler](boost::any& e) { (this->*handler)(e); }));
    };
    using names::events::with_suffix;
    using names::events::with_tool_type;
    namespace types = names::types;
    std::string const tool(names::tools::voltaic);
    auto const set_begin = names::events::set_begin;
    auto const set_end = names::events::set_end;
    auto const result = names::events::result;
    if (monte_carlo_only) {
        on(with_tool_type(set_begin, tool, types::change_task),
           &resdb2wavx::resdbapi_set_begin_voltaic);
        on(with_tool_type(set_end, tool, types::change_task),
           &resdb2wavx::resdbapi_set_end_voltaic);
        on(with_tool_type(set_begin, tool, types::monte_carlo),
           &resdb2wavx::resdbapi_set_voltaic_monte_carlo);
        return;
    }
    on(with_suffix(set_begin, tool), &resdb2wavx::resdbapi_set_begin_voltaic);
    on(with_suffix(set_end, tool), &resdb2wavx::resdbapi_set_end_voltaic);
    on(with_tool_type(set_begin, tool, types::pz), &resdb2wavx::resdbapi_set_voltaic_pz);
    on(with_tool_type(set_begin, tool, types::monte_carlo),
       &resdb2wavx::resdbapi_set_voltaic_monte_carlo);
    on(with_tool_type(result, tool, types::ac), &resdb2wavx::resdbapi_result_voltaic_ac);
    on(with_tool_type(result, tool, types::dc), &resdb2wavx::resdbapi_result_voltaic_dc);
    on(with_tool_type(result, tool, types::noise), &resdb2wavx::resdbapi_result_voltaic_noise);
    on(with_tool_type(result, tool, types::op), &resdb2wavx::resdbapi_result_voltaic_op);
    on(with_tool_type(result, tool, types::stb), &resdb2wavx::resdbapi_result_voltaic_stb);
    on(with_tool_type(result, tool, types::transient), &resdb2wavx::resdbapi_result_voltaic_tran);
    on(with_tool_type(result, tool, types::xf), &resdb2wavx::resdbapi_result_voltaic_xf);
    on(with_tool_type(result, tool, types::fourier), &resdb2wavx::resdbapi_result_voltaic_fourier);
    on(with_tool_type(result, tool, types::measure), &resdb2wavx::resdbapi_result_voltaic_measure);
}

void resdb2wavx::check_file(char const* when) {
    if (file == nullptr)
        return;
    if (file->status != 0 || !file->good)
        throw write_error("Unable to " + std::string(when) + " wavx file " + output_path + ": " +
                          file->error_text);
}

void resdb2wavx::init() {
    if (file != nullptr)
        return;
    old_file = detail::remove_old_output_held(output_path, "Unable to remove old wavx file: ");
    claimed_.clear();
    if (output_path == "/dev/null") {
        // The library opens regular files only: the tree is built in a file object that is
        // never opened, so every commit writes nothing and the values are still released.
        file = new wavxapi::wavxfile();
        current_context = file;
        return;
    }
    auto* f =
        new wavxapi::wavxfile(output_path, static_cast<wavxapi::et_format_type>(format), compress);
    file = f;
    current_context = f;
    if (f->status != 0 || !f->good) {
        std::string const text = f->error_text;
        // Nothing was written: the object is dropped without completing anything.
        delete f;
        file = nullptr;
        current_context = nullptr;
        throw write_error("Unable to open wavx file for write: " + output_path + ": " + text);
    }
}

void resdb2wavx::finish() {
    if (old_file.valid())
        old_file.wait();
    if (!owns_file || file == nullptr)
        return;
    wavxapi::wavxfile* f = file;
    file = nullptr;
    current_context = nullptr;
    claimed_.clear();
    int const status = f->close();
    std::string const text = f->error_text;
    delete f;
    if (status != 0)
        throw write_error("Unable to write wavx file " + output_path + ": " + text);
}

void resdb2wavx::resdbapi_set_begin_voltaic(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    if (s->type == names::types::monte_carlo_run)
        return;
    std::string const name = s->name.empty() ? s->id : s->name;
    std::lock_guard guard(context_lock);
    if (current_context == nullptr)
        return;
    wavxapi::context* parent = current_context;
    wavxapi::context* c = nullptr;
    std::string key = name;
    {
        std::lock_guard file_guard(write_lock);
        // Sets of one name share their context; a child of another kind under that name (a
        // result's context) sends the set to the first free key beside it.
        c = parent->obtain_context("set", key, "");
        for (std::uint64_t k = 2; c == nullptr; ++k) {
            key = name + "_" + std::to_string(k);
            c = parent->obtain_context("set", key, "");
        }
    }
    if (key != name)
        osprey::output::proxy("osprey/warn")
            .do_named_packet("RESDB2XXX-2", s->get_unique_name(), name, key);
    current_context = c;
}

void resdb2wavx::resdbapi_set_end_voltaic(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    if (s->type == names::types::monte_carlo_run)
        return;
    std::lock_guard guard(context_lock);
    // The root never moves: an end without its begin (a file opened in the middle of a walk)
    // leaves the context where it is.
    if (current_context != nullptr && current_context != file && current_context->parent != nullptr)
        current_context = current_context->parent;
}

wavxapi::context* resdb2wavx::claim_context(std::string const& kind, std::string const& name,
                                            std::string const& title, resdbapi::set const* set_of) {
    std::string key = name;
    wavxapi::context* c = nullptr;
    {
        std::lock_guard guard(context_lock);
        if (current_context == nullptr)
            throw write_error("No wavx file open for " + output_path);
        auto& taken = claimed_[current_context];
        std::lock_guard file_guard(write_lock);
        if (taken.insert(key).second)
            c = current_context->obtain_context(kind, key, title);
        for (std::uint64_t k = 2; c == nullptr; ++k) {
            key = name + "_" + std::to_string(k);
            if (taken.insert(key).second)
                c = current_context->obtain_context(kind, key, title);
        }
    }
    if (key != name)
        osprey::output::proxy("osprey/warn")
            .do_named_packet("RESDB2XXX-2", set_of != nullptr ? set_of->get_unique_name() : "",
                             name, key);
    return c;
}

void resdb2wavx::write_context(wavxapi::context* c) {
    // The compression runs on this worker, beside the others; the lock covers the copy of the
    // bytes into the file.
    c->pack_data();
    std::lock_guard guard(write_lock);
    c->commit();
    // Releasing values advances the file's tree generation: shared state, so under the lock.
    c->free_data();
    check_file("write");
}

} // namespace resdb2xxx
