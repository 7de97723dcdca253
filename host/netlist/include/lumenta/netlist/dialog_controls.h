// The controls of the analysis set-up dialog on the host's control model: each has a name,
// a value text, enabled and visible states and the events the dialog's code handles. The host
// (or a test) acts as the user through UserEnter and UserClick, which fire the events the way
// typing into a control and leaving it, or clicking it, does.
#pragma once

#include <host/sdk/controls.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

enum class et_control_kind { edit, check_box, drop_down, list_box, button, label };

class TDialogControl final : public host::sdk::IControl {
public:
    TDialogControl(std::string name, et_control_kind kind) : name_(std::move(name)), kind_(kind) {}

    [[nodiscard]] std::string Name() const override { return name_; }
    [[nodiscard]] et_control_kind Kind() const { return kind_; }
    // The text of an edit or drop-down, "True"/"False" of a check box, the selected items of a
    // list box joined by "|", a caption otherwise.
    [[nodiscard]] std::string Value() const override;
    // Sets the value without events; a fixed drop-down shows the item of that text (none when
    // it has none), a check box is checked for "True" in any case, a list box selects the
    // items named in a "|"-separated text.
    void SetValue(std::string_view value) override;
    [[nodiscard]] bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    [[nodiscard]] bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    void OnChange(std::function<void()> handler) override;
    void OnExit(std::function<void()> handler);
    void OnClick(std::function<void()> handler);

    [[nodiscard]] bool Checked() const { return checked_; }
    void SetChecked(bool checked) { checked_ = checked; }
    [[nodiscard]] int ItemIndex() const { return item_index_; }
    // Shows the item at the index (-1: none).
    void SetItemIndex(int index);

    // The user types the value (or picks the item, or sets the check) and leaves the control:
    // the change, click (check boxes) and exit events run. Refused (false) for a disabled
    // control, or a fixed drop-down given a text that is none of its items.
    bool UserEnter(std::string_view value);
    // The user clicks: a check box toggles and runs its change events; then the click events
    // run. Refused (false) for a disabled control.
    bool UserClick();

    std::vector<std::string> Items; // drop-downs and list boxes
    std::vector<bool> Selected;     // list boxes: the selected items
    bool Editable = true;           // drop-downs: whether text may be typed
    bool ReadOnly = false;          // edits

private:
    static void run(std::vector<std::function<void()>> const& handlers);

    std::string name_;
    et_control_kind kind_;
    std::string text_;
    bool checked_ = false;
    int item_index_ = -1;
    bool enabled_ = true;
    bool visible_ = true;
    std::vector<std::function<void()>> change_;
    std::vector<std::function<void()>> exit_;
    std::vector<std::function<void()>> click_;
};

// The controls of one dialog by name ("Transient.Edit_StopTime"), in creation order.
class TControlSet {
public:
    // Creates the control; an existing name gives the existing control.
    TDialogControl& Add(std::string const& name, et_control_kind kind);
    [[nodiscard]] TDialogControl* Find(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> Names() const;

private:
    std::vector<std::shared_ptr<TDialogControl>> controls_;
};

} // namespace lumenta
