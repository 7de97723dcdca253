// The object records of the headless schematic: one class per kind over the host interfaces,
// each able to dump itself, move, snap to a grid and say where it lies.
#pragma once

#include "host/headless/sch_server.h"

#include <host/sdk/schematic.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::headless::detail {

namespace sdk = host::sdk;

// Holds a 64-bit result at the nearest end of the 32-bit range instead of letting it wrap; moving
// and snapping work in 64 bits and come back through here.
[[nodiscard]] inline std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
// The 64-bit offsets widen the sums, so X = 2147483000 moved by 1000 stops at 2147483647. Moving
// back by the same amount then doesn't return to the old place.
[[nodiscard]] inline sdk::TLocation shifted(sdk::TLocation l, std::int64_t dx, std::int64_t dy) {
    return {clamp32(l.X + dx), clamp32(l.Y + dy)};
}
// The nearest multiple of the grid, halves away from zero.
[[nodiscard]] std::int32_t snapped(std::int32_t v, std::int32_t grid);
[[nodiscard]] inline sdk::TLocation snapped(sdk::TLocation l, std::int32_t grid) {
    return {snapped(l.X, grid), snapped(l.Y, grid)};
}

// The bounding box grown by the extend() of the records. Until any is set the four bounds mean
// nothing, so test it before using them.
struct sch_extent {
    bool any = false;
    std::int64_t left = 0, bottom = 0, right = 0, top = 0;
    void add(std::int64_t x, std::int64_t y) {
        // The first point sets all four bounds; starting from the zeros would pull the origin into
        // the box. Points (5,5) and (8,2) give left 5, bottom 2, right 8 and top 5.
        if (!any) {
            left = right = x;
            bottom = top = y;
            any = true;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    void add(sdk::TLocation l) { add(l.X, l.Y); }
};

// The dump being written, with the fonts its texts use.
struct sch_dump {
    std::string out;
    // Identifiers collected by sch_text::text_fields while the lines are written, so the set is
    // complete only after the last text has been dumped.
    std::set<int> fonts;
    void line(int indent, std::string const& text) {
        out.append(static_cast<std::size_t>(indent) * 2, ' ');
        out += text;
        out += '\n';
    }
};

[[nodiscard]] std::string quote_text(std::string_view text);
[[nodiscard]] std::string point(sdk::TLocation l);
[[nodiscard]] std::string color(sdk::TColor c);
[[nodiscard]] std::string yes_no(bool v);
[[nodiscard]] std::string size_name(sdk::TSize s);
[[nodiscard]] std::string number(double v);

// The saved file being written: one record a line of words and quoted texts, the objects a
// record holds on the lines below it up to "end", indented by their depth.
struct sch_save {
    std::string out;
    // Raised and lowered by sch_graphic::save around the nested records; the reader skips the
    // blanks and goes by the "end" lines.
    int depth = 0;
    // True while nothing is on the current line, so the first word gets the indentation and later
    // ones a single blank.
    bool fresh = true;
    // Writes w as it is. A bare word must not be empty or hold a blank, or the reader would count
    // other fields; free text goes through text(), which quotes it first.
    void word(std::string_view w) {
        if (fresh) {
            out.append(static_cast<std::size_t>(depth) * 2, ' ');
            fresh = false;
        } else {
            out += ' ';
        }
        out += w;
    }
    void text(std::string_view t) { word(quote_text(t)); }
    void integer(std::int64_t v) { word(std::to_string(v)); }
    void flag(bool v) { word(v ? "1" : "0"); }
    void at(sdk::TLocation l) {
        integer(l.X);
        integer(l.Y);
    }
    void real(double v) { word(number(v)); }
    // Has to follow the last field of each record, since only this makes the next word start a
    // line with indentation.
    void end_line() {
        out += '\n';
        fresh = true;
    }
};

// The saved name of a record kind, or none for a kind this host does not make.
[[nodiscard]] char const* saved_kind(sdk::TObjectId kind);
// A new record of the kind, or none for a kind this host does not make.
[[nodiscard]] std::shared_ptr<sdk::ISch_GraphicalObject> make_record(sdk::TObjectId kind);

// What every record of this host can do besides its host interface.
class sch_record {
public:
    virtual ~sch_record() = default;
    virtual void dump(sch_dump& d, int indent) const = 0;
    virtual void move_by(std::int64_t dx, std::int64_t dy) = 0;
    // Adds points to a box that may already hold other records; a record that takes no room adds
    // none.
    virtual void extend(sch_extent& e) const = 0;
    virtual void snap(std::int32_t grid) = 0;
    // Writes the record with everything it holds (its own objects below it).
    virtual void save(sch_save& s) const = 0;
    // Not written by save() or dump(), so the saved text does not carry the selection.
    bool selected = false;
};

// A cross cast from the host interface to the second base of sch_graphic. It gives null for an
// empty pointer and for an object that is no sch_record, so use the result at once only where the
// object was checked before, as sch_children::add does.
[[nodiscard]] inline sch_record* record_of(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) {
    return dynamic_cast<sch_record*>(o.get());
}

// Implements the part common to all kinds for the host interface given as Base. Derived classes
// add fields and plug them into saving, moving and snapping by overriding the protected hooks.
template <class Base> class sch_graphic : public Base, public sch_record {
public:
    // The kind is given at construction because one class can serve several, as sch_vertices does
    // for wires, polylines, polygons and curves.
    explicit sch_graphic(sdk::TObjectId kind) : kind_(kind) {}
    [[nodiscard]] sdk::TObjectId ObjectId() const override { return kind_; }
    [[nodiscard]] sdk::TLocation GetState_Location() const override { return location_; }
    void SetState_Location(sdk::TLocation l) override { location_ = l; }
    [[nodiscard]] sdk::TColor GetState_Color() const override { return color_; }
    void SetState_Color(sdk::TColor c) override { color_ = c; }
    [[nodiscard]] sdk::TColor GetState_AreaColor() const override { return area_; }
    void SetState_AreaColor(sdk::TColor c) override { area_ = c; }
    void SetState_OwnerPartId(int p) override { part_ = p; }

    // The kind, location, colours and part, then the fields of the kind; a record that holds
    // objects writes them and "end".
    void save(sch_save& s) const final {
        char const* const name = saved_kind(kind_);
        s.word(name ? name : "unknown");
        s.at(location_);
        s.integer(color_);
        s.integer(area_);
        s.integer(part_);
        // Adds to the same line, so an override of save_own must not end it.
        save_own(s);
        s.end_line();
        if (holds_objects()) {
            // Only the nested records are indented further; "end" goes back to the record's own
            // depth. It is written even when there are no objects, as the reader waits for it.
            ++s.depth;
            save_objects(s);
            --s.depth;
            s.word("end");
            s.end_line();
        }
    }

    // The location is moved here and the rest by move_own with the same offset, so an override of
    // move_own must leave location_ alone.
    void move_by(std::int64_t dx, std::int64_t dy) override {
        location_ = shifted(location_, dx, dy);
        move_own(dx, dy);
    }
    void extend(sch_extent& e) const override { e.add(location_); }
    // Rounds the location only and carries the rest along by the same distance, so the shape is
    // kept. On a grid of 10 a location of 13 goes to 10, and a corner at 28 moves by -3 to 25, off
    // the grid.
    void snap(std::int32_t grid) override {
        sdk::TLocation const to = snapped(location_, grid);
        std::int64_t const dx = std::int64_t{to.X} - location_.X;
        std::int64_t const dy = std::int64_t{to.Y} - location_.Y;
        location_ = to;
        move_own(dx, dy);
    }

protected:
    // Moves what the object carries besides its location.
    virtual void move_own(std::int64_t, std::int64_t) {}
    // Writes the fields that belong to the kind. Where a base class has fields of its own the
    // override calls it first; the order must be the one read_record takes them in.
    virtual void save_own(sch_save&) const {}
    // Goes together with save_objects: true makes save() write the nested records and "end", so
    // the kind also needs a call of read_objects in the reader.
    [[nodiscard]] virtual bool holds_objects() const { return false; }
    virtual void save_objects(sch_save&) const {}
    sdk::TObjectId kind_;
    sdk::TLocation location_{};
    sdk::TColor color_ = 0;
    sdk::TColor area_ = 0;
    int part_ = 0;
};

// Adds the line width. Its save_own puts the width first among the kind's fields, where read_lined
// expects it.
template <class Base> class sch_lined : public sch_graphic<Base> {
public:
    using sch_graphic<Base>::sch_graphic;
    [[nodiscard]] sdk::TSize GetState_LineWidth() const override { return width_; }
    void SetState_LineWidth(sdk::TSize w) override { width_ = w; }

protected:
    [[nodiscard]] std::string style() const {
        return " width=" + size_name(width_) + " color=" + color(this->color_);
    }
    void save_own(sch_save& s) const override { s.integer(static_cast<int>(width_)); }
    sdk::TSize width_ = sdk::TSize::eZeroSize;
};

// Wires, polylines, polygons and Bézier curves.
template <class Base> class sch_vertices : public sch_lined<Base> {
public:
    using sch_lined<Base>::sch_lined;
    // An index outside 1 to the count plus one is ignored.
    void InsertVertex(int index) override {
        if (index >= 1 && static_cast<std::size_t>(index) <= vertices_.size() + 1) {
            // The new vertex starts at the record's location until SetState_Vertex gives it a
            // place. Index 1 puts it first and the count plus one puts it last.
            vertices_.insert(vertices_.begin() + (index - 1), this->location_);
        }
    }
    void SetState_Vertex(int index, sdk::TLocation l) override {
        // Unlike in InsertVertex the count plus one is ignored here, so a vertex has to be
        // inserted before it is set.
        if (index >= 1 && static_cast<std::size_t>(index) <= vertices_.size()) {
            vertices_[static_cast<std::size_t>(index - 1)] = l;
        }
    }
    [[nodiscard]] sdk::TLocation GetState_Vertex(int index) const override {
        if (index >= 1 && static_cast<std::size_t>(index) <= vertices_.size()) {
            return vertices_[static_cast<std::size_t>(index - 1)];
        }
        return {};
    }
    [[nodiscard]] int GetState_VerticesCount() const override {
        return static_cast<int>(vertices_.size());
    }
    void ClearAllVertices() override { vertices_.clear(); }
    void SetState_IsSolid(bool s) override { solid_ = s; }
    void SetState_Transparent(bool t) override { transparent_ = t; }

    [[nodiscard]] std::vector<sdk::TLocation> const& vertices() const { return vertices_; }

    void extend(sch_extent& e) const override {
        // The location counts only without vertices; otherwise a location away from the drawn line
        // would widen the box.
        if (vertices_.empty()) {
            e.add(this->location_);
        }
        for (auto v : vertices_) {
            e.add(v);
        }
    }
    // Rounds each vertex by itself, not by the offset of the location as sch_graphic::snap does,
    // so that all points end on the grid. Vertices closer than the grid can fall together: on a
    // grid of 10 both 11 and 13 become 10.
    void snap(std::int32_t grid) override {
        this->location_ = snapped(this->location_, grid);
        for (auto& v : vertices_) {
            v = snapped(v, grid);
        }
    }
    void dump(sch_dump& d, int indent) const override {
        std::string text = name();
        for (auto v : vertices_) {
            text += ' ';
            text += point(v);
        }
        text += this->style();
        // Only the dump leaves these out for the other kinds; save_own writes the two flags for
        // all four.
        if (this->kind_ == sdk::TObjectId::ePolygon) {
            text += " area=" + color(this->area_) + " solid=" + yes_no(solid_) +
                    " transparent=" + yes_no(transparent_);
        }
        d.line(indent, text);
    }

protected:
    void move_own(std::int64_t dx, std::int64_t dy) override {
        for (auto& v : vertices_) {
            v = shifted(v, dx, dy);
        }
    }
    // The count goes ahead of the points because the reader checks it against the fields left, two
    // for each point.
    void save_own(sch_save& s) const override {
        sch_lined<Base>::save_own(s);
        s.flag(solid_);
        s.flag(transparent_);
        s.integer(static_cast<std::int64_t>(vertices_.size()));
        for (auto v : vertices_) {
            s.at(v);
        }
    }

private:
    [[nodiscard]] std::string name() const {
        switch (this->kind_) {
        case sdk::TObjectId::eWire:
            return "wire";
        case sdk::TObjectId::ePolygon:
            return "polygon";
        case sdk::TObjectId::eBezier:
            return "bezier";
        default:
            return "polyline";
        }
    }
    std::vector<sdk::TLocation> vertices_;
    bool solid_ = false;
    bool transparent_ = false;
};

// The box between the location and the opposite corner_, which is a place on the sheet and not a
// size; it therefore has to move with the location.
template <class Base> class sch_rectangle : public sch_lined<Base> {
public:
    using sch_lined<Base>::sch_lined;
    void SetState_Corner(sdk::TLocation c) override { corner_ = c; }
    void SetState_IsSolid(bool s) override { solid_ = s; }
    void extend(sch_extent& e) const override {
        // Either point may be the lower left one, as sch_extent sorts out the bounds.
        e.add(this->location_);
        e.add(corner_);
    }
    void dump(sch_dump& d, int indent) const override {
        // head() and tail() are the places where a derived class changes the line, so the round
        // rectangle needs no dump of its own.
        d.line(indent, head() + " " + point(this->location_) + " " + point(corner_) +
                           this->style() + " area=" + color(this->area_) +
                           " solid=" + yes_no(solid_) + tail());
    }

protected:
    [[nodiscard]] virtual std::string head() const { return "rectangle"; }
    [[nodiscard]] virtual std::string tail() const { return {}; }
    void move_own(std::int64_t dx, std::int64_t dy) override { corner_ = shifted(corner_, dx, dy); }
    void save_own(sch_save& s) const override {
        sch_lined<Base>::save_own(s);
        s.at(corner_);
        s.flag(solid_);
    }
    sdk::TLocation corner_{};
    bool solid_ = false;
};

class sch_round_rectangle : public sch_rectangle<sdk::ISch_RoundRectangle> {
public:
    using sch_rectangle::sch_rectangle;
    void SetState_CornerXRadius(std::int32_t r) override { rx_ = r; }
    void SetState_CornerYRadius(std::int32_t r) override { ry_ = r; }

protected:
    [[nodiscard]] std::string head() const override { return "round-rectangle"; }
    [[nodiscard]] std::string tail() const override {
        return " radii=" + sch_mils(rx_) + "," + sch_mils(ry_);
    }
    void save_own(sch_save& s) const override {
        // The radii follow the solid flag, as read_record takes them only after the fields shared
        // with the plain rectangle.
        sch_rectangle::save_own(s);
        s.integer(rx_);
        s.integer(ry_);
    }

private:
    std::int32_t rx_ = 0;
    std::int32_t ry_ = 0;
};

class sch_ellipse : public sch_lined<sdk::ISch_Ellipse> {
public:
    using sch_lined::sch_lined;
    void SetState_Radius(std::int32_t r) override { rx_ = r; }
    void SetState_SecondaryRadius(std::int32_t r) override { ry_ = r; }
    void SetState_IsSolid(bool s) override { solid_ = s; }
    void extend(sch_extent& e) const override {
        // The location is the centre, so two opposite corners of the box are enough. Widening
        // first keeps location plus or minus radius from overflowing 32 bits.
        e.add(std::int64_t{location_.X} - rx_, std::int64_t{location_.Y} - ry_);
        e.add(std::int64_t{location_.X} + rx_, std::int64_t{location_.Y} + ry_);
    }
    void dump(sch_dump& d, int indent) const override {
        d.line(indent, "ellipse " + point(location_) + " radii=" + sch_mils(rx_) + "," +
                           sch_mils(ry_) + style() + " area=" + color(area_) +
                           " solid=" + yes_no(solid_));
    }

protected:
    void save_own(sch_save& s) const override {
        sch_lined::save_own(s);
        s.integer(rx_);
        s.integer(ry_);
        s.flag(solid_);
    }

private:
    std::int32_t rx_ = 0;
    std::int32_t ry_ = 0;
    bool solid_ = false;
};

// Holds the fields of both arc kinds; only sch_elliptical_arc has a setter for secondary_, so
// elsewhere it stays 0.
template <class Base> class sch_arc : public sch_lined<Base> {
public:
    using sch_lined<Base>::sch_lined;
    [[nodiscard]] std::int32_t GetState_Radius() const override { return radius_; }
    void SetState_Radius(std::int32_t r) override { radius_ = r; }
    [[nodiscard]] double GetState_StartAngle() const override { return start_; }
    void SetState_StartAngle(double a) override { start_ = a; }
    [[nodiscard]] double GetState_EndAngle() const override { return end_; }
    void SetState_EndAngle(double a) override { end_ = a; }
    void extend(sch_extent& e) const override {
        // Takes a square around the whole circle of the larger radius, whatever the angles: with
        // radii 100 and 40 it reaches 100 each way, even for a short piece of arc. The box can
        // thus be larger than what is drawn.
        std::int64_t const r = std::max(radius_, secondary_);
        e.add(std::int64_t{this->location_.X} - r, std::int64_t{this->location_.Y} - r);
        e.add(std::int64_t{this->location_.X} + r, std::int64_t{this->location_.Y} + r);
    }
    void dump(sch_dump& d, int indent) const override {
        std::string text = (this->kind_ == sdk::TObjectId::eArc ? "arc " : "elliptical-arc ") +
                           point(this->location_) + " radius=" + sch_mils(radius_);
        if (this->kind_ != sdk::TObjectId::eArc) {
            text += "," + sch_mils(secondary_);
        }
        d.line(indent, text + " angles=" + number(start_) + "," + number(end_) + this->style());
    }

protected:
    void save_own(sch_save& s) const override {
        sch_lined<Base>::save_own(s);
        s.integer(radius_);
        s.integer(secondary_);
        // real() writes digits that give back the same double, so the angles do not drift over
        // repeated saving.
        s.real(start_);
        s.real(end_);
    }
    std::int32_t radius_ = 0;
    std::int32_t secondary_ = 0;
    double start_ = 0;
    double end_ = 0;
};

class sch_elliptical_arc : public sch_arc<sdk::ISch_EllipticalArc> {
public:
    using sch_arc::sch_arc;
    void SetState_SecondaryRadius(std::int32_t r) override { secondary_ = r; }
};

// Labels, net labels, power objects and parameters.
template <class Base> class sch_text : public sch_graphic<Base> {
public:
    using sch_graphic<Base>::sch_graphic;
    [[nodiscard]] std::string GetState_Text() const override { return text_; }
    void SetState_Text(std::string_view t) override { text_ = t; }
    [[nodiscard]] int GetState_Orientation() const override { return orientation_; }
    void SetState_Orientation(int o) override { orientation_ = o; }
    void SetState_FontId(int f) override { font_ = f; }
    void SetState_Justification(sdk::TTextJustification j) override { justification_ = j; }
    void SetState_EnableDraw(bool e) override { draw_ = e; }

protected:
    [[nodiscard]] std::string text_fields(sch_dump& d) const {
        // Building the text also enters the font in d.fonts, so a dump that skips this call would
        // leave its font out. 0 stands for no font and isn't entered.
        if (font_ != 0) {
            d.fonts.insert(font_);
        }
        return " at " + point(this->location_) + " orientation=" + std::to_string(orientation_) +
               " font=" + std::to_string(font_) +
               " justify=" + std::to_string(static_cast<int>(justification_)) +
               " draw=" + yes_no(draw_) + " color=" + color(this->color_);
    }
    // read_text takes these five in the same order; font_ is written as the number in the
    // document's table and translated on reading.
    void save_own(sch_save& s) const override {
        s.text(text_);
        s.integer(orientation_);
        s.integer(font_);
        s.integer(static_cast<int>(justification_));
        s.flag(draw_);
    }
    std::string text_;
    int orientation_ = 0;
    int font_ = 0;
    sdk::TTextJustification justification_ = sdk::TTextJustification::eJustify_BottomLeft;
    bool draw_ = false;
};

class sch_label : public sch_text<sdk::ISch_Label> {
public:
    using sch_text::sch_text;
    void dump(sch_dump& d, int indent) const override {
        d.line(indent, "label " + quote_text(text_) + text_fields(d));
    }
};

class sch_net_label : public sch_text<sdk::ISch_NetLabel> {
public:
    using sch_text::sch_text;
    void dump(sch_dump& d, int indent) const override {
        d.line(indent, "net-label " + quote_text(text_) + text_fields(d));
    }
};

class sch_power_object : public sch_text<sdk::ISch_PowerObject> {
public:
    using sch_text::sch_text;
    void SetState_ShowNetName(bool s) override { show_ = s; }
    void SetState_Style(sdk::TPowerObjectStyle s) override { style_ = s; }
    void dump(sch_dump& d, int indent) const override;

protected:
    void save_own(sch_save& s) const override {
        // First the label fields, which read_text handles, then the two read for this kind alone.
        sch_text::save_own(s);
        s.flag(show_);
        s.integer(static_cast<int>(style_));
    }

private:
    bool show_ = false;
    sdk::TPowerObjectStyle style_ = sdk::TPowerObjectStyle::eCircle;
};

// Parameters and implementations are not drawn: they take no room on the sheet.
class sch_parameter : public sch_graphic<sdk::ISch_Parameter> {
public:
    using sch_graphic::sch_graphic;
    [[nodiscard]] std::string GetState_Name() const override { return name_; }
    void SetState_Name(std::string_view n) override { name_ = n; }
    [[nodiscard]] std::string GetState_Text() const override { return text_; }
    void SetState_Text(std::string_view t) override { text_ = t; }
    void SetState_ReadOnlyState(sdk::TParameter_ReadOnlyState s) override { read_only_ = s; }
    void SetState_ParamType(sdk::TParameterType t) override { type_ = t; }
    void extend(sch_extent&) const override {}
    void dump(sch_dump& d, int indent) const override {
        d.line(indent, "parameter " + quote_text(name_) + " " + quote_text(text_) +
                           " read-only=" + std::to_string(static_cast<int>(read_only_)) +
                           " type=" + std::to_string(static_cast<int>(type_)));
    }

protected:
    void save_own(sch_save& s) const override {
        // Name before text: swapped, both would still read as valid quoted texts and the mistake
        // would go unnoticed.
        s.text(name_);
        s.text(text_);
        s.integer(static_cast<int>(read_only_));
        s.integer(static_cast<int>(type_));
    }

private:
    std::string name_;
    std::string text_;
    sdk::TParameter_ReadOnlyState read_only_ = sdk::TParameter_ReadOnlyState::eReadOnly_None;
    sdk::TParameterType type_ = sdk::TParameterType::eParameterType_String;
};

// Keeps the file's name and not its content, so a saved schematic refers to the picture outside
// it.
class sch_image : public sch_graphic<sdk::ISch_Image> {
public:
    using sch_graphic::sch_graphic;
    void SetState_FileName(std::string_view f) override { file_ = f; }
    void SetState_KeepAspect(bool k) override { keep_ = k; }
    void dump(sch_dump& d, int indent) const override {
        d.line(indent, "image " + quote_text(file_) + " at " + point(location_) +
                           " keep-aspect=" + yes_no(keep_));
    }

protected:
    void save_own(sch_save& s) const override {
        s.text(file_);
        s.flag(keep_);
    }

private:
    std::string file_;
    bool keep_ = false;
};

// The records added to a pin or a component, in order.
class sch_children {
public:
    void add(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) {
        // Lets in only objects that are sch_records, so the loops below can use record_of()
        // without a null test. Others are dropped without a sign to the caller.
        if (o && record_of(o)) {
            items_.push_back(o);
        }
    }
    void remove(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) {
        // Compares pointers, not contents. An object added twice is in the list twice and both go;
        // one that is not there changes nothing.
        items_.erase(std::remove(items_.begin(), items_.end(), o), items_.end());
    }
    // Const concerns the list only: the records it points to are shared and do move.
    void move_by(std::int64_t dx, std::int64_t dy) const {
        for (auto const& o : items_) {
            record_of(o)->move_by(dx, dy);
        }
    }
    void extend(sch_extent& e) const {
        for (auto const& o : items_) {
            record_of(o)->extend(e);
        }
    }
    void dump(sch_dump& d, int indent) const {
        for (auto const& o : items_) {
            record_of(o)->dump(d, indent);
        }
    }
    void save(sch_save& s) const {
        for (auto const& o : items_) {
            record_of(o)->save(s);
        }
    }
    // Gives a reference to the list itself, so an add or remove during a loop over it can make the
    // iterators invalid.
    [[nodiscard]] std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>> const& items() const {
        return items_;
    }

private:
    std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>> items_;
};

// Holds a model with its data files and nested records. The nested ones are saved and dumped but
// add nothing to the extent, since extend is empty here.
class sch_implementation : public sch_graphic<sdk::ISch_Implementation> {
public:
    using sch_graphic::sch_graphic;
    void SetState_ModelName(std::string_view n) override { model_ = n; }
    void SetState_Description(std::string_view d) override { description_ = d; }
    void SetState_ModelType(std::string_view t) override { type_ = t; }
    void SetState_MapAsString(std::string_view m) override { map_ = m; }
    void AddDataFileLink(std::string_view entity, std::string_view location,
                         std::string_view kind) override {
        links_.push_back({std::string(entity), std::string(location), std::string(kind)});
    }
    void SetState_IsCurrent(bool c) override { current_ = c; }
    void AddSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) override {
        children_.add(o);
    }
    [[nodiscard]] std::string const& model_name() const { return model_; }
    [[nodiscard]] std::string const& model_type() const { return type_; }
    [[nodiscard]] std::string const& port_map() const { return map_; }
    [[nodiscard]] bool current() const { return current_; }
    // The linked model files' names, in order of linking.
    [[nodiscard]] std::vector<std::string> data_file_locations() const {
        std::vector<std::string> locations;
        for (auto const& l : links_) {
            locations.push_back(l.location);
        }
        return locations;
    }
    [[nodiscard]] std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>> const& objects() const {
        return children_.items();
    }
    void extend(sch_extent&) const override {}
    void dump(sch_dump& d, int indent) const override {
        d.line(indent, "implementation " + quote_text(type_) + " model=" + quote_text(model_) +
                           " map=" + quote_text(map_) + " current=" + yes_no(current_) +
                           " description=" + quote_text(description_));
        for (auto const& l : links_) {
            d.line(indent + 1, "data-file " + quote_text(l.entity) + " " + quote_text(l.location) +
                                   " " + quote_text(l.kind));
        }
        children_.dump(d, indent + 1);
    }

protected:
    void save_own(sch_save& s) const override {
        s.text(model_);
        s.text(description_);
        s.text(type_);
        s.text(map_);
        s.flag(current_);
        // Three texts follow for each counted link, the 3 that read_record gives to count_field.
        s.integer(static_cast<std::int64_t>(links_.size()));
        for (auto const& l : links_) {
            s.text(l.entity);
            s.text(l.location);
            s.text(l.kind);
        }
    }
    [[nodiscard]] bool holds_objects() const override { return true; }
    void save_objects(sch_save& s) const override { children_.save(s); }

private:
    struct data_file {
        std::string entity, location, kind;
    };
    std::string model_;
    std::string description_;
    std::string type_;
    std::string map_;
    std::vector<data_file> links_;
    bool current_ = false;
    sch_children children_;
};

class sch_pin : public sch_graphic<sdk::ISch_Pin> {
public:
    using sch_graphic::sch_graphic;
    [[nodiscard]] std::string GetState_Name() const override { return name_; }
    void SetState_Name(std::string_view n) override { name_ = n; }
    void SetState_ShowName(bool s) override { show_name_ = s; }
    [[nodiscard]] std::string GetState_Designator() const override { return designator_; }
    void SetState_Designator(std::string_view d) override { designator_ = d; }
    void SetState_ShowDesignator(bool s) override { show_designator_ = s; }
    [[nodiscard]] std::int32_t GetState_PinLength() const override { return length_; }
    void SetState_PinLength(std::int32_t l) override { length_ = l; }
    [[nodiscard]] int GetState_Orientation() const override { return orientation_; }
    void SetState_Orientation(int o) override { orientation_ = o; }
    void AddSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) override {
        children_.add(o);
    }

    // Where wires connect: the length away from the location along the orientation.
    [[nodiscard]] sdk::TLocation end() const;
    void extend(sch_extent& e) const override {
        e.add(location_);
        e.add(end());
        children_.extend(e);
    }
    void dump(sch_dump& d, int indent) const override;

protected:
    // Nested records have sheet coordinates, not ones relative to the pin, so they need the offset
    // too. Both move_by and snap come through here; nested records are shifted with the pin and
    // not snapped one by one.
    void move_own(std::int64_t dx, std::int64_t dy) override { children_.move_by(dx, dy); }
    void save_own(sch_save& s) const override {
        // Name and designator are both quoted texts, and both switches are flags, so the reader
        // can't notice a change of order; keep it as in read_record.
        s.text(name_);
        s.text(designator_);
        s.flag(show_name_);
        s.flag(show_designator_);
        s.integer(length_);
        s.integer(orientation_);
    }
    [[nodiscard]] bool holds_objects() const override { return true; }
    void save_objects(sch_save& s) const override { children_.save(s); }

private:
    std::string name_;
    std::string designator_;
    bool show_name_ = false;
    bool show_designator_ = false;
    std::int32_t length_ = 0;
    // In end() 0 adds the length to X, 1 adds it to Y, 2 and 3 subtract it likewise; another value
    // makes the end equal the location.
    int orientation_ = 0;
    sch_children children_;
};

// Keeps parameters in two ways: pairs of name and text in parameters_, saved on the component's
// own line, and any parameter records among the children, saved on the lines below it.
class sch_component : public sch_graphic<sdk::ISch_Component> {
public:
    using sch_graphic::sch_graphic;
    void AddSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) override {
        children_.add(o);
    }
    [[nodiscard]] std::string GetState_DesignatorText() const override { return designator_; }
    void SetState_DesignatorText(std::string_view t) override { designator_ = t; }
    void SetState_DesignatorHidden(bool h) override { designator_hidden_ = h; }
    void SetState_DesignatorColor(sdk::TColor c) override { designator_color_ = c; }
    void SetState_CommentText(std::string_view t) override { comment_ = t; }
    void SetState_CommentColor(sdk::TColor c) override { comment_color_ = c; }
    [[nodiscard]] std::string GetState_LibReference() const override { return lib_reference_; }
    void SetState_LibReference(std::string_view r) override { lib_reference_ = r; }
    void SetState_LibraryPath(std::string_view p) override { library_path_ = p; }
    [[nodiscard]] int GetState_Orientation() const override { return orientation_; }
    void SetState_Orientation(int o) override { orientation_ = o; }
    void AddSchParameter(std::string_view name, std::string_view text) override {
        // Appends without looking for the name, so a repeated name gives two entries, and both are
        // saved.
        parameters_.emplace_back(name, text);
    }
    [[nodiscard]] std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>>
    GetState_SchObjects() const override {
        // Returns a copy of the list that shares the records, so a caller can go through it while
        // RemoveSchObject changes the component.
        return children_.items();
    }
    void RemoveSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) override {
        children_.remove(o);
    }
    // The parameters added by name and text, in order.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> const& parameters() const {
        return parameters_;
    }

    void extend(sch_extent& e) const override {
        e.add(location_);
        children_.extend(e);
    }
    void dump(sch_dump& d, int indent) const override;

protected:
    // The pairs in parameters_ have no place; just the children follow, by the same offset in
    // moving and snapping, so the pins stay where they are on the part.
    void move_own(std::int64_t dx, std::int64_t dy) override { children_.move_by(dx, dy); }
    void save_own(sch_save& s) const override {
        s.text(designator_);
        s.flag(designator_hidden_);
        s.integer(designator_color_);
        s.text(comment_);
        s.integer(comment_color_);
        s.text(lib_reference_);
        s.text(library_path_);
        s.integer(orientation_);
        // Counts pairs, not texts: two parameters are written as 2 and four texts, matching the 2
        // fields each that read_record asks of count_field.
        s.integer(static_cast<std::int64_t>(parameters_.size()));
        for (auto const& [name, text] : parameters_) {
            s.text(name);
            s.text(text);
        }
    }
    [[nodiscard]] bool holds_objects() const override { return true; }
    void save_objects(sch_save& s) const override { children_.save(s); }

private:
    std::string designator_;
    bool designator_hidden_ = false;
    sdk::TColor designator_color_ = 0;
    std::string comment_;
    sdk::TColor comment_color_ = 0;
    std::string lib_reference_;
    std::string library_path_;
    int orientation_ = 0;
    std::vector<std::pair<std::string, std::string>> parameters_;
    sch_children children_;
};

} // namespace host::headless::detail
