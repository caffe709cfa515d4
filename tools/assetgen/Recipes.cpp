/*
 * Supplies what picture recipes share: typed access to JSON parameters, colour sets, two vector
 * drawing routines and the table from recipe name to function. A caller looks up a name and runs
 * the function with a canvas and a Params, whose getters answer a missing or unsuitable value with
 * the fallback. The colour sets feed the drawing routines. Those work on the canvas's one cairo
 * context, so path, fill rule and transform are shared state and the order of fill, stroke, save
 * and restore matters.
 */
#include "Recipes.h"

#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
constexpr double kPi = std::numbers::pi;
}

uint32_t HashText(std::string_view text) {
    uint32_t h = 2166136261u; // FNV-1a
    // Unsigned, a byte such as 0xC3 enters as 195; a signed char would sign-extend it and make the
    // hash differ between platforms.
    for (unsigned char ch : text)
        h = (h ^ ch) * 16777619u;
    return h;
}

// Numbers lose their fraction, so 2.9 gives 2. Booleans, null, arrays and objects give the
// fallback; so does a values_ that is not a JSON object, since find then returns end.
int Params::Int(const std::string& name, int fallback) const {
    auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    if (it->is_number()) return static_cast<int>(it->get<double>());
    if (it->is_string()) {
        try {
            // stoi stops at the first non-digit, so "12b" gives 12; text without a leading number,
            // or one too large for int, throws and yields the fallback.
            return std::stoi(it->get<std::string>());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

// Does not parse text as Int does: "3" gives 3 there but the fallback here.
double Params::Num(const std::string& name, double fallback) const {
    auto it = values_.find(name);
    return it != values_.end() && it->is_number() ? it->get<double>() : fallback;
}

bool Params::Bool(const std::string& name, bool fallback) const {
    auto it = values_.find(name);
    return it != values_.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Integers become decimal text, so a range variable 7 reads as "7"; a value written 3.0 is stored
// as floating point and gives the fallback.
std::string Params::Str(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return fallback;
}

Color Params::Col(const std::string& name, const Color& fallback) const {
    auto it = values_.find(name);
    if (it == values_.end() || !it->is_string()) return fallback;
    auto s = it->get<std::string>();
    if (s.size() != 7 && s.size() != 9) return fallback;
    return Color::Hex(s);
}

// Pictures without a "key" share the hash of "picture". The pieces that Piece paints into a
// tutorial picture carry no key, so they all get this one seed.
uint32_t Params::Seed() const {
    return HashText(Str("key", "picture"));
}

// The values fill AttributeLook by position: base, light, dark, accent. Reordering the struct's
// fields would swap colours without a compile error.
AttributeLook AttributeColors(int attribute) {
    switch (attribute) {
    case 1:
        return {Color::Hex("#e0452b"), Color::Hex("#ffb347"), Color::Hex("#6e1208"), Color::Hex("#ffe36b")};
    case 2:
        return {Color::Hex("#2f7fe0"), Color::Hex("#8fd8ff"), Color::Hex("#0b2a66"), Color::Hex("#d8f6ff")};
    case 3:
        return {Color::Hex("#3fae49"), Color::Hex("#b4ef7a"), Color::Hex("#124a1c"), Color::Hex("#f2ff9e")};
    case 4:
        return {Color::Hex("#f1e3b0"), Color::Hex("#fffdf2"), Color::Hex("#9a7a2a"), Color::Hex("#ffd54a")};
    case 5:
        return {Color::Hex("#5b2a86"), Color::Hex("#b07ce8"), Color::Hex("#120818"), Color::Hex("#e36bff")};
    default:
        return {Color::Hex("#8c9099"), Color::Hex("#d5d8de"), Color::Hex("#34373d"), Color::Hex("#ffffff")};
    }
}

// MetalLook starts with light, then mid, dark and shine, so rows cannot be copied from the
// attribute table. Rarity 1 has no case and gets bronze from default.
MetalLook RarityMetal(int rarity) {
    switch (rarity) {
    case 2:
        return {Color::Hex("#f4f7fb"), Color::Hex("#aab4c0"), Color::Hex("#5a6573"), Color::Hex("#ffffff")};
    case 3:
        return {Color::Hex("#fff2a8"), Color::Hex("#e8b923"), Color::Hex("#7a5400"), Color::Hex("#fffbe0")};
    case 4:
        return {Color::Hex("#f2fffd"), Color::Hex("#9fe3dc"), Color::Hex("#3c7f8f"), Color::Hex("#ffffff")};
    case 5:
        return {Color::Hex("#ffd6f5"), Color::Hex("#c05cff"), Color::Hex("#3a0f6b"), Color::Hex("#fff4a8")};
    default:
        return {Color::Hex("#f3c08e"), Color::Hex("#b8733a"), Color::Hex("#5a2e10"), Color::Hex("#ffe2c4")};
    }
}

// Builds the silhouette as one path, fills and strokes it, then paints details on top. Shapes
// scale with s, half the size, and y grows downwards: at size 100 centred on (50, 50), cy - s is
// 0, the top edge.
void DrawAttributeEmblem(Canvas& c, int attribute, double cx, double cy, double size, const Color& fill,
                         const Color& outline, double outlineWidth) {
    cairo_t* cr = c.Cr();
    double s = size / 2;
    c.NewPath();
    switch (attribute) {
    case 1: // flame
        cairo_move_to(cr, cx, cy + s);
        cairo_curve_to(cr, cx - s * 0.95, cy + s, cx - s * 0.9, cy + s * 0.05, cx - s * 0.45, cy - s * 0.3);
        cairo_curve_to(cr, cx - s * 0.4, cy + s * 0.05, cx - s * 0.2, cy + s * 0.15, cx - s * 0.15,
                       cy + s * 0.1);
        cairo_curve_to(cr, cx - s * 0.35, cy - s * 0.4, cx - s * 0.05, cy - s * 0.75, cx + s * 0.1, cy - s);
        cairo_curve_to(cr, cx + s * 0.15, cy - s * 0.6, cx + s * 0.45, cy - s * 0.45, cx + s * 0.5,
                       cy - s * 0.1);
        cairo_curve_to(cr, cx + s * 0.6, cy - s * 0.25, cx + s * 0.65, cy - s * 0.35, cx + s * 0.62,
                       cy - s * 0.5);
        cairo_curve_to(cr, cx + s * 1.05, cy - s * 0.05, cx + s * 0.95, cy + s, cx, cy + s);
        cairo_close_path(cr);
        break;
    case 2: // drop
        cairo_move_to(cr, cx, cy - s);
        cairo_curve_to(cr, cx + s * 0.25, cy - s * 0.45, cx + s * 0.78, cy - s * 0.05, cx + s * 0.78,
                       cy + s * 0.35);
        cairo_curve_to(cr, cx + s * 0.78, cy + s * 0.8, cx + s * 0.4, cy + s, cx, cy + s);
        cairo_curve_to(cr, cx - s * 0.4, cy + s, cx - s * 0.78, cy + s * 0.8, cx - s * 0.78, cy + s * 0.35);
        cairo_curve_to(cr, cx - s * 0.78, cy - s * 0.05, cx - s * 0.25, cy - s * 0.45, cx, cy - s);
        cairo_close_path(cr);
        break;
    case 3: // leaf
        cairo_move_to(cr, cx - s * 0.85, cy + s * 0.85);
        cairo_curve_to(cr, cx - s * 0.9, cy - s * 0.2, cx - s * 0.1, cy - s * 0.95, cx + s * 0.9,
                       cy - s * 0.9);
        cairo_curve_to(cr, cx + s * 0.95, cy + s * 0.1, cx + s * 0.2, cy + s * 0.9, cx - s * 0.85,
                       cy + s * 0.85);
        cairo_close_path(cr);
        break;
    case 4: // sun
        c.Star(cx, cy, s, s * 0.62, 12);
        break;
    case 5: // crescent
        cairo_new_sub_path(cr);
        // The outer arc runs from 63 to 297 degrees through the left side; the inner one, centred
        // further right and up, returns from 261 to 108. cairo joins their ends with straight
        // lines, which leaves a crescent open to the right.
        cairo_arc(cr, cx, cy, s * 0.9, kPi * 0.35, kPi * 1.65);
        cairo_arc_negative(cr, cx + s * 0.38, cy - s * 0.1, s * 0.7, kPi * 1.45, kPi * 0.6);
        cairo_close_path(cr);
        break;
    default: // ring
        c.Circle(cx, cy, s * 0.85);
        c.Circle(cx, cy, s * 0.45);
        // Even-odd makes the inner circle a hole; the winding rule would fill two circles of the
        // same direction as one disc.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        break;
    }
    c.Fill(fill, true);
    // The rule persists in the context, so it is put back before the details or the caller's next
    // shape are filled.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The fill kept its path for the outline. With no outline the path must be dropped, or the
    // details below would join the silhouette and be painted with it.
    if (outlineWidth > 0)
        c.Stroke(outline, outlineWidth);
    else
        c.NewPath();
    // Inner details.
    if (attribute == 3) {
        c.Line(cx - s * 0.7, cy + s * 0.7, cx + s * 0.6, cy - s * 0.6);
        c.StrokeRound(outline.WithAlpha(0.8), outlineWidth > 0 ? outlineWidth * 0.7 : size * 0.04);
    } else if (attribute == 4) {
        c.Circle(cx, cy, s * 0.45);
        c.Fill(fill.Lighter(0.5));
    } else if (attribute == 2) {
        c.Ellipse(cx - s * 0.3, cy + s * 0.3, s * 0.14, s * 0.24);
        c.Fill(Color{1, 1, 1, 0.7});
    } else if (attribute == 1) {
        c.NewPath();
        cairo_move_to(cr, cx, cy + s * 0.9);
        cairo_curve_to(cr, cx - s * 0.45, cy + s * 0.9, cx - s * 0.4, cy + s * 0.2, cx, cy - s * 0.15);
        cairo_curve_to(cr, cx + s * 0.4, cy + s * 0.2, cx + s * 0.45, cy + s * 0.9, cx, cy + s * 0.9);
        c.Fill(fill.Lighter(0.55));
    }
}

namespace {
// The true keeps the path, so the stroke follows the shape just filled. Stroking last leaves the
// whole line visible, as a later fill would cover its inner half.
void Outlined(Canvas& c, const Color& fill, const Color& line, double w) {
    c.Fill(fill, true);
    c.Stroke(line, w);
}
} // namespace

void DrawCardTypeMotif(Canvas& c, int cardType, double cx, double cy, double size,
                       const AttributeLook& look) {
    cairo_t* cr = c.Cr();
    double s = size / 2, lw = std::max(1.5, size * 0.035);
    Color line = look.dark, fill = look.light, mid = look.base, hi = look.accent;
    c.Save();
    c.Translate(cx, cy);
    c.NewPath();
    switch (cardType) {
    case 1: { // straight shot: an arrow head with speed lines
        for (int i = 0; i < 3; ++i) {
            double y = (i - 1) * s * 0.32;
            c.Line(-s * 0.95, y, -s * (0.2 + 0.15 * (i % 2)), y);
        }
        c.StrokeRound(hi, lw * 1.2);
        c.Polygon({{-s * 0.35, -s * 0.18},
                   {s * 0.35, -s * 0.18},
                   {s * 0.35, -s * 0.45},
                   {s * 0.95, 0},
                   {s * 0.35, s * 0.45},
                   {s * 0.35, s * 0.18},
                   {-s * 0.35, s * 0.18}});
        Outlined(c, fill, line, lw);
        break;
    }
    case 2: { // short range: a sword and its slash
        c.Arc(0, 0, s * 0.85, -kPi * 0.95, -kPi * 0.1);
        c.StrokeRound(hi.WithAlpha(0.85), lw * 2.2);
        // Turning after the slash is stroked tilts only the sword, which is laid out upright and
        // ends up pointing to the upper left. Its tip at 1.1s lands about 0.78s up and 0.78s
        // across, inside the square.
        c.Rotate(-kPi / 4);
        c.Polygon({{-s * 0.1, -s * 0.95},
                   {s * 0.1, -s * 0.95},
                   {s * 0.12, s * 0.35},
                   {0, s * 0.45},
                   {-s * 0.12, s * 0.35}});
        c.Polygon({{-s * 0.1, -s * 0.95}, {0, -s * 1.1}, {s * 0.1, -s * 0.95}});
        Outlined(c, Color::Hex("#eef3f8"), line, lw);
        c.RoundedRect(-s * 0.35, s * 0.35, s * 0.7, s * 0.12, s * 0.05);
        Outlined(c, mid, line, lw);
        c.RoundedRect(-s * 0.07, s * 0.47, s * 0.14, s * 0.42, s * 0.05);
        Outlined(c, look.dark.Lighter(0.3), line, lw);
        break;
    }
    case 3: { // wave: rolling arcs
        for (int i = 0; i < 3; ++i) {
            double r = s * (0.35 + i * 0.28);
            c.Arc(-s * 0.6, 0, r, -kPi * 0.4, kPi * 0.4);
            c.StrokeRound(i == 1 ? fill : hi, lw * (2.4 - i * 0.5));
        }
        c.Circle(-s * 0.6, 0, s * 0.18);
        Outlined(c, mid, line, lw);
        break;
    }
    case 4: { // trap: a spiked mine on the ground
        c.Ellipse(0, s * 0.62, s * 0.8, s * 0.18);
        c.Fill(line.WithAlpha(0.45));
        c.Star(0, s * 0.05, s * 0.78, s * 0.5, 10);
        Outlined(c, mid, line, lw);
        c.Circle(0, s * 0.05, s * 0.42);
        Outlined(c, look.dark.Lighter(0.25), line, lw);
        c.Circle(0, s * 0.05, s * 0.13);
        c.Fill(hi);
        break;
    }
    case 5: { // throw: a bomb on a dotted arc
        for (int i = 0; i < 6; ++i) {
            // With s = 50 the dots start at (-47.5, 35), peak near t = 0.6 and end at about (7.5,
            // 8.5), inside the bomb, which is drawn afterwards and hides the last one.
            double t = i / 5.0, x = -s * 0.95 + t * s * 1.1, y = s * 0.7 - std::sin(t * kPi * 0.8) * s * 0.9;
            c.Circle(x, y, lw * (0.7 + t * 0.5));
        }
        c.Fill(hi);
        c.Circle(s * 0.35, s * 0.2, s * 0.5);
        Outlined(c, look.dark.Lighter(0.15), line, lw);
        c.Circle(s * 0.2, s * 0.05, s * 0.13);
        c.Fill(Color{1, 1, 1, 0.55});
        c.RoundedRect(s * 0.55, -s * 0.45, s * 0.22, s * 0.22, s * 0.04);
        Outlined(c, mid, line, lw);
        c.Star(s * 0.78, -s * 0.6, s * 0.22, s * 0.09, 6);
        c.Fill(hi);
        break;
    }
    case 6: { // recover: a heart with a cross
        cairo_move_to(cr, 0, s * 0.85);
        cairo_curve_to(cr, -s * 1.1, s * 0.1, -s * 0.8, -s * 0.95, 0, -s * 0.45);
        cairo_curve_to(cr, s * 0.8, -s * 0.95, s * 1.1, s * 0.1, 0, s * 0.85);
        cairo_close_path(cr);
        Outlined(c, Color::Hex("#ff6f8e"), line, lw);
        // Both bars go into one path and one fill, so their overlap is painted once; two fills at
        // 0.95 opacity would leave the crossing denser than the arms.
        c.RoundedRect(-s * 0.1, -s * 0.35, s * 0.2, s * 0.65, s * 0.04);
        c.RoundedRect(-s * 0.32, -s * 0.12, s * 0.64, s * 0.2, s * 0.04);
        c.Fill(Color{1, 1, 1, 0.95});
        break;
    }
    case 7: { // strength: rising chevrons
        for (int i = 0; i < 3; ++i) {
            double y = s * (0.55 - i * 0.5);
            c.Polygon({{-s * 0.75, y + s * 0.3},
                       {0, y - s * 0.35},
                       {s * 0.75, y + s * 0.3},
                       {s * 0.75, y + s * 0.05},
                       {0, y - s * 0.6},
                       {-s * 0.75, y + s * 0.05}});
            Outlined(c, i == 2 ? hi : fill, line, lw);
        }
        break;
    }
    case 8: { // defence: a shield
        cairo_move_to(cr, 0, -s * 0.95);
        cairo_curve_to(cr, s * 0.45, -s * 0.7, s * 0.75, -s * 0.75, s * 0.8, -s * 0.7);
        cairo_curve_to(cr, s * 0.85, s * 0.1, s * 0.5, s * 0.6, 0, s * 0.95);
        cairo_curve_to(cr, -s * 0.5, s * 0.6, -s * 0.85, s * 0.1, -s * 0.8, -s * 0.7);
        cairo_curve_to(cr, -s * 0.75, -s * 0.75, -s * 0.45, -s * 0.7, 0, -s * 0.95);
        cairo_close_path(cr);
        c.FillLinear(0, -s, 0, s, {{0, fill}, {1, mid}}, true);
        c.Stroke(line, lw);
        c.Line(0, -s * 0.7, 0, s * 0.7);
        c.Line(-s * 0.55, -s * 0.2, s * 0.55, -s * 0.2);
        c.StrokeRound(hi, lw * 1.3);
        break;
    }
    case 9: { // put: a crystal pillar set on the field
        c.Ellipse(0, s * 0.75, s * 0.7, s * 0.16);
        c.Fill(line.WithAlpha(0.45));
        c.Polygon({{0, -s * 0.95},
                   {s * 0.42, -s * 0.45},
                   {s * 0.32, s * 0.7},
                   {-s * 0.32, s * 0.7},
                   {-s * 0.42, -s * 0.45}});
        c.FillLinear(-s * 0.4, 0, s * 0.4, 0, {{0, fill}, {0.5, hi}, {1, mid}}, true);
        c.Stroke(line, lw);
        c.Line(0, -s * 0.95, 0, s * 0.7);
        c.Stroke(line.WithAlpha(0.5), lw * 0.6);
        break;
    }
    case 10: { // special: a swirl of stars
        for (int i = 0; i < 3; ++i) {
            // Each arm gets its own save and restore so the turns stay 0, 120 and 240 degrees. If
            // they added up, the third would stand at 360 and cover the first.
            c.Save();
            c.Rotate(i * 2 * kPi / 3);
            c.Arc(0, 0, s * 0.6, 0, kPi * 0.8);
            c.StrokeRound(i == 0 ? hi : fill, lw * 1.8);
            c.Restore();
        }
        c.Star(0, 0, s * 0.55, s * 0.24, 5);
        Outlined(c, hi, line, lw);
        break;
    }
    case 11: { // special attack: a lightning bolt
        c.Polygon({{s * 0.15, -s * 0.98},
                   {-s * 0.6, s * 0.1},
                   {-s * 0.05, s * 0.1},
                   {-s * 0.25, s * 0.98},
                   {s * 0.6, -s * 0.2},
                   {s * 0.05, -s * 0.2}});
        c.FillLinear(0, -s, 0, s, {{0, hi}, {1, fill}}, true);
        c.Stroke(line, lw);
        break;
    }
    default:
        c.Star(0, 0, s * 0.9, s * 0.4, 5);
        Outlined(c, fill, line, lw);
        break;
    }
    // Also undoes the sword's rotation, which has no save of its own.
    c.Restore();
}

// The static table is built once, on the first call, and the reference stays valid until the
// program ends. Recipes may call this while drawing, as Piece does, but an Add function must not:
// the table is still being initialised then, and re-entering is undefined behaviour.
const RecipeTable& Recipes() {
    static const RecipeTable table = [] {
        RecipeTable t;
        AddCardRecipes(t);
        AddCharacterRecipes(t);
        AddUiRecipes(t);
        AddIconRecipes(t);
        AddBattleRecipes(t);
        AddEffectRecipes(t);
        AddTutorialRecipes(t);
        AddGachaRecipes(t);
        AddHelpRecipes(t);
        return t;
    }();
    return table;
}

} // namespace Tallowmere::AssetGen
