// Battle field pieces: the panels of both sides in their normal, cracked and broken looks, the panel
// markers (danger, target, a strike about to land, waiting), field objects, status icons and shadows.
#include "Recipes.h"

#include <cmath>
#include <numbers>
#include <tuple>

namespace Tallowmere::AssetGen {

namespace {
constexpr double kPi = std::numbers::pi;

// Panel tile: a top face and a front lip for depth. Own panels are blue, the opponent's red.
void Panel(Canvas& c, const Params& p) {
    // Both parameters are compared with exact words: an owner other than "enemy" gives a blue
    // panel, and a state other than "break" or "crack" gives the plain look.
    double w = c.Width(), h = c.Height();
    bool enemy = p.Str("owner", "own") == "enemy";
    std::string state = p.Str("state", "normal");
    // Numbers are drawn from this in the broken and cracked looks. Their order shapes the picture,
    // so an added or moved Range call changes the debris or cracks that come after it.
    Scatter rnd(p.Seed());
    Color base = enemy ? Color::Hex("#d94c4c") : Color::Hex("#3d7fe0");
    Color edge = base.Darker(0.5), lip = base.Darker(0.35);
    // On a 100 x 100 canvas the lip is 16 high and the inset 3. PanelMark repeats the lipH and
    // inset formulas, so change both together or the marks no longer line up with the face.
    double lipH = h * 0.16, inset = w * 0.03, lw = std::max(2.0, w * 0.02);
    if (state == "break") {
        // A hole: the lip's rim around a dark pit, with debris.
        c.NewPath();
        // The hole gives up just 0.4 of the lip's height, so it reaches lower than an intact face:
        // on 100 x 100 its rim ends at 90.6, the face at 81.
        c.RoundedRect(inset, inset, w - 2 * inset, h - 2 * inset - lipH * 0.4, w * 0.06);
        // The true argument keeps the path, so the stroke below can outline the same shape; a fill
        // without it uses the path up.
        c.Fill(Color::Hex("#0c0a12"), true);
        c.Stroke(edge, lw);
        c.NewPath();
        c.RoundedRect(inset * 3, inset * 3, w - 6 * inset, h - 6 * inset - lipH * 0.4, w * 0.05);
        c.FillRadial(w / 2, h * 0.45, 0, w * 0.5, {{0, Color::Hex("#000000")}, {1, Color::Hex("#241a2e")}});
        for (int i = 0; i < 6; ++i) {
            c.NewPath();
            // Centres stop at 0.7 of the height, which keeps the lowest shard point on 100 x 100
            // at 70 + 0.6 * 9 = 75.4, above the rim's 90.6.
            double x = w * rnd.Range(0.12, 0.88), y = h * rnd.Range(0.12, 0.7), s = w * rnd.Range(0.04, 0.09);
            c.Polygon({{x - s, y}, {x, y - s * 0.7}, {x + s * 0.9, y + s * 0.2}, {x + s * 0.1, y + s * 0.6}});
            c.Fill(base.Darker(0.3), true);
            c.Stroke(edge, 1);
        }
        return;
    }
    // The lip must come before the top face, which covers most of it. On 100 x 100 the lip spans y
    // 20 to 97 and the face 3 to 81, leaving a strip of 16 in view.
    c.NewPath(); // lip
    c.RoundedRect(inset, h * 0.2, w - 2 * inset, h - h * 0.2 - inset, w * 0.06);
    c.Fill(lip, true);
    c.Stroke(edge, lw);
    c.NewPath(); // top face
    c.RoundedRect(inset, inset, w - 2 * inset, h - 2 * inset - lipH, w * 0.06);
    c.FillLinear(0, inset, 0, h - lipH, {{0, base.Lighter(0.35)}, {0.6, base}, {1, base.Darker(0.1)}}, true);
    c.Stroke(edge, lw);
    c.NewPath(); // inner bevel
    c.RoundedRect(inset * 3.5, inset * 3.5, w - 7 * inset, h - 7 * inset - lipH, w * 0.04);
    c.Stroke(Color{1, 1, 1, 0.35}, std::max(1.0, w * 0.012));
    if (state == "crack") {
        // Cracks run from a point of impact; the face darkens a little.
        c.NewPath();
        // The earlier strokes used up their paths, so the face is traced again. The lip lies
        // outside this shape and keeps its colour.
        c.RoundedRect(inset, inset, w - 2 * inset, h - 2 * inset - lipH, w * 0.06);
        c.Fill(Color{0, 0, 0, 0.18});
        // The height is taken without the lip, so the point of impact lies on the top face.
        double ix = w * rnd.Range(0.35, 0.65), iy = (h - lipH) * rnd.Range(0.35, 0.6);
        for (int i = 0; i < 6; ++i) {
            // Six cracks start 60 degrees apart, each turned by up to 0.3 radians (about 17
            // degrees), and share the point of impact.
            double a = i * 2 * kPi / 6 + rnd.Range(-0.3, 0.3), x = ix, y = iy;
            c.NewPath();
            cairo_move_to(c.Cr(), x, y);
            for (int k = 0; k < 3; ++k) {
                double len = w * rnd.Range(0.08, 0.16);
                // The bend adds to the heading so far, so a crack wanders instead of jittering
                // around its first direction.
                a += rnd.Range(-0.5, 0.5);
                // Clamping holds the cracks inside the face. std::clamp needs its low bound no
                // higher than its high one, which for y means 0.12 * w <= 0.84 * h: the canvas may
                // be at most seven times as wide as it is high.
                x = std::clamp(x + len * std::cos(a), inset * 2, w - inset * 2);
                y = std::clamp(y + len * std::sin(a), inset * 2, h - lipH - inset * 2);
                cairo_line_to(c.Cr(), x, y);
            }
            c.StrokeRound(Color::Hex("#1a1420"), std::max(1.5, w * 0.018));
        }
    }
}

// The colour-blind marks laid over a panel in every state, so the two sides differ by more than their
// colour: own panels carry diagonal stripes inside a solid light outline, the opponent's a grid of dots
// inside a dashed dark outline.
void PanelMark(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    bool enemy = p.Str("owner", "own") == "enemy";
    double lipH = h * 0.16, inset = w * 0.03, lw = std::max(3.0, w * 0.035);
    double faceW = w - 2 * inset, faceH = h - 2 * inset - lipH;
    // The pattern runs past the face and is cut by this clip. The matching Restore lifts the clip
    // again before the outline is drawn.
    c.Save();
    c.NewPath();
    c.RoundedRect(inset, inset, faceW, faceH, w * 0.06);
    c.Clip();
    if (enemy) {
        // The dots start half a step in. On 100 x 100 they sit at x = 10, 24 and so on to 94, and
        // at y = 10 to 80, where the clip trims the last row at 81.
        double step = w * 0.14, r = w * 0.028;
        for (double y = inset + step / 2; y < inset + faceH; y += step)
            for (double x = inset + step / 2; x < inset + faceW; x += step) {
                c.NewPath();
                c.Circle(x, y, r);
                c.Fill(Color{0.08, 0.02, 0.04, 0.55});
            }
    } else {
        double step = w * 0.16;
        // A stripe moves right by faceH on its way up, so those that fill the upper left corner
        // must start left of the canvas: on 100 x 100, at about x = 3 - 78 = -75. Starting at -h
        // covers that.
        for (double x = -h; x < w + h; x += step) {
            c.NewPath();
            c.Polygon({{x, inset + faceH},
                       {x + step * 0.35, inset + faceH},
                       {x + step * 0.35 + faceH, inset},
                       {x + faceH, inset}});
            c.Fill(Color{1, 1, 1, 0.32});
        }
    }
    c.Restore();
    c.NewPath();
    // A stroke lies half on either side of its path, so moving the path in by lw / 2 puts the
    // outline's outer edge on the face's edge.
    c.RoundedRect(inset + lw / 2, inset + lw / 2, faceW - lw, faceH - lw, w * 0.05);
    if (enemy) {
        // The gaps rely on the butt caps that Stroke sets. Round caps would add lw / 2 at both
        // ends of a dash and shrink a gap of 1.4 lw to 0.4 lw.
        const double dash[] = {lw * 2.2, lw * 1.4};
        cairo_set_dash(c.Cr(), dash, 2, 0);
        c.Stroke(Color{0.05, 0.0, 0.02, 0.95}, lw);
        // The dash pattern stays in the cairo context and Stroke doesn't reset it, so without this
        // line later strokes on the canvas would be dashed too.
        cairo_set_dash(c.Cr(), nullptr, 0, 0);
    } else {
        c.Stroke(Color{1, 1, 1, 0.95}, lw);
    }
}

// The colour-blind danger marks: where the opponent's attack is about to land ("threat") a ring with an
// exclamation mark, where the player's own is ("strike") a cross, so the two differ by shape as well as
// by colour.
void DangerShape(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), s = std::min(w, h);
    bool strike = p.Str("kind", "threat") == "strike";
    Color col = strike ? Color::Hex("#ffd23d") : Color::Hex("#ff3030");
    Color ink = Color::Hex("#140a10");
    double lw = std::max(3.0, s * 0.09);
    if (strike) {
        // y grows downwards, so sign 1 gives the bar from top left to bottom right and -1 the
        // other one. The second bar's ink goes over the first bar's colour, so it appears to lie
        // on top.
        for (double sign : {1.0, -1.0}) {
            c.NewPath();
            c.Line(w / 2 - s * 0.3, h / 2 - sign * s * 0.3, w / 2 + s * 0.3, h / 2 + sign * s * 0.3);
            // The ink is 1.8 times as wide as the colour drawn over it, leaving a dark rim of 0.4
            // lw on either side: 3.6 when s is 100 and lw is 9.
            c.StrokeRound(ink, lw * 1.8);
            c.NewPath();
            c.Line(w / 2 - s * 0.3, h / 2 - sign * s * 0.3, w / 2 + s * 0.3, h / 2 + sign * s * 0.3);
            c.StrokeRound(col, lw);
        }
        return;
    }
    c.NewPath();
    c.Circle(w / 2, h / 2, s * 0.36);
    c.Stroke(ink, lw * 1.8);
    c.NewPath();
    c.Circle(w / 2, h / 2, s * 0.36);
    c.Stroke(col, lw);
    c.NewPath();
    // The bar ends above the dot. With s = 100 its round cap reaches 8.5 below the centre and the
    // dot begins at 11.6, so the two stay apart.
    c.Line(w / 2, h / 2 - s * 0.2, w / 2, h / 2 + s * 0.04);
    c.StrokeRound(col, lw);
    c.NewPath();
    c.Circle(w / 2, h / 2 + s * 0.17, lw * 0.6);
    c.Fill(col);
}

// Draws the one marker chosen by "kind"; an unknown kind falls through to the shadow. The "color"
// parameter replaces the default colour, except for the cell and the shadow, which have fixed
// ones.
void Marker(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    std::string kind = p.Str("kind", "danger");
    double lw = std::max(2.0, w * 0.03);
    if (kind == "danger") {
        Color red = p.Col("color", Color::Hex("#ff3030"));
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, w * 0.06);
        c.Fill(red.WithAlpha(0.35), true);
        c.Stroke(red.WithAlpha(0.9), lw);
        c.Save();
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, w * 0.06);
        c.Clip();
        // Stripes are half as wide as their spacing and lean right by h on the way down, so they
        // must start left of the canvas. When w equals h, the one at i = -6 meets the bottom edge
        // at x = 0.
        for (int i = -6; i < 12; ++i) {
            c.NewPath();
            c.Polygon({{i * w / 6.0, 0},
                       {i * w / 6.0 + w / 12.0, 0},
                       {i * w / 6.0 + w / 12.0 + h, h},
                       {i * w / 6.0 + h, h}});
            c.Fill(red.WithAlpha(0.25));
        }
        c.Restore();
    } else if (kind == "target") {
        Color col = p.Col("color", Color::Hex("#ffe14a"));
        double L = std::min(w, h) * 0.28;
        // A row holds a corner and the directions that lead inwards from it, so one piece of code
        // draws four brackets. Spelling out std::tuple in the first row gives the list its element
        // type; the bare braces after it can't.
        for (auto [x, y, dx, dy] : {std::tuple{lw, lw, 1.0, 1.0},
                                    {w - lw, lw, -1.0, 1.0},
                                    {lw, h - lw, 1.0, -1.0},
                                    {w - lw, h - lw, -1.0, -1.0}}) {
            c.NewPath();
            cairo_move_to(c.Cr(), x + dx * L, y);
            cairo_line_to(c.Cr(), x, y);
            cairo_line_to(c.Cr(), x, y + dy * L);
            c.StrokeRound(col.Darker(0.4), lw * 2.2);
            c.NewPath();
            cairo_move_to(c.Cr(), x + dx * L, y);
            cairo_line_to(c.Cr(), x, y);
            cairo_line_to(c.Cr(), x, y + dy * L);
            c.StrokeRound(col, lw * 1.2);
        }
        c.NewPath();
        c.Circle(w / 2, h / 2, std::min(w, h) * 0.18);
        c.Stroke(col, lw);
        c.NewPath();
        c.Circle(w / 2, h / 2, lw);
        c.Fill(col);
    } else if (kind == "create") { // a strike about to land: a bright ring that the battle scales up
        Color col = p.Col("color", Color::Hex("#ffffff"));
        c.NewPath();
        c.Ellipse(w / 2, h / 2, w / 2 - lw, h / 2 - lw);
        // The gradient runs to w / 2 but the ellipse stops lw earlier. At w = 100 the fill ends at
        // offset 0.94 with about 0.61 of the alpha, and the full-strength stroke covers that edge.
        c.FillRadial(w / 2, h / 2, 0, w / 2,
                     {{0, col.WithAlpha(0.0)}, {0.7, col.WithAlpha(0.25)}, {1, col.WithAlpha(0.7)}}, true);
        c.Stroke(col, lw);
    } else if (kind == "wait") {
        Color col = p.Col("color", Color::Hex("#58b6ff"));
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, w * 0.08);
        c.Fill(col.WithAlpha(0.45), true);
        c.Stroke(col, lw);
    } else if (kind == "attack") {
        Color col = p.Col("color", Color::Hex("#ff5a3d"));
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, w * 0.08);
        // Half the diagonal of a square is about 0.707 of its side, so a radius of 0.7 w brings
        // the full colour almost exactly to the corners.
        c.FillRadial(w / 2, h / 2, 0, w * 0.7, {{0, col.Lighter(0.5)}, {1, col}}, true);
        c.Stroke(col.Darker(0.4), lw);
        c.NewPath();
        c.Star(w / 2, h / 2, std::min(w, h) * 0.32, std::min(w, h) * 0.12, 8);
        c.Fill(Color{1, 1, 1, 0.85});
    } else if (kind == "trap") {
        Color col = p.Col("color", Color::Hex("#b36bff"));
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, w * 0.08);
        c.Fill(col.WithAlpha(0.7), true);
        c.Stroke(col.Darker(0.4), lw);
        DrawCardTypeMotif(c, 9, w / 2, h / 2, std::min(w, h) * 0.7, AttributeColors(5));
    } else if (kind == "cell") { // an empty cell of the attack preview grid
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, w * 0.08);
        c.Fill(Color::Hex("#2a3350"), true);
        c.Stroke(Color::Hex("#5b6a94"), lw);
    } else { // shadow
        c.NewPath();
        c.Ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1);
        c.FillRadial(w / 2, h / 2, 0, w / 2, {{0, Color{0, 0, 0, 0.45}}, {1, Color{0, 0, 0, 0}}});
    }
}

// Field objects by their template name: shield, wall, bomb, crystal, totem, trap, box.
void Object(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    std::string kind = p.Str("kind", "box");
    // The attribute colours the bomb, crystal, totem and trap. The shield, wall and box ignore it.
    auto look = AttributeColors(p.Int("Attribute", 9));
    Color line = Color::Hex("#1d1a26");
    double s = std::min(w, h);
    c.NewPath();
    // The ground shadow is drawn first, so that whichever object follows covers it.
    c.Ellipse(w / 2, h * 0.9, w * 0.36, h * 0.07);
    c.Fill(Color{0, 0, 0, 0.35});
    if (kind == "shield") {
        c.Glow(w / 2, h * 0.5, s * 0.48, Color::Hex("#8fe3ff").WithAlpha(0.4));
        DrawCardTypeMotif(c, 8, w / 2, h * 0.5, s * 0.8, AttributeColors(2));
    } else if (kind == "wall") {
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col) {
                // Odd rows shift by bw / 2 - bw / 4, a quarter brick. With w = 100 even rows span
                // 11 to 89 and odd rows 17.5 to 82.5, both centred on 50.
                double bw = w * 0.26, bh = h * 0.17,
                       x = w * 0.11 + col * bw + (row % 2 ? bw / 2 : 0) - (row % 2 ? bw / 4 : 0);
                c.NewPath();
                // The last brick of an odd row is half as wide, which is what keeps the shifted
                // row centred.
                c.RoundedRect(x, h * 0.18 + row * bh, bw * (row % 2 && col == 2 ? 0.5 : 1), bh, s * 0.02);
                // The gradient is laid over the canvas height, not the single brick, so lower rows
                // come out darker.
                c.FillLinear(0, 0, 0, h, {{0, Color::Hex("#b7aa98")}, {1, Color::Hex("#7a6c5b")}}, true);
                c.Stroke(line, std::max(1.5, s * 0.015));
            }
    } else if (kind == "bomb") {
        DrawCardTypeMotif(c, 5, w / 2, h * 0.55, s * 0.85, look);
    } else if (kind == "crystal" || kind == "totem") {
        // Crystal and totem share one picture, so they differ by their attribute colours alone.
        DrawCardTypeMotif(c, 9, w / 2, h * 0.5, s * 0.9, look);
    } else if (kind == "trap") {
        DrawCardTypeMotif(c, 4, w / 2, h * 0.6, s * 0.75, look);
    } else {
        c.NewPath();
        c.RoundedRect(w * 0.18, h * 0.25, w * 0.64, h * 0.6, s * 0.05);
        c.FillLinear(0, 0, 0, h, {{0, Color::Hex("#c4853f")}, {1, Color::Hex("#7a4a20")}}, true);
        c.Stroke(line, std::max(1.5, s * 0.02));
        c.NewPath();
        // The ends are the box's corners (0.18 + 0.64 = 0.82, 0.25 + 0.6 = 0.85). Both lines go
        // into one path, so a single translucent stroke doesn't darken twice where they cross.
        c.Line(w * 0.18, h * 0.25, w * 0.82, h * 0.85);
        c.Line(w * 0.82, h * 0.25, w * 0.18, h * 0.85);
        c.Stroke(line.WithAlpha(0.6), std::max(1.5, s * 0.02));
    }
}

// Status icons, one per status effect kind.
void Status(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), s = std::min(w, h);
    std::string kind = p.Str("kind");
    // The sign of emblem picks the drawing: above zero is an attribute emblem, below zero the card
    // type motif with the sign removed, and zero is the bolt for paralysis or the label as text.
    struct Style {
        const char* name;
        const char* color;
        int emblem;
        const char* label;
    };
    static const Style styles[] = {{"burn", "#ff6a3d", 1, ""},    {"paralysis", "#ffd83d", 0, "!"},
                                   {"freeze", "#8fe3ff", 2, ""},  {"confusion", "#c58cff", 0, "?"},
                                   {"shield", "#5ab0ff", -8, ""}, {"cardattack_up", "#ff5a5a", -7, ""},
                                   {"none", "#9aa0aa", 9, ""}};
    // The fallback is found by position, so "none" must stay the seventh row. It also serves an
    // empty or unknown kind.
    const Style* st = &styles[6];
    for (auto& x : styles)
        if (kind == x.name) st = &x;
    Color col = Color::Hex(st->color);
    c.NewPath();
    c.Circle(w / 2, h / 2, s / 2 - 2);
    // The gradient's centre sits up and left of the disc's, which makes the disc look lit from
    // that side.
    c.FillRadial(w * 0.4, h * 0.35, 0, s * 0.6, {{0, col.Lighter(0.5)}, {1, col.Darker(0.2)}}, true);
    c.Stroke(col.Darker(0.6), std::max(2.0, s * 0.06));
    if (st->emblem > 0)
        DrawAttributeEmblem(c, st->emblem, w / 2, h / 2, s * 0.55, Color{1, 1, 1, 0.95}, col.Darker(0.6),
                            std::max(1.0, s * 0.03));
    else if (st->emblem < 0)
        DrawCardTypeMotif(c, -st->emblem, w / 2, h / 2, s * 0.62,
                          {col, Color{1, 1, 1, 1}, col.Darker(0.6), Color{1, 1, 1, 1}});
    else if (st->emblem == 0 && kind == "paralysis") {
        c.NewPath();
        c.Polygon({{w * 0.55, h * 0.15},
                   {w * 0.3, h * 0.55},
                   {w * 0.48, h * 0.55},
                   {w * 0.42, h * 0.85},
                   {w * 0.7, h * 0.42},
                   {w * 0.52, h * 0.42}});
        c.Fill(Color{1, 1, 1, 1}, true);
        c.Stroke(col.Darker(0.6), std::max(1.0, s * 0.03));
    } else {
        c.Text(st->label, w / 2, h / 2, s * 0.6, Color{1, 1, 1, 1}, true, s * 0.06, col.Darker(0.6));
    }
}
} // namespace

// The drawing functions have internal linkage, so other source files reach them through this
// table. The strings are the lookup keys: a recipe must be asked for by exactly this name.
void AddBattleRecipes(RecipeTable& t) {
    t["battle_panel"] = Panel;
    t["battle_marker"] = Marker;
    t["battle_panel_mark"] = PanelMark;
    t["battle_danger_shape"] = DangerShape;
    t["battle_object"] = Object;
    t["status_icon"] = Status;
}

} // namespace Tallowmere::AssetGen
