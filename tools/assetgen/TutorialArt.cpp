// Tutorial diagrams: 0 moving on one's own panels, 1 the normal and charged attack, 2 choosing cards,
// 3 using a card, 4 the whole battle (win by knock-out or by HP when the turns run out).
#include "Recipes.h"

#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
// Draws one tutorial diagram, chosen by the "i" parameter, by composing a few small helper shapes
// on a framed dark backdrop. In the diagrams with a battlefield, the panels are drawn first and
// the returned Grid then gives the panel centres where fighters, arrows and shots go. Positions
// and shape sizes mostly follow the canvas size, while line widths are largely fixed pixels. Later
// shapes cover earlier ones, so the order of calls is the layering. A fill that passes a final
// true is followed by a Stroke of the same path.
constexpr double kPi = std::numbers::pi;
const Color kInk = Color::Hex("#1d2233");
// Compared exactly, so it has to lie outside the angles in use (-kPi / 2 to kPi). Zero would not
// do, because it is the arrow pointing right.
constexpr double kNoArrow = 1000; // a key that shows its label

// Columns and rows count from 0, and the half step gives a panel's centre: with x = 100 and cell =
// 50, Cx(1) is 175.
struct Grid {
    double x, y, cell, rowH;
    double Cx(int col) const { return x + (col + 0.5) * cell; }
    double Cy(int row) const { return y + (row + 0.5) * rowH; }
};

// Columns 0 to 2 are the blue side and 3 to 5 the red. The danger pairs are {column, row} and
// override the side's colour; a pair outside the 6 by 3 field matches nothing.
Grid Field(Canvas& c, double x, double y, double cell, const std::vector<std::pair<int, int>>& danger = {}) {
    Grid g{x, y, cell, cell * 0.75};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col) {
            Color base = col < 3 ? Color::Hex("#3d7fe0") : Color::Hex("#d94c4c");
            for (auto& d : danger)
                if (d.first == col && d.second == row) base = Color::Hex("#ffb13b");
            c.NewPath();
            // Two pixels off each side leave a 4-pixel gap between neighbouring panels.
            c.RoundedRect(x + col * cell + 2, y + row * g.rowH + 2, cell - 4, g.rowH - 4, cell * 0.08);
            c.FillLinear(0, y + row * g.rowH, 0, y + (row + 1) * g.rowH,
                         {{0, base.Lighter(0.3)}, {1, base.Darker(0.1)}}, true);
            c.Stroke(base.Darker(0.5), 2);
        }
    return g;
}

// Everything scales with s around (x, y), which is inside the body, not at the feet: the head's
// top is 0.83 s above y and the shadow's bottom 0.62 s below. The shadow comes first so that the
// body hides its middle.
void Fighter(Canvas& c, double x, double y, double s, int attribute, bool facingLeft = false) {
    auto look = AttributeColors(attribute);
    c.NewPath();
    c.Ellipse(x, y + s * 0.5, s * 0.5, s * 0.12);
    c.Fill(Color{0, 0, 0, 0.35});
    c.NewPath();
    c.RoundedRect(x - s * 0.32, y - s * 0.2, s * 0.64, s * 0.7, s * 0.2);
    c.Fill(look.base, true);
    c.Stroke(kInk, 2);
    c.NewPath();
    c.Circle(x, y - s * 0.45, s * 0.38);
    c.Fill(Color::Hex("#ffe0c7"), true);
    c.Stroke(kInk, 2);
    // The sign mirrors both eye offsets: with s = 100 they sit at x + 10 and x + 26, or at x - 10
    // and x - 26 when facing left.
    double d = facingLeft ? -1 : 1;
    c.NewPath();
    c.Ellipse(x + d * s * 0.1, y - s * 0.45, s * 0.06, s * 0.1);
    c.Ellipse(x + d * s * 0.26, y - s * 0.45, s * 0.06, s * 0.1);
    c.Fill(kInk);
}

// The label is used only when no arrow angle is given. The face spans y - 0.5 s to y + 0.42 s, so
// its centre is y - 0.04 s, where the arrow or label goes.
void Key(Canvas& c, double x, double y, double s, const std::string& label, double arrow = kNoArrow) {
    c.NewPath();
    c.RoundedRect(x - s / 2, y - s / 2 + s * 0.08, s, s, s * 0.18);
    c.Fill(Color::Hex("#8c93a8"));
    c.NewPath();
    c.RoundedRect(x - s / 2, y - s / 2, s, s * 0.92, s * 0.18);
    c.FillLinear(0, y - s / 2, 0, y + s / 2, {{0, Color::Hex("#ffffff")}, {1, Color::Hex("#d9dde8")}}, true);
    c.Stroke(kInk, 2.5);
    if (arrow != kNoArrow) {
        // Moving the origin before rotating turns the arrow about the face's centre, and Restore
        // keeps both changes from reaching later shapes. The polygon points right at angle 0; as y
        // grows downwards, -kPi / 2 points up.
        c.Save();
        c.Translate(x, y - s * 0.04);
        c.Rotate(arrow);
        c.NewPath();
        c.Polygon({{-s * 0.25, -s * 0.09},
                   {s * 0.05, -s * 0.09},
                   {s * 0.05, -s * 0.22},
                   {s * 0.28, 0},
                   {s * 0.05, s * 0.22},
                   {s * 0.05, s * 0.09},
                   {-s * 0.25, s * 0.09}});
        c.Fill(kInk);
        c.Restore();
    } else {
        c.Text(label, x, y - s * 0.04, s * 0.5, kInk);
    }
}

// The shaft stops short of the tip so that its round end stays hidden under the head. At width 6
// the head is 13.2 long on its slanted sides and the shaft ends 7.92 before the tip. Using atan2
// lets vertical arrows work without a division by zero.
void BigArrow(Canvas& c, double x0, double y0, double x1, double y1, const Color& col, double width) {
    double a = std::atan2(y1 - y0, x1 - x0), head = width * 2.2;
    c.NewPath();
    c.Line(x0, y0, x1 - head * 0.6 * std::cos(a), y1 - head * 0.6 * std::sin(a));
    c.StrokeRound(col, width);
    c.NewPath();
    c.Polygon({{x1, y1},
               {x1 - head * std::cos(a - 0.5), y1 - head * std::sin(a - 0.5)},
               {x1 - head * std::cos(a + 0.5), y1 - head * std::sin(a + 0.5)}});
    c.Fill(col);
}

// Here (x, y) is the top left corner, unlike Fighter and Key. The order number shows only on a
// picked card, in a badge that sticks out 0.05 w to the right and 0.08 w above.
void MiniCard(Canvas& c, double x, double y, double w, int attribute, int type, bool picked, int order) {
    double h = w * 1.4;
    auto look = AttributeColors(attribute);
    c.NewPath();
    c.RoundedRect(x, y, w, h, w * 0.1);
    c.FillLinear(0, y, 0, y + h, {{0, look.light}, {1, look.base}}, true);
    c.Stroke(picked ? Color::Hex("#ffd54a") : kInk, picked ? 5 : 2.5);
    DrawCardTypeMotif(c, type, x + w / 2, y + h * 0.45, w * 0.62, look);
    if (picked) {
        c.NewPath();
        c.Circle(x + w * 0.85, y + w * 0.12, w * 0.2);
        c.Fill(Color::Hex("#ff5a3d"), true);
        c.Stroke(Color{1, 1, 1, 1}, 2);
        c.Text(std::to_string(order), x + w * 0.85, y + w * 0.12, w * 0.24, Color{1, 1, 1, 1});
    }
}

void Tutorial(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    // A missing "i" means diagram 0; numbers other than 0 to 3 fall to the battle diagram.
    int step = p.Int("i", 0);
    c.NewPath();
    c.RoundedRect(2, 2, w - 4, h - 4, h * 0.05);
    c.FillLinear(0, 0, 0, h, {{0, Color::Hex("#26324f")}, {1, Color::Hex("#141a2b")}}, true);
    c.Stroke(Color::Hex("#c9a74a"), 4);
    // Six cells of 0.12 w, centred. On a 1280 by 720 canvas the field ends at y = 417.6, just
    // above the upper arrow key of diagram 0, which starts at about 431.
    double cell = w * 0.12, fx = w / 2 - cell * 3, fy = h * 0.1;
    switch (step) {
    case 0: { // moving: arrows from the fighter to the neighbouring own panels; the arrow keys below
        Grid g = Field(c, fx, fy, cell);
        Fighter(c, g.Cx(1), g.Cy(1), cell * 0.5, 1);
        Fighter(c, g.Cx(4), g.Cy(1), cell * 0.5, 2, true);
        Color arrow = Color::Hex("#ffe14a");
        BigArrow(c, g.Cx(1) + cell * 0.3, g.Cy(1), g.Cx(2) - cell * 0.1, g.Cy(1), arrow, 6);
        BigArrow(c, g.Cx(1) - cell * 0.3, g.Cy(1), g.Cx(0) + cell * 0.1, g.Cy(1), arrow, 6);
        BigArrow(c, g.Cx(1), g.Cy(1) - g.rowH * 0.45, g.Cx(1), g.Cy(0) + g.rowH * 0.05, arrow, 6);
        // Starts 0.35 of a row below the centre, just under the body's lower edge at a third of a
        // row.
        BigArrow(c, g.Cx(1), g.Cy(1) + g.rowH * 0.35, g.Cx(1), g.Cy(2) + g.rowH * 0.2, arrow, 6);
        double ky = h * 0.8, ks = h * 0.13;
        Key(c, w / 2, ky - ks * 1.05, ks, "", -kPi / 2);
        Key(c, w / 2 - ks * 1.1, ky, ks, "", kPi);
        Key(c, w / 2, ky, ks, "", kPi / 2);
        Key(c, w / 2 + ks * 1.1, ky, ks, "", 0);
        break;
    }
    case 1: { // attacking: Z fires a shot along the row; holding Z charges a stronger one
        Grid g = Field(c, fx, fy, cell, {{4, 1}});
        Fighter(c, g.Cx(1), g.Cy(1), cell * 0.5, 1);
        Fighter(c, g.Cx(4), g.Cy(1), cell * 0.5, 2, true);
        c.NewPath();
        // The shot ends 2.65 cells from the fighter's centre while the opponent's centre is 3
        // away; the glow of radius 0.5 cell bridges the gap.
        c.RoundedRect(g.Cx(1) + cell * 0.35, g.Cy(1) - cell * 0.12, cell * 2.3, cell * 0.16, cell * 0.08);
        c.FillLinear(0, g.Cy(1) - cell * 0.12, 0, g.Cy(1) + cell * 0.04,
                     {{0, Color::Hex("#7fd8ff")}, {0.5, Color{1, 1, 1, 1}}, {1, Color::Hex("#7fd8ff")}});
        c.Glow(g.Cx(4), g.Cy(1) - cell * 0.1, cell * 0.5, Color::Hex("#ffe36b").WithAlpha(0.8));
        double ky = h * 0.8, ks = h * 0.14;
        Key(c, w * 0.3, ky, ks, "Z");
        c.Text("x1", w * 0.3 + ks * 1.1, ky, ks * 0.45, Color::Hex("#ffffff"));
        Key(c, w * 0.62, ky, ks, "Z");
        c.NewPath(); // a charge gauge beside the held key
        c.RoundedRect(w * 0.62 + ks * 0.7, ky - ks * 0.15, ks * 1.6, ks * 0.3, ks * 0.15);
        c.Fill(Color::Hex("#141821"), true);
        c.Stroke(Color::Hex("#4b5263"), 2);
        c.NewPath();
        // Inset 0.05 ks inside the gauge, and 1.1 of the available 1.5 ks long, so it reads as
        // nearly three quarters charged.
        c.RoundedRect(w * 0.62 + ks * 0.75, ky - ks * 0.1, ks * 1.1, ks * 0.2, ks * 0.1);
        c.Fill(Color::Hex("#ffb13b"));
        break;
    }
    case 2: { // choosing cards: the picked ones in order, then OK
        // Centres five cards and four gaps: at w = 1000 the row is 5 * 130 + 4 * 26 = 754 wide and
        // starts at 123.
        double cw = w * 0.13, gap = cw * 0.2, x0 = w / 2 - (5 * cw + 4 * gap) / 2;
        const int attrs[] = {1, 2, 3, 4, 5}, types[] = {1, 6, 3, 8, 11};
        for (int i = 0; i < 5; ++i)
            MiniCard(c, x0 + i * (cw + gap), h * 0.14, cw, attrs[i], types[i], i == 0 || i == 2,
                     i == 0 ? 1 : 2);
        c.NewPath();
        c.RoundedRect(w / 2 - w * 0.12, h * 0.72, w * 0.24, h * 0.14, h * 0.07);
        c.FillLinear(0, h * 0.72, 0, h * 0.86, {{0, Color::Hex("#6fe08e")}, {1, Color::Hex("#2a9a4a")}},
                     true);
        c.Stroke(kInk, 3);
        c.Text("OK", w / 2, h * 0.79, h * 0.08, Color{1, 1, 1, 1}, true, 3, kInk);
        break;
    }
    case 3: { // using a card: X launches the first picked card's pattern onto the marked panels
        Grid g = Field(c, fx, fy, cell, {{3, 0}, {4, 1}, {5, 2}, {4, 0}});
        Fighter(c, g.Cx(1), g.Cy(1), cell * 0.5, 1);
        Fighter(c, g.Cx(4), g.Cy(2), cell * 0.5, 2, true);
        // Half the card's width is taken off because MiniCard wants a left edge; this centres it
        // over the fighter's column.
        MiniCard(c, g.Cx(1) - cell * 0.25, fy - cell * 0.05, cell * 0.5, 1, 5, true, 1);
        BigArrow(c, g.Cx(1) + cell * 0.2, g.Cy(0) - cell * 0.1, g.Cx(3), g.Cy(0), Color::Hex("#ffe14a"), 5);
        Key(c, w / 2, h * 0.8, h * 0.14, "X");
        break;
    }
    default: { // the battle: knock the opponent out, or hold more HP when the turns run out
        Fighter(c, w * 0.3, h * 0.45, h * 0.3, 1);
        Fighter(c, w * 0.7, h * 0.45, h * 0.3, 2, true);
        c.Text("VS", w / 2, h * 0.42, h * 0.16, Color::Hex("#ffd54a"), true, 5, kInk);
        for (int side = 0; side < 2; ++side) {
            double x = side == 0 ? w * 0.15 : w * 0.55, fill = side == 0 ? 0.8 : 0.35;
            c.NewPath();
            c.RoundedRect(x, h * 0.72, w * 0.3, h * 0.06, h * 0.03);
            c.Fill(Color::Hex("#141821"), true);
            c.Stroke(Color::Hex("#4b5263"), 2);
            c.NewPath();
            // The share applies to the width left inside a 3-pixel inset: at w = 1000 the left bar
            // is 294 * 0.8 = 235.2 long.
            c.RoundedRect(x + 3, h * 0.72 + 3, (w * 0.3 - 6) * fill, h * 0.06 - 6, h * 0.02);
            c.Fill(side == 0 ? Color::Hex("#4cd964") : Color::Hex("#ff5a3d"));
        }
        c.NewPath();
        c.Star(w * 0.3, h * 0.14, h * 0.08, h * 0.035, 5);
        c.Fill(Color::Hex("#ffd54a"), true);
        c.Stroke(kInk, 2);
        break;
    }
    }
}
} // namespace

void AddTutorialRecipes(RecipeTable& t) {
    t["tutorial"] = Tutorial;
}

} // namespace Tallowmere::AssetGen
