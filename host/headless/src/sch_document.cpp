/*
 * Holds the objects of one schematic sheet in the order they were registered, and edits, compiles,
 * saves and dumps them. Registration admits only objects that have a record, and the other methods
 * rely on that when they go through record_of to move, select or measure an object. Nets are not
 * stored: each compile works them out anew, joining objects that touch at one point or carry the
 * same label text. The dump draws on all of this, writing the sheet, the objects, the fonts and
 * the compiled nets as text.
 */
#include "host/headless/sch_document.h"

#include "host/headless/sch_server.h"
#include "sch_objects.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>

namespace host::headless {

namespace sdk = host::sdk;
using namespace detail;

namespace {

struct sheet_size {
    char const* name;
    std::int32_t x, y; // mils
};
// The host's standard sheets in the order of their styles.
constexpr sheet_size csSheets[] = {
    {"A4", 11500, 7600},  {"A3", 15500, 11100}, {"A2", 22300, 15700}, {"A1", 31500, 22300},
    {"A0", 44600, 31500}, {"A", 9500, 7500},    {"B", 15000, 9500},   {"C", 20000, 15000},
    {"D", 32000, 20000},  {"E", 42000, 32000},
};

// A style outside the table falls back to A4. A negative value becomes a huge index in the cast
// and so falls back as well.
sheet_size const& sheet_of(sdk::TSheetStyle style) {
    auto const i = static_cast<std::size_t>(style);
    return i < std::size(csSheets) ? csSheets[i] : csSheets[0];
}

std::string rect_text(sdk::TCoordRect const& r) {
    return point({r.Left, r.Bottom}) + "-" + point({r.Right, r.Top});
}

// Union-find over the connectable objects.
class node_sets {
public:
    // Returns the index of the new set. compile_objects adds one node for each call, so this index
    // is also the node's place in its vector.
    std::size_t add() {
        parent_.push_back(parent_.size());
        return parent_.size() - 1;
    }
    std::size_t find(std::size_t i) {
        while (parent_[i] != i) {
            // Points each visited entry at its grandparent, which shortens the chain for later
            // calls without changing the root.
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    // The smaller index stays the root, so a set is known by its first object.
    void join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) {
            // Both sides are roots by now. Joining 4 with 2 makes 2 the parent of 4, in whichever
            // order they are passed.
            parent_[std::max(a, b)] = std::min(a, b);
        }
    }

private:
    std::vector<std::size_t> parent_;
};

// Only labels and power objects join by text; pins give a net its members, and wires merely
// connect.
enum class et_node { wire, pin, net_label, power };

struct node {
    et_node kind;
    std::string text; // the member name of a pin, the text of a label or power object
    std::shared_ptr<sdk::ISch_GraphicalObject> object;    // the pin, label or power object
    std::shared_ptr<sdk::ISch_GraphicalObject> component; // a pin's component
};

} // namespace

// A null table is replaced by a new one, so fonts_ can be used without a check, as dump does.
sch_document::sch_document(std::string file_name, std::shared_ptr<sch_font_table> fonts)
    : file_name_(std::move(file_name)),
      fonts_(fonts ? std::move(fonts) : std::make_shared<sch_font_table>()) {}

sch_document::~sch_document() = default;

void sch_document::RegisterSchObjectInContainer(
    std::shared_ptr<sdk::ISch_GraphicalObject> const& object) {
    // The insert comes last, so a null object or one without a record leaves no trace in the set.
    // An object that is already registered is ignored and keeps its place in the order.
    if (!object || !record_of(object) || !registered_.insert(object.get()).second) {
        return;
    }
    objects_.push_back(object);
}

void sch_document::RemoveSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& object) {
    objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
    // The set holds bare addresses. One left behind would block the object from being registered
    // again, and also a new object that happens to get the same address.
    registered_.erase(object.get());
}

std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>> sch_document::GetState_SchObjects() const {
    return objects_;
}

sdk::TCoordRect sch_document::GetState_BoundingRectangle() const {
    sch_extent e;
    for (auto const& o : objects_) {
        record_of(o)->extend(e);
    }
    // With no extent at all, as on an empty sheet, the edges would mean nothing, so a default
    // rectangle is returned.
    if (!e.any) {
        return {};
    }
    return {clamp32(e.left), clamp32(e.bottom), clamp32(e.right), clamp32(e.top)};
}

void sch_document::MoveByXY(std::int32_t dx, std::int32_t dy) {
    for (auto const& o : objects_) {
        record_of(o)->move_by(dx, dy);
    }
}

std::int32_t sch_document::GetState_SheetSizeX() const {
    // The table is in mils and a coordinate has 10000 units to the mil: A4 is 11500 mils wide,
    // which gives 115000000. The largest entry, 44600, gives 446000000 and still fits 32 bits.
    return custom_ ? custom_x_ : sheet_of(style_).x * 10000;
}

std::int32_t sch_document::GetState_SheetSizeY() const {
    return custom_ ? custom_y_ : sheet_of(style_).y * 10000;
}

void sch_document::SetState_SnapGridSize(std::int32_t size) {
    // Zero and negative sizes are ignored and the old grid stays, so this setter cannot give
    // AlignSelectionToGrid a grid of zero.
    if (size > 0) {
        snap_ = size;
    }
}

void sch_document::SelectAll() {
    for (auto const& o : objects_) {
        record_of(o)->selected = true;
    }
}

void sch_document::DeselectAll() {
    for (auto const& o : objects_) {
        record_of(o)->selected = false;
    }
}

// Adds to the selection without clearing it first. An object must lie wholly inside, though it may
// touch the edge, and one without an extent is passed over.
void sch_document::SelectInside(sdk::TCoordRect const& area) {
    for (auto const& o : objects_) {
        sch_extent e;
        record_of(o)->extend(e);
        if (e.any && e.left >= area.Left && e.right <= area.Right && e.bottom >= area.Bottom &&
            e.top <= area.Top) {
            record_of(o)->selected = true;
        }
    }
}

std::size_t sch_document::SelectedCount() const {
    return static_cast<std::size_t>(std::count_if(
        objects_.begin(), objects_.end(), [](auto const& o) { return record_of(o)->selected; }));
}

void sch_document::AlignSelectionToGrid() {
    for (auto const& o : objects_) {
        if (record_of(o)->selected) {
            record_of(o)->snap(snap_);
        }
    }
}

void sch_document::ZoomToDocument() {
    zoomed_ = true;
    // The rectangle is a copy of this moment: objects added or moved later do not change the view
    // until the next call.
    view_ = GetState_BoundingRectangle();
}

// Each wire, pin, label and power object becomes a node. Nodes are joined first by point and then
// by text, and each resulting set with a name becomes a net. A wire from (0,0) to (9,0) as node 0,
// a pin ending at (9,0) as node 1 and a label at (0,0) as node 2 end up as one set with root 0.
std::vector<sch_net_objects> sch_document::compile_objects() const {
    node_sets sets;
    std::vector<node> nodes;
    std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> at;
    auto touch = [&](sdk::TLocation l, std::size_t n) {
        // The map keeps the first node seen at each point, and later ones are joined to it. Points
        // must be equal in both coordinates; there is no tolerance.
        auto const [it, fresh] = at.emplace(std::make_pair(l.X, l.Y), n);
        if (!fresh) {
            sets.join(it->second, n);
        }
    };
    auto add = [&](et_node kind, std::string text,
                   std::shared_ptr<sdk::ISch_GraphicalObject> object = nullptr,
                   std::shared_ptr<sdk::ISch_GraphicalObject> component = nullptr) {
        nodes.push_back({kind, std::move(text), std::move(object), std::move(component)});
        return sets.add();
    };
    for (auto const& o : objects_) {
        if (auto const* w = dynamic_cast<sch_vertices<sdk::ISch_Wire> const*>(o.get())) {
            std::size_t const n = add(et_node::wire, {});
            // A wire connects at its vertices only. A pin that ends halfway along a segment, where
            // there is no vertex, is not joined to it.
            for (auto v : w->vertices()) {
                touch(v, n);
            }
        } else if (auto const* c = dynamic_cast<sch_component const*>(o.get())) {
            for (auto const& child : c->GetState_SchObjects()) {
                if (auto const* p = dynamic_cast<sch_pin const*>(child.get())) {
                    // The pin is touched at its end point. Its member name is built from the
                    // designators, such as "R1-2", and its component is kept along for the result.
                    touch(p->end(),
                          add(et_node::pin,
                              c->GetState_DesignatorText() + "-" + p->GetState_Designator(), child,
                              o));
                }
            }
        } else if (auto const* l = dynamic_cast<sch_net_label const*>(o.get())) {
            touch(l->GetState_Location(), add(et_node::net_label, l->GetState_Text(), o));
        } else if (auto const* p = dynamic_cast<sch_power_object const*>(o.get())) {
            touch(p->GetState_Location(), add(et_node::power, p->GetState_Text(), o));
        }
    }
    // Labels and power objects of one text are one net wherever they stand.
    std::map<std::string, std::size_t> by_text;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Pins are left out because their text is a member name, not a net name. The text is
        // compared with case, so "VCC" and "vcc" stay apart.
        if (nodes[i].kind == et_node::net_label || nodes[i].kind == et_node::power) {
            auto const [it, fresh] = by_text.emplace(nodes[i].text, i);
            if (!fresh) {
                sets.join(it->second, i);
            }
        }
    }
    // The root is the smallest index of its set and the map is sorted by it, so nets come out in
    // the order of their first object and the same sheet gives the same result each time.
    std::map<std::size_t, std::vector<std::size_t>> groups; // root -> nodes, in order
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        groups[sets.find(i)].push_back(i);
    }
    std::vector<sch_net_objects> nets;
    for (auto const& [root, members] : groups) {
        sch_net_objects net;
        std::string first_pin;
        for (std::size_t i : members) {
            node const& n = nodes[i];
            switch (n.kind) {
            case et_node::pin:
                // Members and pins grow together, so the same position in both lists means the
                // same pin.
                net.members.push_back(n.text);
                net.pins.push_back({std::dynamic_pointer_cast<sdk::ISch_Component>(n.component),
                                    std::dynamic_pointer_cast<sdk::ISch_Pin>(n.object)});
                break;
            case et_node::net_label:
                net.net_labels.push_back(std::dynamic_pointer_cast<sdk::ISch_NetLabel>(n.object));
                break;
            case et_node::power:
                net.power_objects.push_back(
                    std::dynamic_pointer_cast<sdk::ISch_PowerObject>(n.object));
                break;
            case et_node::wire:
                break;
            }
        }
        // A label outranks a power object, and either outranks a pin. When a set holds several
        // labels with different texts, the first registered one names the net and the others stay
        // in its list.
        if (!net.net_labels.empty()) {
            net.name = net.net_labels.front()->GetState_Text();
        } else if (!net.power_objects.empty()) {
            net.name = net.power_objects.front()->GetState_Text();
        } else if (!net.members.empty()) {
            // A net without label or power object is named after its first pin: "R1-2" gives
            // "NetR1_2". A pin that touches nothing gets a net of its own this way.
            std::string n = net.members.front();
            std::replace(n.begin(), n.end(), '-', '_');
            net.name = "Net" + n;
        } else {
            // Only wires are in this set, so it has no name and no pins and makes no net.
            continue;
        }
        nets.push_back(std::move(net));
    }
    return nets;
}

// Reduces the nets to names and member texts. The result of compile_objects is a temporary, so its
// strings can be moved out.
std::vector<sch_net> sch_document::compile() const {
    std::vector<sch_net> nets;
    for (auto& net : compile_objects()) {
        nets.push_back({std::move(net.name), std::move(net.members)});
    }
    return nets;
}

// The argument is not used. The text goes to a temporary file that is then renamed over the real
// one, so a failed write leaves the old file as it was. Each failure is counted and returns false;
// nothing is thrown for it here.
bool sch_document::DoFileSave(std::string_view) {
    if (file_name_.empty()) {
        ++failed_saves_;
        return false;
    }
    std::string const temporary = file_name_ + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << saved_text();
        // Closed before the check, because an error in writing the last buffered bytes shows only
        // once they are flushed.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            ++failed_saves_;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file_name_, ec);
    if (ec) {
        std::remove(temporary.c_str());
        ++failed_saves_;
        return false;
    }
    return true;
}

std::string sch_document::dump() const {
    sch_dump d;
    d.line(0, "schematic " + quote_text(file_name_));
    if (custom_) {
        d.line(0, "sheet custom " + sch_mils(custom_x_) + "x" + sch_mils(custom_y_));
    } else {
        auto const& s = sheet_of(style_);
        d.line(0, std::string("sheet ") + s.name + " " + std::to_string(s.x) + "x" +
                      std::to_string(s.y));
    }
    d.line(0, "snap-grid " + sch_mils(snap_));
    d.line(0, "bounds " + rect_text(GetState_BoundingRectangle()));
    if (zoomed_) {
        d.line(0, "view " + rect_text(view_));
    }
    for (auto const& o : objects_) {
        record_of(o)->dump(d, 0);
    }
    // The font numbers are gathered while the objects are dumped, so this loop has to come after
    // theirs. A number that the table does not know is skipped.
    for (int id : d.fonts) {
        if (sch_font const* f = fonts_->find(id)) {
            d.line(0, "font " + std::to_string(id) + " size=" + std::to_string(f->size) +
                          " rotation=" + std::to_string(f->rotation) + " bold=" + yes_no(f->bold) +
                          " italic=" + yes_no(f->italic) + " underline=" + yes_no(f->underline) +
                          " strike-out=" + yes_no(f->strike_out) + " name=" + quote_text(f->name));
        }
    }
    // Compiled at the time of the dump, so the nets match the objects printed above.
    for (auto const& net : compile()) {
        std::string text = "net " + quote_text(net.name);
        for (auto const& m : net.members) {
            text += " " + m;
        }
        d.line(0, text);
    }
    return d.out;
}

} // namespace host::headless
