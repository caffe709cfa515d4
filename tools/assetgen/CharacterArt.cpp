// Characters: a small round-headed fighter built from parts (head with hair and headgear, body, upper and
// lower arms, hands, upper and lower legs, boots, weapon, cape). The same parts make the whole-figure
// pictures and the separate part pictures that a skeleton animates. The look follows the character's
// attribute (clothes, emblem, eyes) and its resource id (hair style, headgear, weapon, skin and hair).
//
// Parts are drawn in units with the pivot (the joint) at the origin, y down, the figure facing right:
//   head      pivot at the neck, the head above it        body   pivot at the hips, shoulders at y -3
//   arm_upper pivot at the shoulder, hanging down          arm_lower pivot at the elbow, hand at the end
//   leg_upper pivot at the hip joint, hanging down         leg_lower pivot at the knee, boot at the end
//   weapon    pivot at the grip, pointing up               cape   pivot at the neck, hanging down
// A part picture shows the part alone, fitted to its canvas with the pivot where the part's box puts it.
#include "Recipes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <vector>

namespace Tallowmere::AssetGen {

namespace {
constexpr double kPi = std::numbers::pi;
// Outline width in figure units, not pixels. The canvas scale applies to it too, so at 40 pixels
// per unit it becomes 5.2 pixels and lines keep their proportion to the figure.
constexpr double kLine = 0.13;

// The colours and style numbers shared by the part painters. Taking them from one Look is what
// makes separately drawn parts match the whole figure.
struct Look {
    AttributeLook attr;
    int attribute = 9;
    Color skin, hair, outline, cloth, trim, pants, boots;
    int hairStyle = 0, headgear = 0, weapon = 0;
};

// Depends on nothing but its two arguments, with no random numbers, so a character looks the same
// in each picture made from the same id and attribute.
Look LookOf(int resourceId, int attribute) {
    Look l;
    l.attribute = attribute;
    l.attr = AttributeColors(attribute);
    // Negative ids become 0, and unsigned arithmetic keeps the remainders below usable as array
    // indexes.
    unsigned id = static_cast<unsigned>(std::max(0, resourceId));
    const Color skins[] = {Color::Hex("#ffe0c7"), Color::Hex("#f4c9a3"), Color::Hex("#d9a37c"),
                           Color::Hex("#ffd9bf"), Color::Hex("#b9825c")};
    const Color hairs[] = {Color::Hex("#3b2a24"), Color::Hex("#f2d16b"), Color::Hex("#c4462b"),
                           Color::Hex("#f5f5f5"), Color::Hex("#4a6bd1"), Color::Hex("#2c2c38"),
                           Color::Hex("#7bcf6a")};
    // The factor 3 shares no divisor with 5, so five consecutive ids go through all five skins:
    // ids 1, 2 and 3 take entries 3, 1 and 4. Hair works the same way over seven colours, shifted
    // by the attribute.
    l.skin = skins[(id * 3) % 5];
    l.hair = hairs[(id * 5 + static_cast<unsigned>(attribute)) % 7];
    l.outline = Color::Hex("#2a1f1d");
    l.cloth = l.attr.base;
    l.trim = attribute == 4 ? Color::Hex("#d9b34a") : l.attr.light;
    l.pants = attribute == 5 ? Color::Hex("#1d1626") : l.attr.dark.Lighter(0.15);
    l.boots = Color::Hex("#6b4530");
    l.hairStyle = static_cast<int>(id % 4);
    // Gives 1, 3, 0, 2 for ids 1 to 4, so headgear does not move in step with the hair style,
    // which gives 1, 2, 3, 0.
    l.headgear = static_cast<int>((id / 2 + id) % 4);
    l.weapon = static_cast<int>((id + 2) % 5);
    return l;
}

// Fills and outlines the current path. The fill has to keep the path for the stroke, which then
// uses it up. Half the line falls outside the shape, so boxes around a part need room for it.
void Ink(Canvas& c, const Look& l, const Color& fill) {
    c.Fill(fill, true);
    c.Stroke(l.outline, kLine);
}

// Adds a rounded bar of radius r between two points, built from two half circles that cairo joins
// with straight sides. For a limb hanging from (0, 0) to (0, 1.4) the angle a is pi/2, so the
// first arc runs from 0 to pi around the lower end and the second from pi to 2 pi around the upper
// one. It does not clear the path; callers do that first.
void Capsule(Canvas& c, double x0, double y0, double x1, double y1, double r) {
    double a = std::atan2(y1 - y0, x1 - x0);
    cairo_t* cr = c.Cr();
    // Without a new sub-path, cairo would draw a line from an earlier current point to the start
    // of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1, y1, r, a - kPi / 2, a + kPi / 2);
    cairo_arc(cr, x0, y0, r, a + kPi / 2, a + 3 * kPi / 2);
    cairo_close_path(cr);
}

// Head calls this twice, with back set before the face is painted and cleared afterwards, so the
// face lies between the two layers. Styles 0 and 3 have nothing behind the face.
void Hair(Canvas& c, const Look& l, bool back) {
    cairo_t* cr = c.Cr();
    double cy = -2.1;
    c.NewPath();
    if (back) {
        if (l.hairStyle == 2) { // ponytail
            Capsule(c, -1.6, cy - 0.6, -2.6, cy + 1.4, 0.55);
            Ink(c, l, l.hair.Darker(0.1));
        } else if (l.hairStyle == 1) { // bob: hair behind the face
            c.RoundedRect(-2.25, cy - 1.6, 4.2, 3.2, 1.3);
            Ink(c, l, l.hair.Darker(0.12));
        }
        return;
    }
    // Cap of hair over the top of the head, fringe towards the face.
    cairo_move_to(cr, -2.2, cy + 0.3);
    // The outline goes from the back of the head over the top to the forehead, then returns along
    // the fringe. Both fringe forms end near x = -0.5, where the shared closing curve takes over.
    cairo_curve_to(cr, -2.5, cy - 2.4, 2.4, cy - 2.8, 2.25, cy - 0.2);
    if (l.hairStyle == 0) { // spiky fringe
        cairo_line_to(cr, 1.7, cy - 0.5);
        cairo_line_to(cr, 1.4, cy - 0.1);
        cairo_line_to(cr, 0.9, cy - 0.7);
        cairo_line_to(cr, 0.5, cy - 0.2);
        cairo_line_to(cr, 0.0, cy - 0.8);
        cairo_line_to(cr, -0.6, cy - 0.5);
    } else {
        cairo_curve_to(cr, 1.6, cy - 1.0, 0.4, cy - 1.2, -0.5, cy - 0.7);
    }
    cairo_curve_to(cr, -1.2, cy - 0.3, -1.6, cy + 0.6, -2.2, cy + 0.3);
    cairo_close_path(cr);
    Ink(c, l, l.hair);
    if (l.hairStyle == 0) { // spikes on top
        c.NewPath();
        c.Polygon({{-1.9, cy - 1.2},
                   {-2.7, cy - 2.0},
                   {-1.4, cy - 1.9},
                   {-1.2, cy - 3.0},
                   {-0.3, cy - 2.1},
                   {0.5, cy - 2.9},
                   {0.8, cy - 2.0}});
        Ink(c, l, l.hair);
    }
    // A shine on the hair.
    c.NewPath();
    // With y pointing down, negative angles lie above the centre, so this arc sits at the upper
    // left of the hair.
    c.Arc(0.2, cy - 0.6, 1.4, -kPi * 0.85, -kPi * 0.55);
    c.StrokeRound(Color{1, 1, 1, 0.45}, 0.18);
}

void Headgear(Canvas& c, const Look& l) {
    double cy = -2.1;
    c.NewPath();
    switch (l.headgear) {
    case 1: // horns
        // The base runs from bx - 0.45 to bx + 0.45 on both sides; just the bend and tip follow
        // the side, which puts the tips at x = -2.2 and 2.2.
        for (double side : {-1.0, 1.0}) {
            c.NewPath();
            cairo_t* cr = c.Cr();
            double bx = side * 1.1;
            cairo_move_to(cr, bx - 0.45, cy - 1.7);
            cairo_curve_to(cr, bx - 0.2, cy - 2.6, bx + side * 0.6, cy - 3.0, bx + side * 1.1, cy - 3.4);
            cairo_curve_to(cr, bx + side * 0.6, cy - 2.5, bx + 0.5, cy - 2.2, bx + 0.45, cy - 1.6);
            cairo_close_path(cr);
            Ink(c, l, Color::Hex("#efe4cf"));
        }
        break;
    case 2: // headband with a gem
        c.RoundedRect(-2.25, cy - 1.15, 4.5, 0.5, 0.2);
        Ink(c, l, l.attr.dark.Lighter(0.25));
        c.NewPath();
        c.Polygon({{1.5, cy - 1.25}, {1.85, cy - 0.9}, {1.5, cy - 0.55}, {1.15, cy - 0.9}});
        Ink(c, l, l.attr.accent);
        break;
    case 3: // small crown
        c.Polygon({{-1.0, cy - 1.9},
                   {-1.1, cy - 2.9},
                   {-0.5, cy - 2.4},
                   {0.0, cy - 3.2},
                   {0.5, cy - 2.4},
                   {1.1, cy - 2.9},
                   {1.0, cy - 1.9}});
        Ink(c, l, Color::Hex("#ffd54a"));
        c.NewPath();
        c.Circle(0.0, cy - 2.25, 0.22);
        c.Fill(l.attr.base);
        break;
    default:
        break;
    }
}

// Layers the white, the iris and a glint. The iris is shifted slightly to the right, the way the
// figure faces. Its gradient is vertical, so it needs no x position but has to follow y and scale.
void Eye(Canvas& c, const Look& l, double x, double y, double scale) {
    c.NewPath();
    c.Ellipse(x, y, 0.32 * scale, 0.46 * scale);
    c.Fill(Color::Hex("#ffffff"), true);
    c.Stroke(l.outline, kLine * 0.8);
    c.NewPath();
    c.Ellipse(x + 0.06 * scale, y + 0.05 * scale, 0.22 * scale, 0.34 * scale);
    c.FillLinear(0, y - 0.3 * scale, 0, y + 0.4 * scale, {{0, l.attr.dark}, {1, l.attr.base.Lighter(0.2)}});
    c.NewPath();
    c.Circle(x + 0.12 * scale, y - 0.14 * scale, 0.09 * scale);
    c.Fill(Color{1, 1, 1, 1});
}

void Head(Canvas& c, const Look& l) {
    // The centre of the skull, 2.1 units above the neck joint. Hair and Headgear hold the same
    // number, so moving the skull means changing all three.
    double cy = -2.1;
    Hair(c, l, true);
    c.NewPath(); // neck
    c.RoundedRect(-0.35, -0.6, 0.7, 0.8, 0.2);
    Ink(c, l, l.skin.Darker(0.1));
    c.NewPath();
    c.Ellipse(0, cy, 2.15, 2.0);
    c.FillRadial(0.6, cy - 0.6, 0.2, 2.4, {{0, l.skin.Lighter(0.25)}, {1, l.skin}}, true);
    c.Stroke(l.outline, kLine);
    Eye(c, l, 0.45, cy + 0.2, 1.0);
    // The second eye is smaller, and both lie right of the centre, which turns the face to the
    // right.
    Eye(c, l, 1.45, cy + 0.2, 0.85);
    c.NewPath(); // blush
    c.Ellipse(1.0, cy + 0.95, 0.3, 0.14);
    c.Fill(Color::Hex("#ff8a8a").WithAlpha(0.5));
    c.NewPath(); // mouth
    // Angles between 0 and pi pass below the centre when y points down, so the arc curves as a
    // smile.
    c.Arc(1.05, cy + 0.95, 0.3, kPi * 0.15, kPi * 0.85);
    c.StrokeRound(l.outline, kLine * 0.8);
    // The fringe goes over the forehead and the headgear over the hair, so these two calls must
    // stay last and in this order.
    Hair(c, l, false);
    Headgear(c, l);
}

void Cape(Canvas& c, const Look& l) {
    cairo_t* cr = c.Cr();
    c.NewPath();
    cairo_move_to(cr, -0.9, 0);
    cairo_curve_to(cr, -1.6, 1.2, -1.9, 2.8, -1.7, 4.0);
    cairo_line_to(cr, 0.9, 3.7);
    cairo_curve_to(cr, 0.9, 2.4, 0.8, 1.0, 0.9, 0);
    cairo_close_path(cr);
    c.FillLinear(0, 0, 0, 4, {{0, l.attr.dark.Lighter(0.2)}, {1, l.attr.dark}}, true);
    c.Stroke(l.outline, kLine);
}

// The tunic reaches from the shoulders at y = -3 to 0.7, below the hip joints that Figure places
// at 0.2, so it hides the top of a leg drawn earlier. The gradient runs from dark at the back to
// light at the front.
void Body(Canvas& c, const Look& l) {
    cairo_t* cr = c.Cr();
    c.NewPath(); // tunic
    cairo_move_to(cr, -1.3, -3.0);
    cairo_line_to(cr, 1.3, -3.0);
    cairo_curve_to(cr, 1.6, -2.0, 1.5, -0.6, 1.55, 0.7);
    cairo_line_to(cr, -1.55, 0.7);
    cairo_curve_to(cr, -1.5, -0.6, -1.6, -2.0, -1.3, -3.0);
    cairo_close_path(cr);
    c.FillLinear(-1.5, 0, 1.5, 0, {{0, l.cloth.Darker(0.2)}, {0.55, l.cloth}, {1, l.cloth.Lighter(0.15)}},
                 true);
    c.Stroke(l.outline, kLine);
    c.NewPath(); // collar
    c.Polygon({{-0.8, -3.05}, {0.0, -2.2}, {0.8, -3.05}});
    Ink(c, l, l.trim);
    c.NewPath(); // belt
    c.RoundedRect(-1.55, -0.55, 3.1, 0.5, 0.12);
    Ink(c, l, Color::Hex("#5b3a26"));
    c.NewPath();
    c.RoundedRect(-0.25, -0.6, 0.5, 0.6, 0.08);
    Ink(c, l, Color::Hex("#ffd54a"));
    c.NewPath(); // hem
    c.Line(-1.5, 0.55, 1.5, 0.55);
    c.StrokeRound(l.trim, 0.18);
    DrawAttributeEmblem(c, l.attribute, 0.35, -1.65, 0.9, l.trim, l.outline, kLine * 0.6);
}

void ArmUpper(Canvas& c, const Look& l) {
    c.NewPath();
    // The length 1.4 is also the distance at which Figure attaches the forearm. Change both
    // together, or the elbow comes apart.
    Capsule(c, 0, 0, 0, 1.4, 0.48);
    Ink(c, l, l.cloth.Darker(0.05));
    c.NewPath();
    c.Line(-0.45, 1.2, 0.45, 1.2);
    c.StrokeRound(l.trim, 0.16);
}

void Hand(Canvas& c, const Look& l, double x, double y) {
    c.NewPath();
    c.Circle(x, y, 0.5);
    Ink(c, l, l.skin);
}

void ArmLower(Canvas& c, const Look& l) {
    c.NewPath();
    Capsule(c, 0, 0, 0, 1.3, 0.42);
    Ink(c, l, l.skin.Darker(0.05));
    c.NewPath(); // bracer
    c.RoundedRect(-0.5, 0.55, 1.0, 0.6, 0.15);
    Ink(c, l, l.attr.dark.Lighter(0.3));
    // Figure moves by the same 1.45 to place the weapon's grip in the centre of this hand.
    Hand(c, l, 0, 1.45);
}

void LegUpper(Canvas& c, const Look& l) {
    c.NewPath();
    // As with the arm, the length 1.3 has to agree with the knee distance that Figure passes.
    Capsule(c, 0, 0, 0, 1.3, 0.55);
    Ink(c, l, l.pants);
}

// The y argument is the height of the ankle: LegLower puts the boot at 1.3, while the separate
// foot picture uses 0. The toe reaches 1.25 to the right and the heel 0.65 to the left.
void Boot(Canvas& c, const Look& l, double y) {
    cairo_t* cr = c.Cr();
    c.NewPath();
    cairo_move_to(cr, -0.6, y - 0.5);
    cairo_line_to(cr, 0.55, y - 0.5);
    cairo_curve_to(cr, 0.6, y - 0.1, 1.25, y - 0.1, 1.25, y + 0.3);
    cairo_line_to(cr, 1.25, y + 0.55);
    cairo_line_to(cr, -0.65, y + 0.55);
    cairo_close_path(cr);
    Ink(c, l, l.boots);
    c.NewPath();
    c.Line(-0.6, y - 0.3, 0.55, y - 0.3);
    c.StrokeRound(l.boots.Lighter(0.3), 0.14);
}

void LegLower(Canvas& c, const Look& l) {
    c.NewPath();
    Capsule(c, 0, 0, 0, 1.0, 0.5);
    Ink(c, l, l.pants.Darker(0.1));
    Boot(c, l, 1.3);
}

// The origin is the grip, so handles extend a little below it and the rest rises into negative y.
// Keeping that origin lets Figure place any of the five weapons in the hand with the same
// transform. Style 4 falls to the default branch.
void Weapon(Canvas& c, const Look& l) {
    Color steel = Color::Hex("#e8eef5"), wood = Color::Hex("#8a5a35");
    c.NewPath();
    switch (l.weapon) {
    case 0: // sword
        c.Polygon({{-0.3, -1.0}, {-0.3, -4.6}, {0.0, -5.3}, {0.3, -4.6}, {0.3, -1.0}});
        c.FillLinear(-0.3, 0, 0.3, 0, {{0, steel}, {1, steel.Darker(0.3)}}, true);
        c.Stroke(l.outline, kLine);
        c.NewPath();
        c.RoundedRect(-1.0, -1.15, 2.0, 0.4, 0.15);
        Ink(c, l, l.attr.accent);
        c.NewPath();
        c.RoundedRect(-0.2, -0.8, 0.4, 1.5, 0.1);
        Ink(c, l, wood);
        break;
    case 1: // staff with an orb of the attribute
        c.RoundedRect(-0.17, -4.0, 0.34, 4.8, 0.15);
        Ink(c, l, wood);
        // The glow goes first so that the orb and its outline stay crisp on top of it.
        c.Glow(0, -4.6, 1.2, l.attr.accent.WithAlpha(0.8));
        c.NewPath();
        c.Circle(0, -4.6, 0.6);
        c.FillRadial(-0.2, -4.8, 0.05, 0.7, {{0, Color{1, 1, 1, 1}}, {1, l.attr.base}}, true);
        c.Stroke(l.outline, kLine);
        break;
    case 2: // axe
        c.RoundedRect(-0.17, -4.2, 0.34, 5.0, 0.15);
        Ink(c, l, wood);
        c.NewPath();
        {
            cairo_t* cr = c.Cr();
            cairo_move_to(cr, 0.15, -4.1);
            cairo_curve_to(cr, 1.4, -4.6, 1.6, -3.0, 1.2, -2.4);
            cairo_curve_to(cr, 0.8, -2.7, 0.4, -2.8, 0.15, -2.8);
            cairo_close_path(cr);
        }
        c.FillLinear(0, -4.2, 1.4, -2.6, {{0, steel}, {1, steel.Darker(0.35)}}, true);
        c.Stroke(l.outline, kLine);
        break;
    case 3: // spear
        c.RoundedRect(-0.14, -4.4, 0.28, 5.2, 0.12);
        Ink(c, l, wood);
        c.NewPath();
        c.Polygon({{0, -5.5}, {0.45, -4.4}, {0, -4.1}, {-0.45, -4.4}});
        Ink(c, l, steel);
        c.NewPath();
        c.Polygon({{-0.2, -4.1}, {0.2, -4.1}, {0.5, -3.5}, {-0.5, -3.5}});
        Ink(c, l, l.attr.base);
        break;
    default: // hammer
        c.RoundedRect(-0.17, -3.4, 0.34, 4.2, 0.15);
        Ink(c, l, wood);
        c.NewPath();
        c.RoundedRect(-1.0, -4.5, 2.0, 1.2, 0.25);
        c.FillLinear(0, -4.5, 0, -3.3, {{0, steel}, {1, steel.Darker(0.35)}}, true);
        c.Stroke(l.outline, kLine);
        c.NewPath();
        c.RoundedRect(-1.0, -4.05, 2.0, 0.3, 0.1);
        c.Fill(l.attr.base);
        break;
    }
}

// Angles in radians. A positive angle swings a hanging limb backwards, to the left, and a negative
// one forwards. Forearm and shin angles add to those of the upper limb. The weapon tilt is
// measured against the body instead, with positive values leaning the point forwards.
struct Pose {
    double backArm = 0.25, backForearm = -0.3, frontArm = -0.35, frontForearm = -0.9;
    double backLeg = 0.15, backShin = 0.05, frontLeg = -0.2, frontShin = 0.15;
    double weaponTilt = 0.5, lean = 0;
};

// The whole figure, hips at the origin, in units.
void Figure(Canvas& c, const Look& l, const Pose& p) {
    c.Save();
    c.Rotate(p.lean);
    // Draws a two-part limb by moving the origin along it: to the joint, turned by a0, then down
    // by len and turned by a1. Both painters can thus draw as if their pivot were at the origin.
    // The inner Save and Restore keep these moves from reaching the next part.
    auto limb = [&](double x, double y, double a0, double a1, auto upper, auto lower, double len,
                    bool weapon) {
        c.Save();
        c.Translate(x, y);
        c.Rotate(a0);
        upper(c, l);
        c.Translate(0, len);
        c.Rotate(a1);
        lower(c, l);
        if (weapon) {
            c.Translate(0, 1.45);
            // Takes back both arm rotations so that the tilt does not depend on the arm. In the
            // standing pose the arm adds up to -1.25, so the turn here is 1.75 and the weapon ends
            // at 0.5.
            c.Rotate(p.weaponTilt - a0 - a1);
            Weapon(c, l);
        }
        c.Restore();
    };
    // The order of the calls from here on is the depth order: cape, back arm, back leg, body,
    // front leg, head and finally the front arm with the weapon. Moving a call changes what covers
    // what.
    c.Save();
    c.Translate(0, -3.0);
    Cape(c, l);
    c.Restore();
    limb(-0.95, -2.7, p.backArm, p.backForearm, ArmUpper, ArmLower, 1.4, false);
    limb(-0.55, 0.2, p.backLeg, p.backShin, LegUpper, LegLower, 1.3, false);
    Body(c, l);
    limb(0.55, 0.2, p.frontLeg, p.frontShin, LegUpper, LegLower, 1.3, false);
    c.Save();
    c.Translate(0, -2.95);
    Head(c, l);
    c.Restore();
    limb(0.95, -2.7, p.frontArm, p.frontForearm, ArmUpper, ArmLower, 1.4, true);
    c.Restore();
}

// Fits a box in units (x0, y0, x1, y1) to the canvas with a margin, centred.
void FitUnits(Canvas& c, double x0, double y0, double x1, double y1, double margin) {
    double w = c.Width(), h = c.Height();
    // The smaller scale wins, so the whole box fits without distortion. A box of 8.6 by 12.4 on a
    // 200 by 200 canvas with margin 0.03 allows 21.9 across but 15.2 down, and 15.2 is used.
    double s = std::min((w * (1 - 2 * margin)) / (x1 - x0), (h * (1 - 2 * margin)) / (y1 - y0));
    // Brings the centre of the box to the centre of the canvas. The move is in pixels and so comes
    // before the scale. The transform stays in force afterwards, so callers wrap this function in
    // Save and Restore.
    c.Translate(w / 2 - s * (x0 + x1) / 2, h / 2 - s * (y0 + y1) / 2);
    c.Scale(s, s);
}

Look LookFrom(const Params& p) {
    return LookOf(p.Int("id", 1), p.Int("Attribute", 9));
}

// Used in both unit and pixel coordinates, since its sizes all derive from rx. The gradient is
// circular while the ellipse is flat, so the fade shows along the width.
void Shadow(Canvas& c, double x, double y, double rx) {
    c.NewPath();
    c.Ellipse(x, y, rx, rx * 0.22);
    c.FillRadial(x, y, 0, rx, {{0, Color{0, 0, 0, 0.35}}, {1, Color{0, 0, 0, 0}}});
}

// Full figure standing (Chara_, Deck_Chara_) or in an action pose (Home_Chara_).
void CharaFull(Canvas& c, const Params& p) {
    Look l = LookFrom(p);
    Pose pose;
    // A pose name other than "action" or "ready" leaves the default standing angles in place.
    std::string style = p.Str("pose", "stand");
    if (style == "action") {
        pose.frontArm = -2.1, pose.frontForearm = -0.4, pose.backArm = 0.7, pose.backForearm = -0.6;
        pose.frontLeg = -0.55, pose.frontShin = 0.45, pose.backLeg = 0.45, pose.backShin = 0.2;
        pose.weaponTilt = 0.2, pose.lean = 0.06;
    } else if (style == "ready") {
        // Angles that are not named here keep their standing values, such as those of the back
        // arm.
        pose.frontArm = -0.9, pose.frontForearm = -0.8, pose.weaponTilt = 0.9;
        pose.frontLeg = -0.35, pose.backLeg = 0.3;
    }
    c.Save();
    FitUnits(c, -4.0, -9.2, 4.6, 3.2, 0.03);
    // The aura and then the shadow come before the figure, so both stay behind it.
    if (p.Bool("aura", false)) c.Glow(0, -3.0, 6.0, l.attr.accent.WithAlpha(0.45));
    Shadow(c, 0.2, 2.9, 2.6);
    Figure(c, l, pose);
    c.Restore();
}

// Works in pixels, so it has to run before FitUnits changes the scale. The gradient's centre is up
// and to the left of the middle.
void Backing(Canvas& c, const Look& l, bool round) {
    double w = c.Width(), h = c.Height();
    c.NewPath();
    if (round)
        c.Circle(w / 2, h / 2, std::min(w, h) / 2 - 1.5);
    else
        c.RoundedRect(1, 1, w - 2, h - 2, std::min(w, h) * 0.12);
    c.FillRadial(w * 0.4, h * 0.35, 0, std::max(w, h) * 0.8,
                 {{0, l.attr.light}, {0.55, l.attr.base}, {1, l.attr.dark}}, true);
    c.Stroke(l.attr.dark.Darker(0.3), std::max(2.0, w * 0.03));
}

// The head and shoulders on the attribute's colours: square portrait (Chara_Square_) or round battle
// thumbnail (Ingame_Chara_).
void CharaPortrait(Canvas& c, const Params& p) {
    Look l = LookFrom(p);
    bool round = p.Bool("round", false);
    Backing(c, l, round);
    double w = c.Width(), h = c.Height();
    c.Save();
    c.NewPath();
    if (round)
        c.Circle(w / 2, h / 2, std::min(w, h) / 2 - std::max(2.0, w * 0.03));
    else
        c.RoundedRect(w * 0.03, h * 0.03, w * 0.94, h * 0.94, std::min(w, h) * 0.1);
    // The clip shape is built in pixels, before the fit. It is set in from the edge by about the
    // width of the backing's border, so the figure does not paint over the rim.
    c.Clip();
    // The box spans the head and upper body, yet Figure draws everything down to the boots; what
    // lies below the window is cut off by the clip.
    FitUnits(c, -3.2, -8.6, 3.2, -1.2, 0.02);
    Pose pose;
    Figure(c, l, pose);
    c.Restore();
}

// Finds which part to draw. An explicit "part" parameter is returned unchanged; otherwise the
// answer is guessed from the picture key, with "part_key" preferred to "key".
std::string PartOf(const Params& p) {
    std::string part = p.Str("part");
    if (!part.empty()) return part;
    std::string name = p.Str("part_key", p.Str("key"));
    auto slash = name.rfind('/');
    // Drops the folders so that a word in them cannot match: "Images/Arms/Chara_3_Head" is reduced
    // to "Chara_3_Head" and gives "head".
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    auto has = [&](const char* token) { return name.find(token) != std::string::npos; };
    // The first match decides, so precise names have to be tested before general ones. "forearm"
    // also contains "arm" and would become an upper arm if the plain test came earlier; "left_arm"
    // matches nothing before that test and does end as an upper arm.
    if (has("upper_arm") || has("arm_upper") || has("upperarm")) return "arm_upper";
    if (has("lower_arm") || has("arm_lower") || has("forearm") || has("lowerarm")) return "arm_lower";
    if (has("upper_leg") || has("leg_upper") || has("thigh")) return "leg_upper";
    if (has("lower_leg") || has("leg_lower") || has("shin") || has("calf")) return "leg_lower";
    if (has("hand") || has("fist")) return "hand";
    if (has("foot") || has("boot")) return "foot";
    if (has("eye")) return "eye";
    if (has("head") || has("face") || has("hair")) return "head";
    if (has("body") || has("torso") || has("chest")) return "body";
    if (has("arm")) return "arm_upper";
    if (has("leg")) return "leg_upper";
    if (has("weapon") || has("sword") || has("staff") || has("axe") || has("spear") || has("hammer"))
        return "weapon";
    if (has("cape") || has("cloak")) return "cape";
    if (has("shadow")) return "shadow";
    // Names without a known word get the ornament, so an unfamiliar key still produces a picture.
    return "charm";
}

// One part alone, for the skeleton.
void CharaPart(Canvas& c, const Params& p) {
    Look l = LookFrom(p);
    std::string part = PartOf(p);
    c.Save();
    // The boxes leave room for the outline: the upper arm is 0.48 wide to each side plus half a
    // line, 0.545 in all, inside 0.65. They also fix where the joint lands. On a 100 by 100 canvas
    // the upper arm's pivot comes out about 24 pixels from the top, so changing a box shifts the
    // part against the skeleton that uses it.
    if (part == "head") {
        FitUnits(c, -3.3, -5.6, 2.6, 0.4, 0.02);
        Head(c, l);
    } else if (part == "body") {
        FitUnits(c, -1.8, -3.3, 1.8, 0.95, 0.02);
        Body(c, l);
    } else if (part == "arm_upper") {
        FitUnits(c, -0.65, -0.6, 0.65, 2.0, 0.02);
        ArmUpper(c, l);
    } else if (part == "arm_lower") {
        FitUnits(c, -0.65, -0.55, 0.65, 2.05, 0.02);
        ArmLower(c, l);
    } else if (part == "hand") {
        FitUnits(c, -0.6, -0.6, 0.6, 0.6, 0.04);
        Hand(c, l, 0, 0);
    } else if (part == "leg_upper") {
        FitUnits(c, -0.7, -0.65, 0.7, 1.95, 0.02);
        LegUpper(c, l);
    } else if (part == "leg_lower") {
        FitUnits(c, -0.7, -0.55, 1.35, 1.95, 0.02);
        LegLower(c, l);
    } else if (part == "foot") {
        FitUnits(c, -0.75, -0.6, 1.35, 0.65, 0.03);
        Boot(c, l, 0);
    } else if (part == "weapon") {
        FitUnits(c, -1.3, -5.6, 1.7, 1.0, 0.02);
        Weapon(c, l);
    } else if (part == "cape") {
        FitUnits(c, -2.0, -0.2, 1.1, 4.2, 0.02);
        Cape(c, l);
    } else if (part == "eye") {
        FitUnits(c, -0.45, -0.6, 0.45, 0.6, 0.04);
        Eye(c, l, 0, 0, 1.0);
    } else if (part == "shadow") {
        // The shadow is laid out in pixels, without a fit. It returns early, so it must undo the
        // Save here to keep the calls balanced.
        c.Restore();
        Shadow(c, c.Width() / 2, c.Height() / 2, c.Width() * 0.48);
        return;
    } else { // an ornament in the attribute's colours for a part this look does not know
        FitUnits(c, -1, -1, 1, 1, 0.05);
        DrawAttributeEmblem(c, l.attribute, 0, 0, 1.8, l.attr.light, l.outline, kLine);
    }
    c.Restore();
}
} // namespace

// Three recipes cover all character pictures; parameters such as the pose, the round shape and the
// part select the variant.
void AddCharacterRecipes(RecipeTable& t) {
    t["chara_full"] = CharaFull;
    t["chara_portrait"] = CharaPortrait;
    t["chara_part"] = CharaPart;
}

} // namespace Tallowmere::AssetGen
