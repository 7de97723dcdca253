// Spectre independent sources: the "type" of a vsource or isource chooses a native waveform
// function, which takes the translated waveform parameters.
#include "spectre_driver.h"

#include <granite/ast/node.h>
#include <granite/util/string.h>

#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace granite_parser_implementation {

namespace {

using granite::ast::node;
using node_ptr = std::unique_ptr<node>;

bool is_waveform_kind(std::string const& type) {
    return type == "pulse" || type == "pwl" || type == "sine" || type == "exp" || type == "bit";
}

// A parameter without a value reads as an empty text, so a bare "type" matches no waveform kind
// and an empty pwlperiod asks for no repetition.
std::string value_text(node const* parameter) {
    return parameter->has_children() ? (*parameter)[0]->get_value() : std::string();
}

// The last named value child of the name (null without one).
node* last_parameter(node const* parent, std::string const& name) {
    // The node found stays owned by the parent, yet it is returned non-const because the bit
    // source rewrites its "rpttimes" and "pattern" arguments in place.
    node* found = nullptr;
    if (parent->has_children())
        for (node* child : parent->get_children())
            if (child->get_type() == granite::ast::evNamedValue && child->get_value() == name)
                found = child;
    return found;
}

// Takes the instance's children out, owned, for a rebuild.
std::vector<node_ptr> take_children_of(node* instance) {
    std::vector<node_ptr> owned;
    if (!instance->has_children())
        return owned;
    // The children go through a local node so that the instance is left empty and can take back,
    // in order, the ones its caller keeps. Whatever the caller does not release is freed with the
    // returned vector.
    node holder;
    holder.take_children(*instance);
    for (node* child : holder.get_children())
        owned.emplace_back(child);
    // The pointers now belong to the vector; the list has to be emptied before the holder is
    // destroyed, or the nodes would be freed twice.
    holder.get_children().clear();
    return owned;
}

// The number the text is, when it is one.
std::optional<double> number_of(std::string const& text) {
    // A parameter name or an expression makes the conversion throw; the empty result sends the pwl
    // code to a comparison of texts instead.
    try {
        return granite::util::string::to_double(text);
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

// The leading integer of the text as a stream reads it (sign and digits); 0 without one. Very
// large counts saturate.
long long leading_integer(std::string const& text) {
    // Reading stops at the first character that is no digit: "3.7" gives 3, "-12x" gives -12 and
    // "n" gives 0.
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    bool digits = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        digits = true;
        // Once the value has 16 digits further ones are skipped, so it stays below 1e16 and
        // neither this step nor the later r + 1 can overflow.
        if (value < 1000000000000000LL)
            value = value * 10 + (text[at] - '0');
    }
    if (!digits)
        return 0;
    return negative ? -value : value;
}

} // namespace

// Rebuilds the instance child by child, noting the last "type" on the way. The waveform
// translation comes after the loop because it needs the complete set of parameters, including
// those written before "type".
void spectre_driver::prepare_independent_source(location const& where, node* instance) {
    std::string type;
    std::vector<node_ptr> children = take_children_of(instance);
    for (node_ptr& child : children) {
        if (child->get_type() == granite::ast::evNamedValue && child->get_value() == "type") {
            // A "type" of "dc" is not put back and is freed with the vector; another type returns
            // to the instance, and for a waveform kind the translation then deals with it.
            type = value_text(child.get());
            if (type == "dc")
                continue;
        }
        instance->add_child(child.release());
    }
    // Only the waveform kinds: the element keys of the table are no waveforms.
    if (is_waveform_kind(type))
        translate_special_function(where, type, instance);
}

// Splits the instance's children in two: parameters with a table entry for this type become
// arguments of the waveform node under their native names, the rest return to the instance. The
// waveform is added last, after the children that were kept.
void spectre_driver::translate_special_function(location const& where, std::string const& type,
                                                node* instance) {
    // The table is asked for the type itself to get the function's name; without an entry the
    // Spectre word is used unchanged.
    auto const [named, function_name] = translate_param(type, type);
    auto waveform =
        std::make_unique<node>(granite::ast::evSpecialFunction, named ? function_name : type);
    // This has to run before the children are taken, since it looks up "wave", "pwlperiod" and
    // "file" on the instance.
    if (type == "pwl")
        extract_pwl_waveform(where, instance, waveform.get());
    std::vector<node_ptr> children = take_children_of(instance);
    for (node_ptr& child : children) {
        if (child->get_type() != granite::ast::evNamedValue) {
            instance->add_child(child.release());
            continue;
        }
        std::string const name = child->get_value();
        // The target is either a native argument name or one of three "voltaic::" markers. A
        // marked parameter is not released, so it disappears with the vector, with or without a
        // warning.
        auto const [found, target] = translate_param(type, name);
        if (!found) {
            // A "type" without a table entry is dropped here: the function's name already carries
            // it.
            if (name != "type")
                instance->add_child(child.release());
        } else if (target == "voltaic::not_support") {
            context_warning(where, "parameter " + name + " is not supported yet!");
        } else if (target == "voltaic::ignore") {
            context_warning(where, "parameter " + name + " is ignored!");
        } else if (target != "voltaic::ignore_silent") {
            node* argument = waveform->add_child(granite::ast::evNamedValue, target);
            if (child->has_children())
                argument->take_children(*child);
        }
    }
    // The translated name is passed, which is why the checks there are for "sin" and "pbit" and
    // not for Spectre's "sine" and "bit".
    post_process_special_function(where, waveform->get_value(), waveform.get());
    instance->add_child(waveform.release());
}

// Turns the point list of "wave" into numbered time and value arguments, then adds the repetition
// and the count. With points (0, 0) and (1e-6, 5) and a pwlperiod of 2e-6, the added point is t2 =
// 2e-6 and v2 = 5, "periodic" is 1 and num_points is 3.
void spectre_driver::extract_pwl_waveform(location const& where, node const* instance,
                                          node* waveform) {
    node const* period = last_parameter(instance, "pwlperiod");
    node const* wave = last_parameter(instance, "wave");
    if (wave == nullptr) {
        context_warning(where, last_parameter(instance, "file") != nullptr
                                   ? "PWL file not currently supported."
                                   : "No PWL data found for source.");
        return;
    }
    // The points sit two levels down, under the value of "wave". Both levels are checked because
    // the code below indexes them directly.
    if (!wave->has_children() || !(*wave)[0]->has_children()) {
        context_warning(where,
                        "The wave of PWL source " + instance->get_value() + " holds no points.");
        return;
    }
    auto const& elements = (*wave)[0]->get_children();
    // Times and values alternate, so there are half as many points as elements, and the last time
    // is at 2n - 2.
    std::size_t n = elements.size() / 2;
    extract_vector_data(wave, waveform, "t", "v", 0);
    std::string const p = period != nullptr ? value_text(period) : std::string();
    if (!p.empty() && n > 0) {
        // The period against the last point's time: beyond it the wave is extended by a point
        // at the period with the last value, at it the wave repeats as it stands.
        node const* last_time = elements[2 * n - 2];
        auto const period_value = number_of(p);
        auto const last_value = number_of(last_time->get_value());
        bool extend = false;
        bool periodic = true;
        if (period_value && last_value) {
            extend = *period_value > *last_value;
            // A period that ends before the last point would cut the wave, so the source gets its
            // points but no "periodic" argument.
            if (*period_value < *last_value) {
                periodic = false;
                context_warning(where, "pwlperiod " + p + " of source " + instance->get_value() +
                                           " is shorter than its wave (last time " +
                                           last_time->get_value() + "): the wave is not repeated.");
            }
        } else {
            // When either side is no plain number only equal texts count as the same time.
            // Otherwise the period is assumed to lie beyond the last point.
            extend = p != last_time->get_value();
        }
        if (extend) {
            node const* period_node = (*period)[0];
            node const* last = elements.back();
            waveform->add_named_value("t" + std::to_string(n), period_node->get_type(),
                                      period_node->get_value());
            waveform->add_named_value("v" + std::to_string(n), last->get_type(), last->get_value());
            ++n;
        }
        if (periodic)
            waveform->add_named_value("periodic", granite::ast::evIntegerValue, "1");
    }
    waveform->add_named_value("num_points", granite::ast::evIntegerValue, std::to_string(n));
}

void spectre_driver::post_process_special_function(location const& where,
                                                   std::string const& function, node* waveform) {
    if (!waveform->has_children())
        return;
    if (function == "sin") {
        // The native function needs its offset, which Spectre's sinedc leaves at 0 by default.
        if (last_parameter(waveform, "vo") == nullptr)
            waveform->add_named_value("vo", granite::ast::evIntegerValue, "0");
        // The second tone's offset and delay only for a source that has a second tone.
        if (last_parameter(waveform, "va2") == nullptr)
            return;
        // The second tone starts with the first one's delay, so "td" is copied to "td2" when it
        // has a value. The loop ends right after the copy because the list being walked has just
        // grown.
        for (node const* argument : waveform->get_children())
            if (argument->get_type() == granite::ast::evNamedValue &&
                argument->get_value() == "td" && argument->has_children()) {
                waveform->add_named_value("td2", (*argument)[0]->get_type(),
                                          (*argument)[0]->get_value());
                break;
            }
        waveform->add_named_value("vo2", granite::ast::evIntegerValue, "0");
        return;
    }
    if (function != "pbit")
        return;
    node* repeats = last_parameter(waveform, "rpttimes");
    node* pattern = last_parameter(waveform, "pattern");
    // Without a repeat count the pattern is left as it is and marked as played once.
    if (repeats == nullptr || !repeats->has_children()) {
        waveform->add_named_value("nonperiodic", granite::ast::evIntegerValue, "1");
        return;
    }
    long long const r = leading_integer(value_text(repeats));
    // The node of the count is reused as the "nonperiodic" flag, 0 for a negative count and 1
    // otherwise, which is why the count is read into r beforehand.
    repeats->set_value("nonperiodic");
    (*repeats)[0]->set_value(r < 0 ? "0" : "1");
    if (r <= 0 || pattern == nullptr || !pattern->has_children())
        return;
    std::string const bits = (*pattern)[0]->get_value();
    if (bits.empty())
        return;
    // The count is of repeats after the first pass: rpttimes 3 with the pattern "1010" gives 4
    // copies, 16 bits.
    auto copies = static_cast<std::uint64_t>(r) + 1;
    // The division relies on the check for an empty pattern above.
    std::uint64_t const most = csMaxPatternBits / bits.size();
    if (copies > most) {
        context_warning(where, "rpttimes " + value_text(repeats) + " of the bit source repeats " +
                                   "its pattern beyond " + std::to_string(csMaxPatternBits) +
                                   " bits: it is repeated " + std::to_string(most) + " times.");
        // A single pattern longer than the limit gives most == 0; it is kept whole, once, and not
        // cut.
        copies = most == 0 ? 1 : most;
    }
    std::string repeated;
    repeated.reserve(bits.size() * copies);
    for (std::uint64_t i = 0; i < copies; ++i)
        repeated += bits;
    (*pattern)[0]->set_value(repeated);
}

} // namespace granite_parser_implementation
