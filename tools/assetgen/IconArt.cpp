// Icons (currencies, navigation, actions), rank icons and item pictures.
#include "Recipes.h"

#include <cctype>
#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
// Draws icons, rank badges and item pictures in a small coordinate box from -1 to 1, which UnitBox
// maps onto the middle of the canvas. Icon picks a drawing by name, RankIcon builds a badge from a
// number, and Item puts a picture on a round plate; they share the helpers for coins, gems, arrows
// and inked outlines. UnitBox changes the canvas transform, so each recipe saves it first and
// restores it last. Line widths are given in box units as well and scale with the picture.
constexpr double kPi = std::numbers::pi;

// Icons are drawn in a box from -1 to 1 scaled to the canvas.
void UnitBox(Canvas& c, double margin = 0.06) {
    // With the default margin one unit is 0.44 of the shorter side. On a 100 pixel canvas that is
    // 44 pixels, so the box covers 88 and leaves 6 free on each side.
    double s = std::min(c.Width(), c.Height()) * (0.5 - margin);
    c.Translate(c.Width() / 2.0, c.Height() / 2.0);
    c.Scale(s, s);
}

void Ink(Canvas& c, const Color& fill, const Color& line, double w = 0.1) {
    // Passing true keeps the path so that the stroke can follow the same outline. The stroke is
    // centred on that outline, so half of w lies outside the shape: a circle of 0.92 with the
    // default width reaches 0.97.
    c.Fill(fill, true);
    c.Stroke(line, w);
}

void Coin(Canvas& c, const Color& face, const Color& rim, const std::string& label) {
    c.NewPath();
    c.Circle(0, 0, 0.95);
    // The rim runs from light at the top to dark at the bottom. The smaller face painted over it
    // leaves a ring 0.23 wide.
    c.FillLinear(0, -1, 0, 1, {{0, rim.Lighter(0.4)}, {1, rim.Darker(0.3)}}, true);
    c.Stroke(rim.Darker(0.6), 0.08);
    c.NewPath();
    c.Circle(0, 0, 0.72);
    c.FillRadial(-0.2, -0.25, 0.05, 0.9, {{0, face.Lighter(0.5)}, {1, face}}, true);
    c.Stroke(rim.Darker(0.4), 0.06);
    if (!label.empty())
        c.Text(label, 0, 0.02, label.size() > 2 ? 0.5 : 0.7, Color{1, 1, 1, 1}, true, 0.08, rim.Darker(0.6));
}

void Gem(Canvas& c, const Color& col) {
    c.NewPath();
    c.Polygon({{-0.55, -0.55}, {0.55, -0.55}, {0.9, -0.15}, {0, 0.9}, {-0.9, -0.15}});
    c.FillLinear(-0.9, -0.6, 0.9, 0.9, {{0, col.Lighter(0.6)}, {0.5, col}, {1, col.Darker(0.4)}}, true);
    c.Stroke(col.Darker(0.6), 0.08);
    c.NewPath();
    // The two end points draw the line across the stone's widest part. The four lines below run
    // from the top corners to that line and from there to the bottom tip, and one stroke inks them
    // all.
    c.Polygon({{-0.9, -0.15}, {0.9, -0.15}});
    c.Line(-0.55, -0.55, -0.25, -0.15);
    c.Line(0.55, -0.55, 0.25, -0.15);
    c.Line(-0.25, -0.15, 0, 0.9);
    c.Line(0.25, -0.15, 0, 0.9);
    c.Stroke(col.Darker(0.5).WithAlpha(0.7), 0.05);
    c.NewPath();
    c.Polygon({{-0.45, -0.45}, {-0.1, -0.45}, {-0.3, -0.2}});
    c.Fill(Color{1, 1, 1, 0.7});
}

// The base shape points right. With y growing downward a positive angle turns clockwise, so kPi /
// 2 points down and -kPi / 2 points up. The rotation is undone before returning.
void Arrow(Canvas& c, double angle, const Color& fill, const Color& line) {
    c.Save();
    c.Rotate(angle);
    c.NewPath();
    c.Polygon({{-0.75, -0.28}, {0.1, -0.28}, {0.1, -0.7}, {0.85, 0}, {0.1, 0.7}, {0.1, 0.28}, {-0.75, 0.28}});
    Ink(c, fill, line);
    c.Restore();
}

void Icon(Canvas& c, const Params& p) {
    // The name may come under "name" or, if that is missing, under "i".
    std::string name = p.Str("name", p.Str("i"));
    Color fill = p.Col("color", Color::Hex("#ffffff")), line = p.Col("outline", Color::Hex("#27304a"));
    // This save is matched by the restore at the very end. A branch may save and restore inside,
    // but must leave exactly one save open.
    c.Save();
    UnitBox(c);
    cairo_t* cr = c.Cr();
    c.NewPath();
    if (name == "ark") {
        Coin(c, Color::Hex("#3fb6ff"), Color::Hex("#1f6fc4"), "A");
    } else if (name == "gacha_point") {
        Coin(c, Color::Hex("#ff7ac8"), Color::Hex("#b83a8a"), "GP");
    } else if (name == "battle_point") {
        Coin(c, Color::Hex("#ff9a3d"), Color::Hex("#b8561a"), "BP");
    } else if (name == "coin") {
        Coin(c, Color::Hex("#ffd54a"), Color::Hex("#b88a12"), "");
    } else if (name == "stone") {
        Gem(c, Color::Hex("#5ad1ff"));
    } else if (name == "new") {
        // Leaves the unit box, because this badge fills the whole canvas width and is measured in
        // pixels. The new save keeps the final restore balanced.
        c.Restore();
        c.Save();
        c.NewPath();
        c.RoundedRect(2, c.Height() * 0.2, c.Width() - 4, c.Height() * 0.6, c.Height() * 0.3);
        c.Fill(Color::Hex("#ff3b4e"), true);
        c.Stroke(Color{1, 1, 1, 1}, std::max(2.0, c.Height() * 0.05));
        c.Text("NEW", c.Width() / 2.0, c.Height() / 2.0, c.Height() * 0.34, Color{1, 1, 1, 1});
    } else if (name == "arrow_right") {
        Arrow(c, 0, fill, line);
    } else if (name == "arrow_left") {
        Arrow(c, kPi, fill, line);
    } else if (name == "arrow_up") {
        Arrow(c, -kPi / 2, fill, line);
    } else if (name == "arrow_down") {
        Arrow(c, kPi / 2, fill, line);
    } else if (name == "chevron_left" || name == "back") {
        // The tip is at x = -0.5 and the inner notch at x = 0; the right chevron has the same
        // points with x negated.
        c.Polygon({{0.35, -0.85}, {0.6, -0.6}, {0.0, 0}, {0.6, 0.6}, {0.35, 0.85}, {-0.5, 0}});
        Ink(c, fill, line);
    } else if (name == "chevron_right") {
        c.Polygon({{-0.35, -0.85}, {-0.6, -0.6}, {0.0, 0}, {-0.6, 0.6}, {-0.35, 0.85}, {0.5, 0}});
        Ink(c, fill, line);
    } else if (name == "close") {
        c.Circle(0, 0, 0.92);
        Ink(c, Color::Hex("#d9443b"), Color::Hex("#5a1410"));
        // Both strokes of the cross go into one path and are drawn together.
        c.Line(-0.4, -0.4, 0.4, 0.4);
        c.Line(0.4, -0.4, -0.4, 0.4);
        c.StrokeRound(Color{1, 1, 1, 1}, 0.22);
    } else if (name == "menu") {
        // The bars are centred on y = -0.55, 0 and 0.55; subtracting 0.13, half a bar's height,
        // gives the top edge. All three share one path, so a single Ink call paints them.
        for (int i = -1; i <= 1; ++i)
            c.RoundedRect(-0.8, i * 0.55 - 0.13, 1.6, 0.26, 0.12);
        Ink(c, fill, line, 0.08);
    } else if (name == "plus" || name == "minus") {
        c.Circle(0, 0, 0.92);
        Ink(c, name == "plus" ? Color::Hex("#35b35a") : Color::Hex("#d9443b"), line);
        c.Line(-0.5, 0, 0.5, 0);
        if (name == "plus") c.Line(0, -0.5, 0, 0.5);
        c.StrokeRound(Color{1, 1, 1, 1}, 0.24);
    } else if (name == "check") {
        cairo_move_to(cr, -0.7, 0.0);
        cairo_line_to(cr, -0.2, 0.55);
        cairo_line_to(cr, 0.75, -0.6);
        // The tick is drawn twice: a wide stroke in the outline colour, then a narrower green one.
        // That leaves (0.42 - 0.26) / 2 = 0.08 of outline on each side. The path is laid again
        // because the first stroke uses it up.
        c.StrokeRound(line, 0.42);
        cairo_move_to(cr, -0.7, 0.0);
        cairo_line_to(cr, -0.2, 0.55);
        cairo_line_to(cr, 0.75, -0.6);
        c.StrokeRound(Color::Hex("#35c46a"), 0.26);
    } else if (name == "home") {
        c.Polygon({{0, -0.9},
                   {0.95, -0.05},
                   {0.7, -0.05},
                   {0.7, 0.85},
                   {-0.7, 0.85},
                   {-0.7, -0.05},
                   {-0.95, -0.05}});
        Ink(c, fill, line);
        c.RoundedRect(-0.2, 0.25, 0.4, 0.6, 0.06);
        c.Fill(line);
    } else if (name == "settings") {
        // The inner radius is close to the outer one, so the eight points stay short and look like
        // the teeth of a gear.
        c.Star(0, 0, 0.95, 0.72, 8);
        Ink(c, fill, line);
        c.Circle(0, 0, 0.32);
        Ink(c, line, line);
    } else if (name == "card" || name == "deck") {
        // A deck is the single card with a darker, tilted one behind it, so the tilted one has to
        // be drawn first.
        if (name == "deck") {
            c.Save();
            c.Rotate(-0.25);
            c.RoundedRect(-0.55, -0.8, 1.1, 1.5, 0.15);
            Ink(c, fill.Darker(0.2), line);
            c.Restore();
        }
        c.RoundedRect(-0.5, -0.75, 1.1, 1.55, 0.15);
        Ink(c, fill, line);
        // The star sits at the middle of the front card: -0.5 + 1.1 / 2 = 0.05 across and about
        // 0.02 down.
        c.Star(0.05, 0.02, 0.35, 0.15, 5);
        c.Fill(Color::Hex("#ffb400"));
    } else if (name == "gacha") {
        // A prize capsule: two coloured halves, tilted, with a sparkle.
        c.Save();
        c.Rotate(-0.5);
        // The radius is half the width, so both ends are half circles. The upper one is centred at
        // -0.85 + 0.5 = -0.35, the centre used for the arc of the coloured half below.
        c.RoundedRect(-0.5, -0.85, 1.0, 1.7, 0.5);
        Ink(c, Color::Hex("#ffffff"), line);
        c.NewPath();
        cairo_move_to(cr, -0.5, 0);
        cairo_line_to(cr, -0.5, -0.35);
        // From pi to 2 pi the arc passes over the top, since y grows downward. The straight sides
        // bring the path back to y = 0, so it covers exactly the upper half of the capsule.
        cairo_arc(cr, 0, -0.35, 0.5, std::numbers::pi, 2 * std::numbers::pi);
        cairo_line_to(cr, 0.5, 0);
        cairo_close_path(cr);
        Ink(c, Color::Hex("#ffb13b"), line);
        c.Ellipse(-0.2, -0.45, 0.1, 0.22);
        c.Fill(Color{1, 1, 1, 0.8});
        // Ends the tilt here, so that the sparkle stands upright.
        c.Restore();
        c.NewPath();
        c.Star(0.7, -0.7, 0.3, 0.1, 4);
        c.Fill(Color::Hex("#ffe14a"));
    } else if (name == "shop") {
        c.Polygon({{-0.85, -0.45}, {0.85, -0.45}, {0.7, 0.85}, {-0.7, 0.85}});
        Ink(c, Color::Hex("#ffcc4d"), line);
        // The handle is the upper half of a circle centred on the bag's top edge.
        c.Arc(0, -0.45, 0.45, kPi, 2 * kPi);
        c.Stroke(line, 0.14);
    } else if (name == "auction") {
        c.Save();
        c.Rotate(-kPi / 4);
        c.RoundedRect(-0.55, -0.75, 1.1, 0.5, 0.1);
        Ink(c, Color::Hex("#c98a4a"), line);
        c.RoundedRect(-0.1, -0.3, 0.2, 1.2, 0.08);
        Ink(c, Color::Hex("#8a5a35"), line);
        c.Restore();
        c.RoundedRect(-0.9, 0.65, 1.0, 0.25, 0.06);
        Ink(c, Color::Hex("#8a5a35"), line);
    } else if (name == "market") {
        c.RoundedRect(-0.85, -0.2, 1.7, 1.05, 0.1);
        Ink(c, fill, line);
        // Four stripes of 0.425 make 1.7, the width of the counter. The last one runs from 0.425
        // to 0.85 and ends flush with it; even stripes are red and odd ones white.
        for (int i = 0; i < 4; ++i) {
            c.NewPath();
            c.Polygon({{-0.85 + i * 0.425, -0.75},
                       {-0.425 + i * 0.425, -0.75},
                       {-0.425 + i * 0.425, -0.2},
                       {-0.85 + i * 0.425, -0.2}});
            Ink(c, i % 2 ? Color{1, 1, 1, 1} : Color::Hex("#e0453b"), line, 0.06);
        }
    } else if (name == "ranking" || name == "trophy") {
        c.Polygon({{-0.6, -0.8},
                   {0.6, -0.8},
                   {0.45, 0.05},
                   {0.15, 0.3},
                   {0.15, 0.55},
                   {0.45, 0.6},
                   {0.45, 0.85},
                   {-0.45, 0.85},
                   {-0.45, 0.6},
                   {-0.15, 0.55},
                   {-0.15, 0.3},
                   {-0.45, 0.05}});
        Ink(c, Color::Hex("#ffd54a"), line);
        // This half circle bulges left and the next one right, so the handles stand out on either
        // side of the cup.
        c.Arc(-0.6, -0.45, 0.3, kPi * 0.5, kPi * 1.5);
        c.Stroke(line, 0.1);
        c.Arc(0.6, -0.45, 0.3, -kPi * 0.5, kPi * 0.5);
        c.Stroke(line, 0.1);
    } else if (name == "profile" || name == "user") {
        c.Circle(0, -0.35, 0.42);
        Ink(c, fill, line);
        c.Arc(0, 0.9, 0.8, kPi, 2 * kPi);
        // Closes the half circle along its flat side, so the shoulders get a bottom line too.
        cairo_close_path(cr);
        Ink(c, fill, line);
    } else if (name == "help" || name == "info") {
        c.Circle(0, 0, 0.92);
        Ink(c, Color::Hex("#3f8ae0"), line);
        c.Text(name == "help" ? "?" : "i", 0, 0, 1.1, Color{1, 1, 1, 1});
    } else if (name == "warning") {
        c.Polygon({{0, -0.9}, {0.95, 0.8}, {-0.95, 0.8}});
        Ink(c, Color::Hex("#ffc93b"), line);
        c.Text("!", 0, 0.15, 1.0, line);
    } else if (name == "news" || name == "mail") {
        c.RoundedRect(-0.9, -0.6, 1.8, 1.2, 0.12);
        Ink(c, fill, line);
        cairo_move_to(cr, -0.9, -0.55);
        cairo_line_to(cr, 0, 0.1);
        cairo_line_to(cr, 0.9, -0.55);
        c.Stroke(line, 0.1);
    } else if (name == "send") {
        c.Polygon({{-0.9, -0.1}, {0.9, -0.8}, {0.3, 0.85}, {0.0, 0.15}});
        Ink(c, Color::Hex("#4cc3ff"), line);
    } else if (name == "gift") {
        c.RoundedRect(-0.8, -0.3, 1.6, 1.15, 0.08);
        Ink(c, Color::Hex("#e0453b"), line);
        c.RoundedRect(-0.9, -0.55, 1.8, 0.35, 0.08);
        Ink(c, Color::Hex("#ff6b5e"), line);
        // The ribbon comes last and runs from the lid's top at -0.55 to the box's bottom at 0.85,
        // crossing both.
        c.RoundedRect(-0.14, -0.55, 0.28, 1.4, 0.02);
        c.Fill(Color::Hex("#ffd54a"));
    } else if (name == "lock") {
        // The shackle goes first so that the body, whose top edge is at -0.25, covers its open
        // ends at -0.2.
        c.Arc(0, -0.2, 0.45, kPi, 2 * kPi);
        c.Stroke(line, 0.22);
        c.RoundedRect(-0.7, -0.25, 1.4, 1.1, 0.15);
        Ink(c, Color::Hex("#ffcc4d"), line);
    } else if (name == "search") {
        c.Circle(-0.15, -0.15, 0.55);
        // Outline first, fill colour last. The handle is stroked in between, so the bright ring
        // covers the end where the handle meets the lens.
        c.Stroke(line, 0.3);
        c.Line(0.25, 0.25, 0.8, 0.8);
        c.StrokeRound(line, 0.3);
        c.Circle(-0.15, -0.15, 0.55);
        c.Stroke(fill, 0.16);
    } else if (name == "sort" || name == "filter") {
        if (name == "sort") {
            Arrow(c, -kPi / 2, fill, line);
        } else {
            c.Polygon({{-0.9, -0.8}, {0.9, -0.8}, {0.2, 0.1}, {0.2, 0.85}, {-0.2, 0.65}, {-0.2, 0.1}});
            Ink(c, fill, line);
        }
    } else if (name == "sword") {
        // Drawn upright and turned 45 degrees clockwise, so the blade points to the upper right.
        // The closing restore of this function undoes the turn.
        c.Rotate(kPi / 4);
        c.Polygon({{-0.12, -0.95}, {0.12, -0.95}, {0.12, 0.35}, {-0.12, 0.35}});
        Ink(c, Color::Hex("#e8eef5"), line, 0.08);
        c.RoundedRect(-0.4, 0.35, 0.8, 0.15, 0.05);
        Ink(c, Color::Hex("#ffd54a"), line, 0.08);
        c.RoundedRect(-0.08, 0.5, 0.16, 0.4, 0.05);
        Ink(c, Color::Hex("#8a5a35"), line, 0.08);
    } else if (name == "heart") {
        // One curve per side, from the bottom tip up to the notch at -0.45 and back; the control
        // points mirror each other.
        cairo_move_to(cr, 0, 0.85);
        cairo_curve_to(cr, -1.2, 0.05, -0.8, -1.0, 0, -0.45);
        cairo_curve_to(cr, 0.8, -1.0, 1.2, 0.05, 0, 0.85);
        cairo_close_path(cr);
        Ink(c, Color::Hex("#ff5a7a"), line);
    } else if (name == "shield") {
        c.Restore(); // the motif is drawn in pixels
        c.Save();
        DrawCardTypeMotif(c, 8, c.Width() / 2.0, c.Height() / 2.0, std::min(c.Width(), c.Height()) * 0.9,
                          AttributeColors(2));
    } else if (name == "clock") {
        c.Circle(0, 0, 0.9);
        Ink(c, fill, line);
        c.Line(0, 0, 0, -0.6);
        c.Line(0, 0, 0.45, 0.2);
        c.StrokeRound(line, 0.14);
    } else if (name == "star") {
        c.Star(0, 0.05, 0.95, 0.42, 5);
        Ink(c, Color::Hex("#ffd54a"), line);
    } else if (name == "crown") {
        c.Polygon({{-0.9, 0.6}, {-0.9, -0.5}, {-0.45, 0.0}, {0, -0.8}, {0.45, 0.0}, {0.9, -0.5}, {0.9, 0.6}});
        Ink(c, Color::Hex("#ffd54a"), line);
    } else if (name == "volume") {
        c.Polygon({{-0.85, -0.3}, {-0.4, -0.3}, {0.1, -0.8}, {0.1, 0.8}, {-0.4, 0.3}, {-0.85, 0.3}});
        Ink(c, fill, line);
        // Both sound waves are centred on the speaker's front edge and open 45 degrees above and
        // below the axis.
        c.Arc(0.1, 0, 0.45, -kPi / 4, kPi / 4);
        c.StrokeRound(line, 0.12);
        c.Arc(0.1, 0, 0.75, -kPi / 4, kPi / 4);
        c.StrokeRound(line, 0.12);
    } else if (name == "refresh") {
        // The arc runs clockwise from just above the right side round to the top, 288 degrees in
        // all. The arrowhead sits in the gap that stays open at the upper right.
        c.Arc(0, 0, 0.65, -kPi * 0.1, kPi * 1.5);
        c.StrokeRound(line, 0.3);
        c.Arc(0, 0, 0.65, -kPi * 0.1, kPi * 1.5);
        c.StrokeRound(fill, 0.16);
        c.NewPath();
        c.Polygon({{0.35, -0.95}, {0.95, -0.55}, {0.35, -0.2}});
        Ink(c, fill, line, 0.08);
    } else if (name == "battle") {
        for (double side : {-1.0, 1.0}) {
            c.Save();
            // For side = -1 this flips x, so the second sword is the mirror image and crosses the
            // first. The flip must come before the rotation, or the two would not lean opposite
            // ways.
            c.Scale(side, 1);
            c.Rotate(kPi / 4);
            c.NewPath();
            c.Polygon({{-0.1, -1.0}, {0.1, -1.0}, {0.1, 0.3}, {-0.1, 0.3}});
            Ink(c, Color::Hex("#e8eef5"), line, 0.07);
            c.RoundedRect(-0.35, 0.3, 0.7, 0.14, 0.05);
            Ink(c, Color::Hex("#ffd54a"), line, 0.07);
            c.Restore();
        }
    } else {
        // Unknown names still give a readable mark: a dot with the first letter.
        c.Circle(0, 0, 0.9);
        Ink(c, fill, line);
        if (!name.empty()) c.Text(std::string(1, static_cast<char>(std::toupper(name[0]))), 0, 0, 1.0, line);
    }
    c.Restore();
}

// Ranks 1…20 in five tiers of four: bronze, silver, gold, platinum, and the top tier; one chevron per
// step inside a tier, a crown on the highest rank.
void RankIcon(Canvas& c, const Params& p) {
    int rank = std::clamp(p.Int("i", 1), 1, 99);
    // Rank 7 gives tier 6 / 4 = 1 and step 6 % 4 + 1 = 3; rank 20 gives tier 4 and step 4. Above
    // 20 the tier stays at 4 while the step goes on cycling, so rank 22 shows two chevrons.
    int tier = std::min(4, (rank - 1) / 4), step = (rank - 1) % 4 + 1;
    MetalLook metal = RarityMetal(tier + 1);
    c.Save();
    UnitBox(c, 0.04);
    c.NewPath(); // wings from the second tier on
    if (tier >= 1) {
        // One wing is defined and then mirrored. Their inner ends lie under the crest, so the
        // wings have to be drawn before it.
        for (double side : {-1.0, 1.0}) {
            c.Save();
            c.Scale(side, 1);
            c.NewPath();
            c.Polygon({{0.5, -0.5}, {1.0, -0.75}, {0.95, -0.35}, {1.0, -0.1}, {0.9, 0.15}, {0.55, 0.3}});
            c.Fill(metal.mid.Darker(0.15), true);
            c.Stroke(metal.dark, 0.05);
            c.Restore();
        }
    }
    c.NewPath(); // crest
    cairo_t* cr = c.Cr();
    cairo_move_to(cr, 0, -0.85);
    cairo_line_to(cr, 0.68, -0.6);
    cairo_curve_to(cr, 0.72, 0.1, 0.5, 0.6, 0, 0.95);
    cairo_curve_to(cr, -0.5, 0.6, -0.72, 0.1, -0.68, -0.6);
    cairo_close_path(cr);
    c.FillLinear(0, -0.9, 0, 0.95, {{0, metal.light}, {0.45, metal.mid}, {1, metal.dark}}, true);
    c.Stroke(metal.dark.Darker(0.3), 0.07);
    c.NewPath();
    // The same outline as the crest at about three quarters of the size, which leaves a metal
    // border around the dark plate.
    cairo_move_to(cr, 0, -0.68);
    cairo_line_to(cr, 0.52, -0.48);
    cairo_curve_to(cr, 0.55, 0.05, 0.38, 0.45, 0, 0.75);
    cairo_curve_to(cr, -0.38, 0.45, -0.55, 0.05, -0.52, -0.48);
    cairo_close_path(cr);
    Color inner = tier == 4 ? Color::Hex("#5b2a86") : Color::Hex("#1e2a4a");
    c.Fill(inner, true);
    c.Stroke(metal.shine.WithAlpha(0.7), 0.03);
    for (int i = 0; i < step; ++i) { // chevrons, from the bottom up
        // Chevrons are 0.25 apart and 0.12 thick, so a gap remains between them. The fourth has y
        // = -0.35 and its tip at -0.6, still inside the plate, which begins at -0.68.
        double y = 0.4 - i * 0.25;
        c.NewPath();
        c.Polygon({{-0.36, y - 0.05},
                   {0, y - 0.25},
                   {0.36, y - 0.05},
                   {0.36, y + 0.07},
                   {0, y - 0.13},
                   {-0.36, y + 0.07}});
        c.Fill(metal.shine, true);
        c.Stroke(metal.dark, 0.02);
    }
    // Painted last so that it lies over the crest's top edge; ranks above 20 keep it.
    if (rank >= 20) {
        c.NewPath();
        c.Polygon({{-0.5, -0.75},
                   {-0.55, -1.05},
                   {-0.25, -0.88},
                   {0, -1.12},
                   {0.25, -0.88},
                   {0.55, -1.05},
                   {0.5, -0.75}});
        c.Fill(Color::Hex("#ffd54a"), true);
        c.Stroke(Color::Hex("#6b4a00"), 0.04);
    }
    c.Restore();
}

// Item pictures: stones, ARK and the numbered items (potions, tickets, scrolls, chests…).
void Item(Canvas& c, const Params& p) {
    std::string kind = p.Str("kind", "");
    int n = p.Int("i", 0);
    c.Save();
    UnitBox(c, 0.05);
    c.NewPath();
    c.Circle(0, 0, 0.98);
    c.FillRadial(0, -0.2, 0.1, 1.0, {{0, Color::Hex("#3a4868")}, {1, Color::Hex("#1a2238")}}, true);
    c.Stroke(Color::Hex("#8a98c0"), 0.05);
    // Shrinks everything that follows so it sits inside the plate. Shapes can still use the full
    // -1 to 1 range: a corner at 0.95 lands at 0.68. Line widths shrink by the same factor.
    c.Scale(0.72, 0.72);
    cairo_t* cr = c.Cr();
    Color line = Color::Hex("#1d2233");
    if (kind == "stone") {
        Gem(c, Color::Hex("#5ad1ff"));
    } else if (kind == "ark") {
        Coin(c, Color::Hex("#3fb6ff"), Color::Hex("#1f6fc4"), "A");
    } else {
        const Color hues[] = {Color::Hex("#ff5a5a"), Color::Hex("#4caaff"), Color::Hex("#58d26a"),
                              Color::Hex("#ffd54a"), Color::Hex("#b87aff")};
        // Colour and shape use the same remainder, so they move together: 1 is a red potion, 2 a
        // blue ticket, 5 a violet bundle, and 6 a red potion again. A missing number counts as 0
        // and gives the bundle. Numbers must not go below -4, or the index turns negative.
        Color col = hues[(n + 4) % 5];
        switch ((n - 1 + 5) % 5) {
        case 0: // potion
            c.NewPath();
            c.RoundedRect(-0.22, -0.95, 0.44, 0.45, 0.08);
            Ink(c, Color::Hex("#c9a27a"), line);
            c.NewPath();
            // The bottle starts at -0.55, slightly above the neck's lower end at -0.5, so no gap
            // shows between them.
            cairo_move_to(cr, -0.25, -0.55);
            cairo_line_to(cr, 0.25, -0.55);
            cairo_curve_to(cr, 0.9, -0.2, 0.9, 0.9, 0, 0.9);
            cairo_curve_to(cr, -0.9, 0.9, -0.9, -0.2, -0.25, -0.55);
            cairo_close_path(cr);
            c.FillLinear(0, -0.5, 0, 0.9, {{0, col.Lighter(0.5)}, {1, col.Darker(0.2)}}, true);
            c.Stroke(line, 0.08);
            break;
        case 1: // ticket
            c.NewPath();
            c.RoundedRect(-0.95, -0.5, 1.9, 1.0, 0.15);
            Ink(c, col, line);
            c.NewPath();
            // The tear line splits off a stub on the right; the star sits left of the middle, on
            // the larger part.
            c.Line(0.45, -0.45, 0.45, 0.45);
            c.Stroke(line.WithAlpha(0.6), 0.05);
            c.Star(-0.2, 0, 0.32, 0.14, 5);
            c.Fill(Color{1, 1, 1, 0.9});
            break;
        case 2: // scroll
            c.NewPath();
            c.RoundedRect(-0.6, -0.75, 1.2, 1.5, 0.06);
            Ink(c, Color::Hex("#f3e2bc"), line);
            c.NewPath();
            // Both rollers share one path and are wider than the sheet, so they cover its upper
            // and lower edges.
            c.RoundedRect(-0.75, -0.9, 1.5, 0.3, 0.15);
            c.RoundedRect(-0.75, 0.6, 1.5, 0.3, 0.15);
            Ink(c, col, line);
            for (int k = 0; k < 3; ++k) {
                c.NewPath();
                c.Line(-0.35, -0.3 + k * 0.3, 0.35, -0.3 + k * 0.3);
                c.Stroke(line.WithAlpha(0.6), 0.06);
            }
            break;
        case 3: // chest
            c.NewPath();
            c.RoundedRect(-0.9, -0.3, 1.8, 1.1, 0.1);
            Ink(c, Color::Hex("#a8692f"), line);
            c.NewPath();
            c.RoundedRect(-0.9, -0.75, 1.8, 0.5, 0.25);
            Ink(c, Color::Hex("#c4853f"), line);
            c.NewPath();
            // The lock spans -0.45 to 0.05 and so bridges the seam between lid and box, which is
            // why it is drawn after both.
            c.RoundedRect(-0.18, -0.45, 0.36, 0.5, 0.06);
            Ink(c, col, line);
            break;
        default: // crystal shard bundle
            // Three shards turned by -0.35, 0 and 0.35 rad about the centre, which fans them out;
            // each later one overlaps the one before.
            for (int k = -1; k <= 1; ++k) {
                c.Save();
                c.Rotate(k * 0.35);
                c.NewPath();
                c.Polygon({{0, -0.95}, {0.25, -0.4}, {0.18, 0.8}, {-0.18, 0.8}, {-0.25, -0.4}});
                c.FillLinear(-0.25, 0, 0.25, 0, {{0, col.Lighter(0.6)}, {1, col.Darker(0.2)}}, true);
                c.Stroke(line, 0.06);
                c.Restore();
            }
            break;
        }
        // Numbers above 10 keep the star and repeat the cycle, so 11 looks the same as 6.
        if (n > 5) { // the second five: the same shapes with a star, a stronger kind
            c.NewPath();
            c.Star(0.6, -0.6, 0.35, 0.15, 5);
            Ink(c, Color::Hex("#ffd54a"), line, 0.05);
        }
    }
    c.Restore();
}
} // namespace

// Adds this group's entries to the table passed in; an entry already stored under one of these
// names is replaced.
void AddIconRecipes(RecipeTable& t) {
    t["icon"] = Icon;
    t["rank_icon"] = RankIcon;
    t["item"] = Item;
}

} // namespace Tallowmere::AssetGen
