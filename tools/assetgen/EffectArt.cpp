// Effect pictures: hit sparks per attribute (and their ground forms), beams of the normal and charged
// attacks, travel projectiles, and particle sprites for the emitters.
#include "Recipes.h"

#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
// Paints effect pictures from vector shapes, glows and gradients, and registers each recipe
// function by name in the recipe table. A recipe gets a canvas and the job's parameters, reads the
// few it needs with defaults, and derives its geometry from the canvas width and height, so one
// recipe serves different picture sizes. Shapes are painted over one another, so the order of the
// drawing calls is part of the result. Random scatter comes from a generator made inside the call
// and seeded from the parameters; the recipes share no changing state.
constexpr double kPi = std::numbers::pi;

// A burst of rays and sparks in the attribute's colours.
void HitSpark(Canvas& c, const Params& p) {
    // s is half the shorter side, so any shape kept within s of the centre fits the canvas
    // whatever its proportions.
    double w = c.Width(), h = c.Height(), s = std::min(w, h) / 2;
    int attribute = p.Int("Attribute", 9);
    auto look = AttributeColors(attribute);
    Scatter rnd(p.Seed());
    double cx = w / 2, cy = h / 2;
    c.Glow(cx, cy, s * 0.95, look.base.WithAlpha(0.6));
    for (int i = 0; i < 14; ++i) {
        // Rays sit 2*pi/14, about 0.45 rad, apart and shift by at most 0.15 either way, so two
        // neighbours keep at least 0.15 rad between them and never swap places. The length stays
        // below 0.95 s, inside the canvas.
        double a = i * 2 * kPi / 14 + rnd.Range(-0.15, 0.15), len = s * rnd.Range(0.55, 0.95), wd = s * 0.07;
        c.NewPath();
        // A thin triangle: two base corners wd to either side of the centre, at right angles to
        // the ray, and the tip at len.
        c.Polygon({{cx + wd * std::cos(a + kPi / 2), cy + wd * std::sin(a + kPi / 2)},
                   {cx + len * std::cos(a), cy + len * std::sin(a)},
                   {cx + wd * std::cos(a - kPi / 2), cy + wd * std::sin(a - kPi / 2)}});
        c.Fill(i % 2 ? look.accent.WithAlpha(0.9) : look.light.WithAlpha(0.85));
    }
    c.NewPath();
    c.Star(cx, cy, s * 0.5, s * 0.22, 8, rnd.Range(0, 1));
    c.FillRadial(cx, cy, 0, s * 0.5, {{0, Color{1, 1, 1, 1}}, {1, look.accent}});
    DrawAttributeEmblem(c, attribute, cx, cy, s * 0.45, Color{1, 1, 1, 0.9}, look.dark.WithAlpha(0.5),
                        std::max(1.0, s * 0.02));
}

// The ground form: a splash rising from a flattened ring on the floor.
void HitGround(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    int attribute = p.Int("Attribute", 9);
    auto look = AttributeColors(attribute);
    Scatter rnd(p.Seed());
    double cx = w / 2, base = h * 0.82;
    c.NewPath();
    c.Ellipse(cx, base, w * 0.45, h * 0.1);
    // The gradient is round but the ellipse is flat, so the fade to nothing is seen toward the
    // left and right ends of the ring.
    c.FillRadial(
        cx, base, 0, w * 0.45,
        {{0, look.accent.WithAlpha(0.8)}, {0.7, look.base.WithAlpha(0.5)}, {1, look.base.WithAlpha(0)}});
    cairo_t* cr = c.Cr();
    for (int i = 0; i < 7; ++i) {
        // i - 3 runs from -3 to 3, which spreads the tongues over 0.33 w to each side. With jitter
        // and half-width they reach 0.41 w at most, still on the ring of 0.45 w.
        double x = cx + w * (i - 3) * 0.11 + rnd.Range(-w * 0.02, w * 0.02);
        // The last factor is 1 for the middle tongue and 0.4 for the outermost. The tallest
        // possible tip is at 0.82 h - 0.75 h = 0.07 h, just inside the top edge.
        double top = base - h * rnd.Range(0.35, 0.75) * (1 - std::fabs(i - 3) / 5.0), wd = w * 0.06;
        c.NewPath();
        if (attribute == 3) { // leaves whirling up
            DrawAttributeEmblem(c, 3, x, top, w * 0.12, look.light, look.dark, 1.5);
            continue;
        }
        cairo_move_to(cr, x - wd, base);
        cairo_curve_to(cr, x - wd, base - (base - top) * 0.5, x - wd * 0.2, top + wd, x, top);
        cairo_curve_to(cr, x + wd * 0.2, top + wd, x + wd, base - (base - top) * 0.5, x + wd, base);
        cairo_close_path(cr);
        // The gradient starts at this tongue's own tip, so short and tall tongues both run through
        // the full colour range.
        c.FillLinear(0, top, 0, base, {{0, look.accent.WithAlpha(0.95)}, {1, look.base.WithAlpha(0.6)}});
    }
    if (attribute == 2) // droplets
        for (int i = 0; i < 8; ++i)
            DrawAttributeEmblem(c, 2, cx + w * rnd.Range(-0.4, 0.4), base - h * rnd.Range(0.3, 0.8), w * 0.06,
                                look.light, look.dark, 1);
}

// A horizontal beam, transparent at both ends so it can stretch.
void Beam(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color col = p.Col("color", Color::Hex("#7fd8ff"));
    bool charge = p.Bool("charge");
    // Core thickness as a share of the height: 30% when charged, otherwise 20%.
    double core = h * (charge ? 0.3 : 0.2);
    c.NewPath();
    c.RoundedRect(0, h * 0.1, w, h * 0.8, h * 0.4);
    // Both gradients run across the beam, not along it. The radius of 0.4 h is half the band's
    // height, which makes the ends round caps.
    c.FillLinear(0, 0, 0, h, {{0, col.WithAlpha(0)}, {0.5, col.WithAlpha(0.55)}, {1, col.WithAlpha(0)}});
    c.NewPath();
    c.RoundedRect(w * 0.04, h / 2 - core / 2, w * 0.92, core, core / 2);
    c.FillLinear(0, h / 2 - core / 2, 0, h / 2 + core / 2, {{0, col}, {0.5, Color{1, 1, 1, 1}}, {1, col}});
    if (charge) {
        Scatter rnd(p.Seed());
        for (int i = 0; i < 10; ++i) {
            c.NewPath();
            // Star sizes depend on the height alone, so they keep their shape on a long canvas.
            // The lowest centre, 0.8 h, plus the radius 0.12 h stays inside.
            c.Star(w * rnd.Range(0.1, 0.9), h * rnd.Range(0.2, 0.8), h * 0.12, h * 0.04, 4);
            c.Fill(Color{1, 1, 1, 0.9});
        }
    }
}

// A travel projectile: a glowing core with a trail to its left (it flies to the right).
void Projectile(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    int attribute = p.Int("Attribute", 9);
    auto look = AttributeColors(attribute);
    double cx = w * 0.65, cy = h / 2, r = std::min(w, h) * 0.28;
    c.NewPath();
    // The trail tapers from the core's full height to a point near the left edge. It goes first so
    // that the core covers its blunt end.
    c.Polygon({{cx, cy - r}, {w * 0.02, cy}, {cx, cy + r}});
    c.FillLinear(w * 0.02, 0, cx, 0, {{0, look.base.WithAlpha(0)}, {1, look.base.WithAlpha(0.7)}});
    c.Glow(cx, cy, r * 1.7, look.accent.WithAlpha(0.7));
    // Attribute 3 flies as its emblem in place of the ball. The others share the ball, and 1 and 5
    // add a detail on top of it.
    if (attribute == 3) {
        DrawAttributeEmblem(c, 3, cx, cy, r * 2, look.light, look.dark, std::max(1.0, r * 0.08));
    } else {
        c.NewPath();
        c.Circle(cx, cy, r);
        // The gradient's centre is moved up and left by 0.3 r, which puts the highlight off-centre
        // and makes the ball look round.
        c.FillRadial(cx - r * 0.3, cy - r * 0.3, 0, r * 1.2,
                     {{0, Color{1, 1, 1, 1}}, {0.5, look.light}, {1, look.base}});
        if (attribute == 1)
            DrawAttributeEmblem(c, 1, cx, cy, r * 1.2, look.accent, look.dark.WithAlpha(0), 0);
        if (attribute == 5) {
            c.NewPath();
            c.Circle(cx, cy, r * 0.5);
            c.Fill(look.dark.WithAlpha(0.8));
        }
    }
}

// Particle sprites: soft dots, stars, rings, sparks, smoke, flames, drops, leaves, shards, flares.
void Particle(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), s = std::min(w, h) / 2, cx = w / 2, cy = h / 2;
    std::string shape = p.Str("shape", "dot");
    Color col = p.Col("color", Color{1, 1, 1, 1});
    c.NewPath();
    if (shape == "dot") {
        c.Circle(cx, cy, s);
        c.FillRadial(cx, cy, 0, s, {{0, col}, {0.5, col.WithAlpha(0.6)}, {1, col.WithAlpha(0)}});
    } else if (shape == "star") {
        c.Glow(cx, cy, s, col.WithAlpha(0.5));
        c.Star(cx, cy, s * 0.9, s * 0.25, 4);
        c.Fill(col);
    } else if (shape == "ring") {
        // Two strokes on one radius: a solid line and a wider faint one that softens its edges.
        // The wide one ends at 0.8 s + 0.18 s = 0.98 s, so it is not cut off.
        c.Circle(cx, cy, s * 0.8);
        c.Stroke(col, s * 0.18);
        c.Circle(cx, cy, s * 0.8);
        c.Stroke(col.WithAlpha(0.35), s * 0.36);
    } else if (shape == "spark") {
        c.Polygon({{cx - s, cy}, {cx, cy - s * 0.15}, {cx + s, cy}, {cx, cy + s * 0.15}});
        c.Fill(col);
    } else if (shape == "smoke") {
        Scatter rnd(p.Seed());
        for (int i = 0; i < 6; ++i) {
            c.NewPath();
            // An offset of up to 0.35 s plus a radius of up to 0.6 s keeps each puff within 0.95 s
            // of the centre along both axes.
            double x = cx + s * rnd.Range(-0.35, 0.35), y = cy + s * rnd.Range(-0.35, 0.35),
                   r = s * rnd.Range(0.35, 0.6);
            c.Circle(x, y, r);
            c.FillRadial(x, y, 0, r, {{0, col.WithAlpha(0.45)}, {1, col.WithAlpha(0)}});
        }
    } else if (shape == "flame") {
        DrawAttributeEmblem(c, 1, cx, cy, s * 1.8, col, col.WithAlpha(0), 0);
    } else if (shape == "drop") {
        DrawAttributeEmblem(c, 2, cx, cy, s * 1.8, col, col.Darker(0.4), std::max(1.0, s * 0.06));
    } else if (shape == "leaf") {
        DrawAttributeEmblem(c, 3, cx, cy, s * 1.8, col, col.Darker(0.5), std::max(1.0, s * 0.06));
    } else if (shape == "shard") {
        c.Polygon({{cx, cy - s}, {cx + s * 0.4, cy}, {cx, cy + s}, {cx - s * 0.4, cy}});
        c.FillLinear(cx - s * 0.4, 0, cx + s * 0.4, 0, {{0, col.Lighter(0.6)}, {1, col.Darker(0.3)}});
    } else { // flare
        // Any shape name not matched above ends here, while a missing one draws the dot. The
        // colour tints only the glow; the two crossed slivers stay white.
        c.Glow(cx, cy, s, col);
        c.Polygon({{cx - s, cy}, {cx, cy - s * 0.06}, {cx + s, cy}, {cx, cy + s * 0.06}});
        c.Polygon({{cx, cy - s}, {cx - s * 0.06, cy}, {cx, cy + s}, {cx + s * 0.06, cy}});
        c.Fill(Color{1, 1, 1, 0.9});
    }
}

// A ring aura (charge, recovery, buff) around a fighter.
void Aura(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    Color col = p.Col("color", Color::Hex("#7fffb0"));
    c.NewPath();
    c.Ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1);
    // Clear in the middle so the fighter shows through, strongest at 90% of the radius, then back
    // to nothing at the rim.
    c.FillRadial(w / 2, h / 2, 0, w / 2,
                 {{0, col.WithAlpha(0)},
                  {0.6, col.WithAlpha(0.15)},
                  {0.9, col.WithAlpha(0.6)},
                  {1, col.WithAlpha(0)}});
    std::string sign = p.Str("sign");
    if (!sign.empty())
        c.Text(sign, w / 2, h / 2, h * 0.45, col.Lighter(0.5), true, h * 0.04, col.Darker(0.5));
}
} // namespace

// Jobs find their recipe by these exact strings, so renaming one here means renaming it in the
// jobs too.
void AddEffectRecipes(RecipeTable& t) {
    t["hit_spark"] = HitSpark;
    t["hit_ground"] = HitGround;
    t["beam"] = Beam;
    t["projectile"] = Projectile;
    t["particle"] = Particle;
    t["aura"] = Aura;
}

} // namespace Tallowmere::AssetGen
