/*
 * Keeps the state of dialog controls in memory and passes user actions on to registered handlers.
 * The kind of a control decides which state its text value is read from and written to: a check
 * mark, a selection or plain text. Setting a value from code runs no handlers; UserEnter and
 * UserClick change the state first and then run them, so handlers see the new value. TControlSet
 * owns the controls and finds them by exact name.
 */
#include "lumenta/netlist/dialog_controls.h"

#include "lumenta/netlist/xspice_util.h"

namespace lumenta {

std::string TDialogControl::Value() const {
    if (kind_ == et_control_kind::check_box) {
        return checked_ ? "True" : "False";
    }
    if (kind_ == et_control_kind::list_box) {
        std::string selected;
        // Both sizes bound the loop because Items and Selected are separate vectors that can
        // differ in length. Items A, B, C with the first and last selected give A|C.
        for (std::size_t i = 0; i < Items.size() && i < Selected.size(); ++i) {
            if (Selected[i]) {
                selected += (selected.empty() ? "" : "|") + Items[i];
            }
        }
        return selected;
    }
    return text_;
}

void TDialogControl::SetValue(std::string_view value) {
    switch (kind_) {
    case et_control_kind::check_box:
        checked_ = XSpice_Util::UpperCase(value) == "TRUE";
        return;
    case et_control_kind::drop_down: {
        // The match is exact, including case. An unknown value leaves the index at -1 and is kept
        // as text only when the control is Editable, so Items must be filled before a value is
        // set.
        item_index_ = -1;
        for (std::size_t i = 0; i < Items.size(); ++i) {
            if (Items[i] == value) {
                item_index_ = static_cast<int>(i);
                break;
            }
        }
        text_ = (item_index_ >= 0 || Editable) ? std::string(value) : std::string();
        return;
    }
    case et_control_kind::list_box: {
        // The old selection is dropped first, so the value describes the whole selection. A|C
        // selects A and C; names not in Items are ignored.
        Selected.assign(Items.size(), false);
        std::string_view rest = value;
        while (!rest.empty()) {
            std::size_t const bar = rest.find('|');
            std::string_view const name = rest.substr(0, bar);
            for (std::size_t i = 0; i < Items.size(); ++i) {
                if (Items[i] == name) {
                    Selected[i] = true;
                }
            }
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
        return;
    }
    default:
        text_ = value;
        return;
    }
}

void TDialogControl::SetItemIndex(int index) {
    if (index < 0 || index >= static_cast<int>(Items.size())) {
        item_index_ = -1;
        // An Editable control keeps its typed text when no item is chosen; otherwise the text
        // would no longer match any item and is cleared.
        if (!Editable) {
            text_.clear();
        }
        return;
    }
    item_index_ = index;
    text_ = Items[static_cast<std::size_t>(index)];
}

void TDialogControl::OnChange(std::function<void()> handler) {
    if (handler) {
        change_.push_back(std::move(handler));
    }
}

void TDialogControl::OnExit(std::function<void()> handler) {
    if (handler) {
        exit_.push_back(std::move(handler));
    }
}

void TDialogControl::OnClick(std::function<void()> handler) {
    if (handler) {
        click_.push_back(std::move(handler));
    }
}

void TDialogControl::run(std::vector<std::function<void()>> const& handlers) {
    // A handler may add handlers to the control: run the ones present at the start.
    std::vector<std::function<void()>> const copy = handlers;
    for (auto const& handler : copy) {
        handler();
    }
}

// Returns false without any change for a disabled or hidden control, or for a value outside a
// fixed list. Exit handlers run last, so one that normalises the value has the final word.
bool TDialogControl::UserEnter(std::string_view value) {
    if (!enabled_ || !visible_) {
        return false;
    }
    if (kind_ == et_control_kind::drop_down && !Editable) {
        bool found = false;
        for (std::string const& item : Items) {
            found = found || item == value;
        }
        if (!found) {
            return false;
        }
    }
    SetValue(value);
    run(change_);
    if (kind_ == et_control_kind::check_box) {
        run(click_);
    }
    run(exit_);
    return true;
}

bool TDialogControl::UserClick() {
    if (!enabled_ || !visible_) {
        return false;
    }
    if (kind_ == et_control_kind::check_box) {
        // The mark flips before the handlers run, so they read the new state. Exit handlers are
        // not run by a click.
        checked_ = !checked_;
        run(change_);
    }
    run(click_);
    return true;
}

TDialogControl& TControlSet::Add(std::string const& name, et_control_kind kind) {
    // A second Add with the same name returns the existing control and ignores the kind passed.
    if (TDialogControl* existing = Find(name)) {
        return *existing;
    }
    // Controls are held by pointer, so references handed out earlier stay valid when the vector
    // grows.
    controls_.push_back(std::make_shared<TDialogControl>(name, kind));
    return *controls_.back();
}

TDialogControl* TControlSet::Find(std::string_view name) const {
    for (auto const& control : controls_) {
        if (control->Name() == name) {
            return control.get();
        }
    }
    return nullptr;
}

std::vector<std::string> TControlSet::Names() const {
    std::vector<std::string> names;
    names.reserve(controls_.size());
    for (auto const& control : controls_) {
        names.push_back(control->Name());
    }
    return names;
}

} // namespace lumenta
