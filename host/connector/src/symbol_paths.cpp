/*
 * Draws the SVG path shapes of an XML symbol onto a schematic component. DrawSymbolPaths hands
 * each path's data to one interpreter, whose Run cuts the text into a command letter plus its
 * arguments and passes each pair to Execute. Execute works on a single point array: entry 0 is the
 * current point, parsed points follow it, and an empty mark ends the filled part. After a drawing
 * command the array is reduced to its last point, which becomes the start of the next command.
 */
#include "lumenta/symbol_paths.h"

#include "lumenta/main_voltaic.h"

#include <host/sdk/ui.h>

#include <exception>

namespace lumenta {

namespace sdk = host::sdk;

namespace {

// The exact comparison works because the mark is stored as a constant and not calculated.
// Arithmetic on an unused entry would make it look filled, so loops over points stop at the first
// mark.
bool is_empty(double v) {
    return v == SimUtil::csEmptyMark;
}

bool is_command(char c) {
    return SimUtil::PathCommandCode(std::string_view(&c, 1)) != 0;
}

} // namespace

// Needs three corners and a fourth point equal to the first: (0,0) (4,0) (2,3) (0,0) passes. With
// just three points filled, entry 3 still holds the mark and the comparison fails.
bool IsClosedTriangle(TSvgPointArray const& points) {
    std::size_t filled = 0;
    while (filled < points.size() && !is_empty(points[filled].X)) {
        ++filled;
    }
    return filled >= 3 && points[3].X == points[0].X && points[3].Y == points[0].Y;
}

void CopyPoints(TSvgPointArray const& source, TSvgPointArray& target) {
    target = source;
}

TSymbolPathInterpreter::TSymbolPathInterpreter() {
    SimUtil::ClearPoints(points_);
    SimUtil::ClearPoints(previous_curve_);
}

// Makes relative points absolute. With the current point at (10,20), a parsed (5,-5) becomes
// (15,15). The start index must be 1 or more, because entry 0 is the offset itself and would
// otherwise be doubled before the others use it.
void TSymbolPathInterpreter::AddCurrentFrom(std::size_t first) {
    for (std::size_t i = first; i < points_.size() && !is_empty(points_[i].X); ++i) {
        points_[i].X += points_[0].X;
        points_[i].Y += points_[0].Y;
    }
}

void TSymbolPathInterpreter::Run(sdk::ISch_Component& component, std::string const& d,
                                 sdk::TColor color, sdk::TColor fill, int stroke_width) {
    component_ = &component;
    color_ = color;
    fill_ = fill;
    stroke_width_ = stroke_width;
    std::string text = d;
    // A path ending in a number ends as if closed: the last real command is then executed.
    if (text.empty() || !is_command(text.back())) {
        // The loop in Run executes a command only when another letter follows it, so "M0 0L10 0"
        // becomes "M0 0L10 0Z" and the L is drawn. Empty input becomes a lone "Z" and draws
        // nothing.
        text += 'Z';
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_command(text[i])) {
            // Characters ahead of the first command letter are skipped.
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && !is_command(text[j])) {
            ++j;
        }
        if (j >= text.size()) {
            break; // the last letter has nothing after it and only ends the command before
        }
        Execute(text[i], text.substr(i + 1, j - i - 1));
        i = j;
    }
}

void TSymbolPathInterpreter::Execute(char letter, std::string const& arguments) {
    TSvgPoint const origin{0, 0};
    auto& p = points_;
    sdk::ISch_Component& owner = *component_;
    auto polyline = [&] { (void)SimUtil::DrawPolyline(owner, p, origin, stroke_width_, color_); };
    auto curve = [&](char kind) {
        SimUtil::DrawBezier(owner, p, origin, stroke_width_, color_);
        last_curve_ = kind;
        // The copy is taken before KeepLastPoint reduces the array, since a following "s" needs
        // the control point in entry 2.
        CopyPoints(p, previous_curve_);
    };
    switch (letter) {
    case 'M':
        // Parsing from entry 0 replaces the current point itself, so this case returns without the
        // reduction at the end.
        SimUtil::ParsePointList(p, 0, arguments);
        return;
    case 'L':
        SimUtil::ParsePointList(p, 1, arguments);
        if (IsClosedTriangle(p)) {
            // Only this absolute line command can give a filled shape; the other line commands
            // draw outlines.
            SimUtil::DrawPolygon(owner, p, origin, stroke_width_, color_, fill_);
        } else {
            polyline();
        }
        break;
    case 'l':
        SimUtil::ParsePointList(p, 1, arguments);
        AddCurrentFrom(1);
        polyline();
        break;
    case 'H':
        SimUtil::ParsePointList(p, 1, arguments);
        // A horizontal line has one number, parsed into X; Y is taken from the current point.
        p[1].Y = p[0].Y;
        polyline();
        break;
    case 'h':
        SimUtil::ParsePointList(p, 1, arguments);
        p[1].X += p[0].X;
        p[1].Y = p[0].Y;
        polyline();
        break;
    case 'V':
        SimUtil::ParsePointList(p, 1, arguments);
        // The single number of a vertical line arrives in X, so it has to move to Y before X is
        // overwritten. For the relative form below, "v5" from (10,20) gives Y = 5 + 20 = 25 and
        // then X = 10.
        p[1].Y = p[1].X;
        p[1].X = p[0].X;
        polyline();
        break;
    case 'v':
        SimUtil::ParsePointList(p, 1, arguments);
        p[1].Y = p[1].X + p[0].Y;
        p[1].X = p[0].X;
        polyline();
        break;
    case 'C':
        SimUtil::ParsePointList(p, 1, arguments);
        curve('C');
        break;
    case 'c':
        SimUtil::ParsePointList(p, 1, arguments);
        AddCurrentFrom(1);
        curve('c');
        break;
    case 's':
        // The reflection of the earlier control point is not taken: the second control point
        // of an earlier relative curve is used as it stood.
        p[1] = last_curve_ == 'c' && !is_empty(previous_curve_[2].X) ? previous_curve_[2] : p[0];
        SimUtil::ParsePointList(p, 2, arguments);
        // Starts at 2 because entry 1 is already absolute: it comes from the saved curve or from
        // the current point.
        AddCurrentFrom(2);
        curve('s');
        break;
    case 'A':
    case 'a':
        SimUtil::ParseArcPointList(p, 1, arguments);
        // For arcs entry 1 holds the radii and entry 4 the end point, so only entry 4 is shifted.
        // A missing end point keeps its mark.
        if (letter == 'a' && !is_empty(p[4].X)) {
            p[4].X += p[0].X;
            p[4].Y += p[0].Y;
        }
        if (p[1].X == 0 || p[1].Y == 0) {
            // A radius of 0 is a straight line to the end point.
            TSvgPointArray line;
            SimUtil::ClearPoints(line);
            line[0] = p[0];
            line[1] = p[4];
            (void)SimUtil::DrawPolyline(owner, line, origin, stroke_width_, color_);
            p[1] = line[1]; // the end point becomes the current point
            // Clears the leftover arc values so that entry 1 is the last filled one when the array
            // is reduced.
            for (std::size_t i = 2; i < p.size(); ++i) {
                p[i] = {SimUtil::csEmptyMark, SimUtil::csEmptyMark};
            }
        } else {
            SimUtil::DrawArc(owner, p, origin, stroke_width_, color_);
        }
        break;
    default: // "m", "Z", "z", "S": nothing drawn, the array unchanged
        return;
    }
    SimUtil::KeepLastPoint(p);
}

void DrawSymbolPaths(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    // One interpreter serves all the shapes, so its current point and last curve carry over from
    // path to path.
    TSymbolPathInterpreter interpreter;
    auto const shapes = symbol.Shapes();
    for (std::size_t i = 0; i < shapes.Count(); ++i) {
        TXMLSvgType const shape = shapes.Items(i);
        if (shape.Kind() != et_shape_kind::path) {
            continue;
        }
        // The try block sits inside the loop: a path that throws is reported with the component's
        // designator, and the shapes after it are still drawn.
        try {
            auto const path = std::dynamic_pointer_cast<TXMLPathType const>(shape.Typed());
            sdk::TColor const color = SimUtil::ColorFromSvg(path->ColorText(), 0);
            sdk::TColor const fill = SimUtil::ColorFromSvg(path->Fill(), 0);
            interpreter.Run(component, path->D(), color, fill, path->StrokeWidth());
        } catch (std::exception const& e) {
            (void)Main_Voltaic::ShowMessage(
                sdk::et_message_box::error,
                std::string("An error\r\n") + e.what() + "\r\n" +
                    "occured while creating symbols for the component " + "\r\n" +
                    component.GetState_DesignatorText());
        }
    }
}

} // namespace lumenta
