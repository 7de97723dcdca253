// The interpreter of a symbol's "path" shapes: a subset of the SVG path notation, each command
// drawn as its own host object into the component with the drawing primitives.
//
// Relative commands ("l", "c", "s", "a") take every point relative to the current point, not
// to the point before it; "m", "Z", "z" and "S" are ignored. Numbers inside a command are
// separated by "," or by the sign of a negative number (blanks join digits).
#pragma once

#include "lumenta/rt_lumenta.h"
#include "lumenta/sim_util.h"

#include <host/sdk/schematic.h>

namespace lumenta {

// Interprets the "d" text of every "path" shape of the symbol, in order, into the component.
// The point array carries over from one path to the next. A path that fails (a number that
// does not convert) keeps what it drew, is reported in a message box naming the component's
// designator, and the next path goes on.
void DrawSymbolPaths(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);

// At least three filled points from index 0 and point 3 equal to point 0.
[[nodiscard]] bool IsClosedTriangle(TSvgPointArray const& points);
void CopyPoints(TSvgPointArray const& source, TSvgPointArray& target);

// The interpreter's state over the paths of one symbol; DrawSymbolPaths runs one.
class TSymbolPathInterpreter {
public:
    TSymbolPathInterpreter();
    // Interprets one path text with the path's style; raises conversion_error.
    void Run(host::sdk::ISch_Component& component, std::string const& d, host::sdk::TColor color,
             host::sdk::TColor fill, int stroke_width);
    [[nodiscard]] TSvgPointArray const& Points() const { return points_; }

private:
    void Execute(char letter, std::string const& arguments);
    void AddCurrentFrom(std::size_t first);

    host::sdk::ISch_Component* component_ = nullptr;
    host::sdk::TColor color_ = 0;
    host::sdk::TColor fill_ = 0;
    int stroke_width_ = 0;
    TSvgPointArray points_{};
    TSvgPointArray previous_curve_{};
    char last_curve_ = 0; // 0, 'C', 'c' or 's'
};

} // namespace lumenta
