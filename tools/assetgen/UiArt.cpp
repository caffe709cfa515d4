// Interface pieces: panels and windows (drawn so that nine-slice borders stretch them), buttons, frames,
// gauges, toggles, badges for rarity, attribute and card type, screen backgrounds and the logo.
#include "Recipes.h"

#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
// Draws each interface image straight onto a Canvas whose size decides nearly every measure, so
// one recipe serves many resolutions. A drawing function reads its options from Params, falling
// back to defaults, then layers shapes from back to front. A fill whose last argument is true is
// followed by a stroke or clip of the same path, so the path has to survive the fill; shapes drawn
// after that begin with a new path. The functions keep no state between calls. They are private to
// this unit and reachable only through the names that AddUiRecipes puts in the table.
constexpr double kPi = std::numbers::pi;

// The radius parameter is taken as an absolute length, while the fallback is a share of the
// shorter side: 0.12 on a 200 by 100 canvas gives 12.
double Radius(const Canvas& c, const Params& p, double fallback) {
    return p.Num("radius", fallback * std::min(c.Width(), c.Height()));
}

// The outline runs half a border width inside the canvas, so the whole stroke fits. On 200 by 100
// the border is 4 wide, its path starts at 2 and the corner radius is 12. A style that is not
// recognised gets the same gradient as window, but without the inner line.
void Panel(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), r = Radius(c, p, 0.12);
    Color fill = p.Col("color", Color::Hex("#1f2a44")), border = p.Col("border", Color::Hex("#c9a74a"));
    double bw = p.Num("borderWidth", std::max(2.0, std::min(w, h) * 0.04));
    std::string style = p.Str("style", "window");
    c.NewPath();
    c.RoundedRect(bw / 2, bw / 2, w - bw, h - bw, r);
    if (style == "glass") {
        c.FillLinear(0, 0, 0, h, {{0, fill.Lighter(0.25).WithAlpha(0.85)}, {1, fill.WithAlpha(0.75)}}, true);
    } else if (style == "flat") {
        c.Fill(fill, true);
    } else {
        c.FillLinear(0, 0, 0, h, {{0, fill.Lighter(0.18)}, {0.5, fill}, {1, fill.Darker(0.25)}}, true);
    }
    c.Stroke(border, bw);
    if (style == "window") {
        c.NewPath();
        // The thin inner line starts at 1.8 border widths, 7.2 for a border of 4, and so leaves a
        // gap inside the main stroke, which ends at 4. Its radius shrinks by the border width to
        // stay roughly parallel at the corners, and the max keeps it from going negative.
        c.RoundedRect(bw * 1.8, bw * 1.8, w - bw * 3.6, h - bw * 3.6, std::max(0.0, r - bw));
        c.Stroke(border.WithAlpha(0.35), std::max(1.0, bw * 0.4));
    } else if (style == "header") {
        c.NewPath();
        c.RoundedRect(bw, bw, w - 2 * bw, h * 0.45, std::max(0.0, r - bw));
        c.Fill(Color{1, 1, 1, 0.12});
    }
}

// Draws a dark base, then the face over it, then gloss and label. On 200 by 100 the outline is 4
// and the lip 8: the base runs from 12 to 96 and the face from 4 to 88, leaving 8 of the base
// showing below. Pressed, the lip is 3 and both run from 7 to 96, so the face hides the base and
// the button looks pushed in.
void Button(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color base = p.Col("color", Color::Hex("#2f7de1"));
    bool pressed = p.Bool("pressed"), disabled = p.Bool("disabled");
    // Disabled replaces the requested color altogether, and the outline, base and gradient below
    // all derive from this grey. It does not cancel pressed, so both may apply.
    if (disabled) base = Color::Hex("#7d8490");
    std::string shape = p.Str("shape", "rect");
    // Half the shorter side turns the ends of a pill into semicircles. A radius parameter has no
    // effect on pill or round.
    double r = shape == "pill" || shape == "round" ? std::min(w, h) / 2 : Radius(c, p, 0.22);
    double lip = pressed ? h * 0.03 : h * 0.08, lw = std::max(2.0, h * 0.04);
    auto outline = base.Darker(0.55);
    // The darker lip under the face gives the button its depth.
    c.NewPath();
    if (shape == "round")
        c.Circle(w / 2, h / 2 + lip / 2, std::min(w, h) / 2 - lw);
    else
        c.RoundedRect(lw, lw + lip, w - 2 * lw, h - 2 * lw - lip, r);
    c.Fill(base.Darker(0.4), true);
    c.Stroke(outline, lw);
    // Top is where the face begins; the gradient, the rectangular gloss and the label are placed
    // from it, so they move down with a pressed face.
    double top = pressed ? lw + lip : lw;
    c.NewPath();
    if (shape == "round")
        c.Circle(w / 2, h / 2 - lip / 2 + (pressed ? lip : 0), std::min(w, h) / 2 - lw - lip / 2);
    else
        c.RoundedRect(lw, top, w - 2 * lw, h - 2 * lw - lip, r);
    c.FillLinear(0, top, 0, h - lip, {{0, base.Lighter(0.35)}, {0.5, base}, {1, base.Darker(0.12)}}, true);
    c.Stroke(outline, lw);
    // Gloss on the upper half.
    c.NewPath();
    if (shape == "round")
        c.Ellipse(w / 2, h * 0.32, w * 0.3, h * 0.14);
    else
        c.RoundedRect(lw * 2.5, top + lw * 1.2, w - lw * 5, (h - lip) * 0.36, std::max(0.0, r - lw * 2));
    c.Fill(Color{1, 1, 1, disabled ? 0.12 : 0.28});
    // The label is centred on the face and not on the canvas. On a height of 100 that is 46 when
    // raised and 51.5 when pressed.
    std::string label = p.Str("label");
    if (!label.empty())
        c.Text(label, w / 2, top + (h - lip - 2 * lw) / 2, h * 0.36, Color{1, 1, 1, 1}, true, h * 0.06,
               outline);
}

// Strokes one path three times at shrinking widths, which leaves dark edges, a coloured band and a
// light line in the middle. With a thickness of 6 the widths are 6, 3.6 and 1.08. The widest must
// come first or it would cover the others, and the inside is left unfilled.
void Frame(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), r = Radius(c, p, 0.1);
    Color col = p.Col("color", Color::Hex("#e8c35a"));
    double t = p.Num("thickness", std::max(3.0, std::min(w, h) * 0.06));
    if (p.Bool("glow")) {
        // The faint strokes are 2.8, 2.2 and 1.6 times the thickness and overlap, so the glow
        // grows stronger near the frame. The path lies half a thickness from the canvas edge, so
        // the spread is visible only on the inside.
        for (int i = 3; i >= 1; --i) {
            c.NewPath();
            c.RoundedRect(t / 2, t / 2, w - t, h - t, r);
            c.Stroke(col.WithAlpha(0.18), t * (1 + i * 0.6));
        }
    }
    c.NewPath();
    c.RoundedRect(t / 2, t / 2, w - t, h - t, r);
    c.Stroke(col.Darker(0.45), t);
    c.NewPath();
    c.RoundedRect(t / 2, t / 2, w - t, h - t, r);
    c.Stroke(col, t * 0.6);
    c.NewPath();
    c.RoundedRect(t / 2, t / 2, w - t, h - t, r);
    c.Stroke(col.Lighter(0.5), t * 0.18);
}

void Flat(Canvas& c, const Params& p) {
    c.Paint(p.Col("color", Color{1, 1, 1, 1}));
}

// The ellipse stops half a pixel short of the canvas so its smoothed edge is not cut off. Soft
// fades from the colour at the centre to fully transparent at half the width.
void Disc(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    c.NewPath();
    c.Ellipse(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5);
    if (p.Bool("soft"))
        c.FillRadial(w / 2, h / 2, 0, w / 2,
                     {{0, p.Col("color", Color{1, 1, 1, 1})}, {1, Color{1, 1, 1, 0}}});
    else
        c.Fill(p.Col("color", Color{1, 1, 1, 1}));
}

void Gauge(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), r = h / 2;
    Color col = p.Col("color", Color::Hex("#4cd964"));
    std::string part = p.Str("part", "fill");
    c.NewPath();
    if (part == "bg") {
        c.RoundedRect(1, 1, w - 2, h - 2, r - 1);
        c.Fill(Color::Hex("#141821"), true);
        c.Stroke(Color::Hex("#4b5263"), std::max(1.5, h * 0.12));
        return;
    }
    c.RoundedRect(h * 0.12, h * 0.12, w - h * 0.24, h - h * 0.24, r * 0.85);
    c.FillLinear(0, 0, 0, h, {{0, col.Lighter(0.45)}, {0.45, col}, {1, col.Darker(0.3)}});
    c.NewPath();
    c.RoundedRect(h * 0.3, h * 0.2, w - h * 0.6, h * 0.22, h * 0.1);
    c.Fill(Color{1, 1, 1, 0.35});
}

// Any kind other than checkbox is drawn as a switch. The state changes the track's colour and the
// knob's side: on an 80 by 40 canvas the knob is centred at 20 when off and 60 when on.
void Toggle(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    bool on = p.Bool("on");
    std::string kind = p.Str("kind", "switch");
    double lw = std::max(2.0, h * 0.06);
    if (kind == "checkbox") {
        c.NewPath();
        c.RoundedRect(lw, lw, w - 2 * lw, h - 2 * lw, h * 0.18);
        c.Fill(Color::Hex("#f3f5fa"), true);
        c.Stroke(Color::Hex("#3a4257"), lw);
        if (on) {
            c.NewPath();
            // The tick is an open line of three points, drawn through cairo directly and stroked
            // without a fill.
            cairo_move_to(c.Cr(), w * 0.22, h * 0.52);
            cairo_line_to(c.Cr(), w * 0.43, h * 0.74);
            cairo_line_to(c.Cr(), w * 0.8, h * 0.28);
            c.StrokeRound(Color::Hex("#2fb35a"), h * 0.14);
        }
        return;
    }
    c.NewPath();
    c.RoundedRect(lw, h * 0.2, w - 2 * lw, h * 0.6, h * 0.3);
    c.Fill(on ? Color::Hex("#35c46a") : Color::Hex("#7b8394"), true);
    c.Stroke(Color::Hex("#2b3040"), lw);
    double kx = on ? w - h * 0.5 : h * 0.5;
    c.NewPath();
    c.Circle(kx, h / 2, h * 0.42);
    c.FillLinear(0, 0, 0, h, {{0, Color::Hex("#ffffff")}, {1, Color::Hex("#c9cfdb")}}, true);
    c.Stroke(Color::Hex("#2b3040"), lw);
}

void SliderHandle(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color col = p.Col("color", Color::Hex("#f5f7fb"));
    c.NewPath();
    c.Circle(w / 2, h / 2, std::min(w, h) / 2 - 2);
    // The gradient's centre lies up and to the left of the middle, so the handle looks lit from
    // that side.
    c.FillRadial(w * 0.4, h * 0.35, 0, w * 0.6, {{0, col}, {1, col.Darker(0.25)}}, true);
    c.Stroke(Color::Hex("#2b3040"), std::max(2.0, w * 0.06));
}

void BadgeRarity(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    // Rarity takes precedence over i, and 1 is used when neither is given. The clamp keeps the
    // index into names within bounds: a value of 7 becomes 5 and shows L.
    int rarity = std::clamp(p.Int("Rarity", p.Int("i", 1)), 1, 5);
    auto m = RarityMetal(rarity);
    c.NewPath();
    c.RoundedRect(2, h * 0.15, w - 4, h * 0.7, h * 0.35);
    if (rarity == 5)
        c.FillLinear(0, 0, w, 0,
                     {{0, Color::Hex("#ff7a7a")},
                      {0.33, Color::Hex("#ffe36b")},
                      {0.66, Color::Hex("#6bd3ff")},
                      {1, Color::Hex("#c27bff")}},
                     true);
    else
        c.FillLinear(0, 0, 0, h, {{0, m.light}, {0.5, m.mid}, {1, m.dark}}, true);
    c.Stroke(m.dark.Darker(0.3), std::max(1.5, h * 0.06));
    // The empty first entry lets the rarity serve as the index without subtracting one.
    const char* names[] = {"", "B", "S", "G", "P", "L"};
    c.NewPath();
    c.Star(h * 0.5, h / 2, h * 0.32, h * 0.14, 5);
    c.Fill(m.shine, true);
    c.Stroke(m.dark, std::max(1.0, h * 0.04));
    c.Text(names[rarity], w * 0.6, h / 2, h * 0.46, Color{1, 1, 1, 1}, true, h * 0.08, m.dark.Darker(0.3));
}

void BadgeAttribute(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    // Unlike rarity, this number is not clamped. The colours and the emblem both receive it as it
    // is, so what an unusual value shows is up to those two helpers.
    int attribute = p.Int("Attribute", 9);
    auto look = AttributeColors(attribute);
    c.NewPath();
    c.Circle(w / 2, h / 2, std::min(w, h) / 2 - 2);
    c.FillRadial(w * 0.4, h * 0.35, 0, w * 0.6, {{0, look.light}, {1, look.base}}, true);
    c.Stroke(look.dark, std::max(2.0, w * 0.06));
    DrawAttributeEmblem(c, attribute, w / 2, h / 2, w * 0.56, look.accent.Lighter(0.3), look.dark,
                        std::max(1.0, w * 0.03));
}

void BadgeType(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    int type = p.Int("CardType", p.Int("i", 1));
    // Attack types red-orange, support green, special violet: the three card categories.
    int category = (type >= 6 && type <= 8) ? 1 : (type == 9 || type == 10) ? 2 : 0;
    Color bases[] = {Color::Hex("#d9563b"), Color::Hex("#3aa55a"), Color::Hex("#8a55d6")};
    // The values are positional and must follow the field order of AttributeLook. Building one
    // here hands the motif the same colours as the plate behind it.
    AttributeLook look{bases[category], bases[category].Lighter(0.55), bases[category].Darker(0.6),
                       Color{1, 1, 1, 1}};
    c.NewPath();
    c.RoundedRect(2, 2, w - 4, h - 4, w * 0.22);
    c.FillLinear(0, 0, 0, h, {{0, look.base.Lighter(0.2)}, {1, look.base.Darker(0.2)}}, true);
    c.Stroke(look.dark, std::max(2.0, w * 0.05));
    DrawCardTypeMotif(c, type, w / 2, h / 2, w * 0.7, look);
}

void NewMark(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color col = p.Col("color", Color::Hex("#ff3b4e"));
    c.NewPath();
    c.RoundedRect(2, 2, w - 4, h - 4, h * 0.45);
    c.FillLinear(0, 0, 0, h, {{0, col.Lighter(0.3)}, {1, col.Darker(0.15)}}, true);
    c.Stroke(Color{1, 1, 1, 1}, std::max(2.0, h * 0.08));
    c.Text(p.Str("label", "NEW"), w / 2, h / 2, h * 0.5, Color{1, 1, 1, 1}, true, h * 0.06, col.Darker(0.5));
}

void Banner(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color col = p.Col("color", Color::Hex("#c23b3b"));
    // The tails are drawn first so the body covers their inner ends. On 400 by 100 the left tail
    // runs from 0 to 80 and the body from 50 to 350, which leaves 50 of the tail in view.
    double tail = h * 0.5;
    for (double side : {0.0, 1.0}) {
        double x = side == 0 ? 0 : w;
        // The direction mirrors the shape: offsets grow rightwards from the left edge and
        // leftwards from the right one. The last point cuts the notch, at 30 or 370 on a width of
        // 400.
        double d = side == 0 ? 1 : -1;
        c.NewPath();
        c.Polygon({{x, h * 0.25},
                   {x + d * tail * 1.6, h * 0.25},
                   {x + d * tail * 1.6, h},
                   {x, h},
                   {x + d * tail * 0.6, h * 0.62}});
        c.Fill(col.Darker(0.35), true);
        c.Stroke(col.Darker(0.6), 2);
    }
    c.NewPath();
    c.RoundedRect(tail, 2, w - 2 * tail, h * 0.78, h * 0.08);
    c.FillLinear(0, 0, 0, h, {{0, col.Lighter(0.3)}, {1, col.Darker(0.1)}}, true);
    c.Stroke(col.Darker(0.6), std::max(2.0, h * 0.05));
    std::string label = p.Str("label");
    if (!label.empty())
        c.Text(label, w / 2, h * 0.4, h * 0.38, Color{1, 1, 1, 1}, true, h * 0.05, col.Darker(0.6));
}

// The home screen's banner when its picture cannot be downloaded: a night sky over candles, framed in
// gold, with room in the middle for the label the screen writes over it.
void EventBanner(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), r = h * 0.16, edge = std::max(2.0, h * 0.05);
    Color gold = p.Col("border", Color::Hex("#e8c35a"));
    c.NewPath();
    c.RoundedRect(edge / 2, edge / 2, w - edge, h - edge, r);
    // The clip keeps the glow, stars and candles within the rounded corners. It has to be undone
    // before the frame is stroked, because that stroke straddles this same path and would lose its
    // outer half.
    c.Save();
    c.FillLinear(0, 0, 0, h,
                 {{0, Color::Hex("#23163f")}, {0.65, Color::Hex("#4a2150")}, {1, Color::Hex("#8a3b32")}},
                 true);
    c.Clip();
    c.Glow(w / 2, h * 0.55, h * 0.9, Color::Hex("#ffb640").WithAlpha(0.35));
    for (int i = 0; i < 28; ++i) {
        // Fixed steps wrapped by the canvas size scatter the stars without a random source, so a
        // given size yields the same sky each time. With a width of 600, star 6 lands at x 595 and
        // star 7 wraps round to 92. The y wraps at 55 percent of the height, keeping stars out of
        // the lower part.
        double x = std::fmod(i * 97.0 + 13, w), y = std::fmod(i * 53.0 + 7, h * 0.55);
        c.NewPath();
        c.Star(x, y, h * (i % 3 == 0 ? 0.035 : 0.02), h * 0.008, 4);
        c.Fill(Color{1, 1, 0.9, i % 2 ? 0.9 : 0.55});
    }
    for (double x : {w * 0.07, w * 0.15, w * 0.85, w * 0.93}) {
        // The outermost candle on each side starts higher and so stands taller than its neighbour.
        double top = h * (x < w * 0.1 || x > w * 0.9 ? 0.52 : 0.62);
        c.Glow(x, top - h * 0.08, h * 0.3, Color::Hex("#ffb640").WithAlpha(0.45));
        c.NewPath();
        c.RoundedRect(x - h * 0.055, top, h * 0.11, h - top, h * 0.02);
        c.FillLinear(x - h * 0.055, 0, x + h * 0.055, 0,
                     {{0, Color::Hex("#f3e6c8")}, {1, Color::Hex("#c9b48a")}});
        c.NewPath();
        c.Ellipse(x, top - h * 0.08, h * 0.035, h * 0.075);
        c.Fill(Color::Hex("#ffb640"));
        c.NewPath();
        c.Ellipse(x, top - h * 0.06, h * 0.016, h * 0.04);
        c.Fill(Color::Hex("#fff3c0"));
    }
    c.Restore();
    c.NewPath();
    c.RoundedRect(edge / 2, edge / 2, w - edge, h - edge, r);
    c.Stroke(gold.Darker(0.45), edge * 1.6);
    c.NewPath();
    c.RoundedRect(edge / 2, edge / 2, w - edge, h - edge, r);
    c.Stroke(gold, edge * 0.8);
}

void Logo(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    c.Glow(w / 2, h / 2, w * 0.45, Color::Hex("#ffd46b").WithAlpha(0.45));
    double ex = w * 0.12, ey = h / 2;
    c.NewPath();
    c.Star(ex, ey, h * 0.38, h * 0.27, 8, kPi / 8);
    c.FillLinear(0, ey - h * 0.4, 0, ey + h * 0.4, {{0, Color::Hex("#fff2a8")}, {1, Color::Hex("#c98a12")}},
                 true);
    c.Stroke(Color::Hex("#5a3a05"), std::max(2.0, h * 0.03));
    DrawAttributeEmblem(c, 1, ex, ey, h * 0.34, Color::Hex("#ff6a3d"), Color::Hex("#5a1a05"),
                        std::max(1.0, h * 0.015));
    std::string text = p.Str("label", "TALLOWMERE");
    double size = h * 0.42;
    double avail = w * 0.76;
    double tw = c.TextWidth(text, size);
    // Scales the text down in proportion when it is too wide, and never up. A size of 105 that
    // measures 950 against 760 available becomes 84. The outline below is a share of the final
    // size, so it shrinks too.
    if (tw > avail) size *= avail / tw;
    c.Text(text, w * 0.58, h * 0.5, size, Color::Hex("#fff6d8"), true, size * 0.16, Color::Hex("#3a2205"));
}

// Full-screen backgrounds: a sky gradient, soft light and the scene's shapes.
void Background(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color top = p.Col("top", Color::Hex("#2b4c8c")), bottom = p.Col("bottom", Color::Hex("#0e1730"));
    std::string theme = p.Str("theme", "home");
    // Hills and motes draw from the same seeded sequence. In the battle theme 27 hill heights are
    // taken first, so its motes differ from another theme's with the same seed, and adding a draw
    // earlier shifts everything after it.
    Scatter rnd(p.Seed());
    c.PaintLinear(0, 0, 0, h, {{0, top}, {1, bottom}});
    c.Glow(w * 0.7, h * 0.25, w * 0.5, top.Lighter(0.5).WithAlpha(0.35));
    if (theme == "battle") {
        // Far hills and a floor that the field stands on.
        for (int layer = 0; layer < 3; ++layer) {
            c.NewPath();
            cairo_move_to(c.Cr(), 0, h);
            double base = h * (0.5 + layer * 0.08);
            for (int i = 0; i <= 8; ++i)
                cairo_line_to(c.Cr(), w * i / 8.0, base - h * rnd.Range(0.02, 0.12));
            cairo_line_to(c.Cr(), w, h);
            cairo_close_path(c.Cr());
            c.Fill(Color::Mix(top, bottom, 0.5 + layer * 0.2).Darker(0.1 * layer));
        }
        c.NewPath();
        c.Polygon({{0, h * 0.68}, {w, h * 0.68}, {w, h}, {0, h}});
        c.FillLinear(0, h * 0.68, 0, h, {{0, Color::Hex("#3a3550")}, {1, Color::Hex("#16131f")}});
    } else if (theme == "gacha") {
        for (int i = 0; i < 24; ++i) {
            // Rays start 15 degrees apart and are 6 wide, leaving gaps of 9. Their length is the
            // full width, which passes the corners of a landscape screen: at 1280 by 720 a corner
            // is about 734 from the centre.
            double a0 = i * 2 * kPi / 24, a1 = a0 + kPi / 30, r = w;
            c.NewPath();
            c.Polygon({{w / 2, h / 2},
                       {w / 2 + r * std::cos(a0), h / 2 + r * std::sin(a0)},
                       {w / 2 + r * std::cos(a1), h / 2 + r * std::sin(a1)}});
            c.Fill(Color{1, 1, 1, 0.07});
        }
        c.Glow(w / 2, h / 2, h * 0.45, Color::Hex("#ffe9a8").WithAlpha(0.5));
    } else {
        // Floating motes and a soft horizon.
        c.NewPath();
        c.Ellipse(w / 2, h * 1.05, w * 0.8, h * 0.35);
        c.Fill(Color{1, 1, 1, 0.06});
    }
    // These dots go over every theme, within the top 80 percent. Their radius scales with the
    // height, from 1 to 3.5 at 720 and twice that at 1440.
    for (int i = 0; i < 40; ++i) {
        c.NewPath();
        double r = rnd.Range(1.0, 3.5) * h / 720;
        c.Circle(w * rnd.Unit(), h * rnd.Unit() * 0.8, r);
        c.Fill(Color{1, 1, 1, rnd.Range(0.1, 0.5)});
    }
}
} // namespace

// A new drawing function needs an entry here to be usable. Assigning to a name that is already in
// the table replaces its recipe.
void AddUiRecipes(RecipeTable& t) {
    t["panel"] = Panel;
    t["button"] = Button;
    t["frame"] = Frame;
    t["flat"] = Flat;
    t["disc"] = Disc;
    t["gauge"] = Gauge;
    t["toggle"] = Toggle;
    t["slider_handle"] = SliderHandle;
    t["badge_rarity"] = BadgeRarity;
    t["badge_attribute"] = BadgeAttribute;
    t["badge_type"] = BadgeType;
    t["new_mark"] = NewMark;
    t["banner"] = Banner;
    t["event_banner"] = EventBanner;
    t["logo"] = Logo;
    t["background"] = Background;
}

} // namespace Tallowmere::AssetGen
