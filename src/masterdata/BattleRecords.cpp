/*
 * Turns a timeline's rows of flags into integer grids and maps the set cells of those grids to
 * field panels. LaunchPoints and FixRandomFrames read only the built Positions, so BuildPositions
 * has to run first; a frame without a grid yields no panels. FixRandomFrames returns a timeline of
 * the same shape, and no state is kept between calls.
 */
#include "masterdata/BattleRecords.h"

#include <fmt/format.h>

namespace Tallowmere {

bool BuildPositions(st_Frame& frame, std::string* error) {
    // Cleared first and filled only at the end from a local grid, so a bad row leaves neither an
    // old nor a half-built grid.
    frame.Positions.clear();
    if (frame.PositionsJson.empty()) return true;
    size_t columns = frame.PositionsJson.front().x.size();
    PositionGrid grid;
    grid.reserve(frame.PositionsJson.size());
    for (size_t k = 0; k < frame.PositionsJson.size(); ++k) {
        const auto& row = frame.PositionsJson[k].x;
        if (row.size() != columns) {
            if (error)
                *error =
                    fmt::format("row {} has {} cells where the first row has {}", k, row.size(), columns);
            return false;
        }
        std::vector<int32_t> cells(columns, 0);
        for (size_t l = 0; l < columns; ++l)
            cells[l] = row[l] ? 1 : 0;
        grid.push_back(std::move(cells));
    }
    frame.Positions = std::move(grid);
    return true;
}

bool BuildPositions(st_Timeline& timeline, std::string* error) {
    for (size_t f = 0; f < timeline.Frames.size(); ++f) {
        std::string why;
        // Stops at the first bad frame: earlier frames already hold their grids, later ones are
        // untouched.
        if (!BuildPositions(timeline.Frames[f], &why)) {
            if (error) *error = fmt::format("frame {}: {}", f, why);
            return false;
        }
    }
    return true;
}

st_Frame MakeFrame(const std::vector<std::string>& rows, float speed) {
    st_Frame frame;
    frame.Speed = speed;
    for (const auto& text : rows) {
        wrapper_pos row;
        for (char c : text)
            row.x.push_back(c == '1');
        frame.PositionsJson.push_back(std::move(row));
    }
    BuildPositions(frame);
    return frame;
}

// Positions are summed wide: a start received from the other client, or an anchor of the master data, may
// lie anywhere in the integer range, and the cell then lies off the field.
PanelPos MapHitCell(int32_t i, int32_t j, PanelPos start, PanelPos anchor, bool absolute, bool reverse,
                    FieldExtent field) {
    // With start (1, 1) and anchor (0, 1), cell i = 0, j = 2 lands on (3, 2); reverse on a field
    // with x = 3 then turns column 3 into 2. Absolute cells are mirrored too.
    PanelPos target = absolute ? PanelPos{j, i}
                               : PanelPos{FieldExtent::ClampedPosition(int64_t{start.x} + j - anchor.x),
                                          FieldExtent::ClampedPosition(int64_t{start.y} + anchor.y - i)};
    if (reverse) target.x = field.MirrorX(target.x);
    return target;
}

PanelPos MapLaunchCell(int32_t i, int32_t j, PanelPos fighter, PanelPos anchor, bool absolute) {
    // The row sign is opposite to the hit mapping: fighter (1, 1), anchor (0, 1) and cell i = 0, j
    // = 2 give (3, 0).
    return absolute ? PanelPos{j, i}
                    : PanelPos{FieldExtent::ClampedPosition(int64_t{fighter.x} + j - anchor.x),
                               FieldExtent::ClampedPosition(int64_t{fighter.y} + i - anchor.y)};
}

std::vector<PanelPos> LaunchPoints(const st_Timeline& timeline, size_t frame, PanelPos fighter,
                                   int32_t replacementColumn) {
    std::vector<PanelPos> points;
    if (frame >= timeline.Frames.size()) return points;
    const PositionGrid& grid = timeline.Frames[frame].Positions;
    for (size_t i = 0; i < grid.size(); ++i) {
        for (size_t j = 0; j < grid[i].size(); ++j) {
            if (grid[i][j] <= 0) continue;
            PanelPos p = MapLaunchCell(static_cast<int32_t>(i), static_cast<int32_t>(j), fighter,
                                       {timeline.AnchorX, timeline.AnchorY}, timeline.Absolute);
            // Only the column changes, so two set cells in one row give the same panel twice.
            if (timeline.LeftmostEnemyField) p.x = replacementColumn;
            points.push_back(p);
        }
    }
    return points;
}

st_Timeline FixRandomFrames(const st_Timeline& timeline, PanelPos start, bool reverse, FieldExtent field,
                            const std::function<bool(PanelPos)>& eligible,
                            const std::function<int32_t(int32_t count)>& drawIndex) {
    st_Timeline fixed = timeline;
    if (!timeline.Random) return fixed;
    PanelPos anchor{timeline.AnchorX, timeline.AnchorY};
    for (size_t f = 1; f < fixed.Frames.size(); ++f) {
        PositionGrid& grid = fixed.Frames[f].Positions;
        auto isEligible = [&](PanelPos target) { return !eligible || eligible(target); };
        int32_t count = 0;
        ForEachHitTarget(grid, start, anchor, timeline.Absolute, reverse, field,
                         [&](int32_t, int32_t, PanelPos t) {
                             if (isEligible(t)) ++count;
                         });
        // The draw needs the count, hence two passes. Without drawIndex the first eligible cell is
        // taken; a k outside 0 to count - 1 leaves the frame all 0.
        int32_t k = drawIndex ? drawIndex(count) : 0;
        // The second pass still reads grid, so the choice goes into a copy.
        PositionGrid chosen = grid;
        for (auto& row : chosen)
            std::fill(row.begin(), row.end(), 0);
        int32_t seen = 0;
        ForEachHitTarget(grid, start, anchor, timeline.Absolute, reverse, field,
                         [&](int32_t j, int32_t i, PanelPos t) {
                             // The predicate must answer as in the first pass, or the k-th cell
                             // shifts. With three eligible cells and k = 1, the second one is set.
                             if (!isEligible(t)) return;
                             if (seen == k) chosen[static_cast<size_t>(i)][static_cast<size_t>(j)] = 1;
                             ++seen;
                         });
        grid = std::move(chosen);
    }
    return fixed;
}

} // namespace Tallowmere
