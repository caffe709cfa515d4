// Card pictures: the art window shows the attribute's colours, backdrop and emblem with the card type's
// motif in front; the frame's metal tells the rarity (bronze, silver, gold, platinum, legend) and carries
// one star per rarity step.
#include "Recipes.h"

#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
constexpr double kPi = std::numbers::pi;

// Fills the given rectangle and draws one of six patterns over it, chosen by attribute. Several
// patterns run past the rectangle, so the caller must have set a clip first, as CardFace does. The
// random numbers come from the caller's generator, so changing how many are drawn here also moves
// the sparkles that CardFace places afterwards.
void Backdrop(Canvas& c, int attribute, double x, double y, double w, double h, Scatter& rnd) {
    auto look = AttributeColors(attribute);
    c.NewPath();
    c.Polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    c.FillLinear(x, y, x, y + h, {{0, look.light}, {0.45, look.base}, {1, look.dark}});
    cairo_t* cr = c.Cr();
    double cx = x + w / 2, cy = y + h * 0.45;
    switch (attribute) {
    case 1: // tongues of flame rising from the bottom
        for (int i = 0; i < 7; ++i) {
            // Each flame keeps to its own seventh of the width: for i = 2 the tip lies between
            // 2.1/7 and 2.9/7. The half width of 0.12 w is wider than half a slot, so neighbours
            // overlap into one sheet of fire.
            double fx = x + w * (i + rnd.Range(0.1, 0.9)) / 7, fh = h * rnd.Range(0.25, 0.5), fw = w * 0.12;
            c.NewPath();
            cairo_move_to(cr, fx - fw, y + h);
            cairo_curve_to(cr, fx - fw, y + h - fh * 0.5, fx + fw * 0.3, y + h - fh * 0.6, fx, y + h - fh);
            cairo_curve_to(cr, fx + fw * 0.8, y + h - fh * 0.5, fx + fw, y + h - fh * 0.3, fx + fw, y + h);
            cairo_close_path(cr);
            c.Fill(look.accent.WithAlpha(0.28));
        }
        break;
    case 2: // bands of waves
        for (int i = 0; i < 6; ++i) {
            double wy = y + h * (0.35 + i * 0.12);
            c.NewPath();
            cairo_move_to(cr, x, wy);
            for (int k = 0; k <= 8; ++k) {
                double px = x + w * k / 8.0;
                // Both control points sit above the line in the last third of a w/8 step, so each
                // crest leans towards its right end.
                cairo_curve_to(cr, px - w / 24, wy - h * 0.03, px - w / 48, wy - h * 0.03, px, wy);
            }
            c.StrokeRound(look.accent.WithAlpha(0.22 + 0.05 * (i % 2)), std::max(1.5, w * 0.018));
        }
        break;
    case 3: // wind swirls and drifting leaves
        for (int i = 0; i < 4; ++i) {
            c.NewPath();
            c.Arc(x + w * rnd.Range(0.1, 0.9), y + h * rnd.Range(0.15, 0.85), w * rnd.Range(0.12, 0.28), 0,
                  kPi * rnd.Range(1.0, 1.6));
            c.StrokeRound(look.accent.WithAlpha(0.3), std::max(1.5, w * 0.02));
        }
        for (int i = 0; i < 5; ++i)
            DrawAttributeEmblem(c, 3, x + w * rnd.Range(0.05, 0.95), y + h * rnd.Range(0.05, 0.95), w * 0.1,
                                look.light.WithAlpha(0.35), look.dark.WithAlpha(0), 0);
        break;
    case 4: // rays of light
        for (int i = 0; i < 16; ++i) {
            // Rays start every 22.5 degrees and are 9 degrees wide, which leaves gaps of 13.5. The
            // length is the diagonal of the rectangle, so a ray from the inner centre reaches past
            // any corner.
            double a0 = i * 2 * kPi / 16, a1 = a0 + kPi / 20, r = std::hypot(w, h);
            c.NewPath();
            c.Polygon({{cx, cy},
                       {cx + r * std::cos(a0), cy + r * std::sin(a0)},
                       {cx + r * std::cos(a1), cy + r * std::sin(a1)}});
            c.Fill(Color{1, 1, 1, 0.22});
        }
        break;
    case 5: // a night sky: a nebula and small stars
        c.NewPath();
        // The disc has the same radius as the gradient, whose colour is fully transparent there,
        // so the nebula ends without a visible rim.
        c.Circle(cx, cy, w * 0.7);
        c.FillRadial(cx, cy, 0, w * 0.7, {{0, look.accent.WithAlpha(0.35)}, {1, look.accent.WithAlpha(0)}});
        for (int i = 0; i < 22; ++i) {
            c.NewPath();
            c.Star(x + w * rnd.Unit(), y + h * rnd.Unit(), w * rnd.Range(0.01, 0.025), w * 0.006, 4);
            c.Fill(Color{1, 1, 1, rnd.Range(0.4, 0.9)});
        }
        break;
    default: // a quiet lattice
        // The lines slant sideways by 0.6 h, so they have to start a full width to the left (i =
        // -6) to cover the left side as well.
        for (int i = -6; i < 12; ++i) {
            c.NewPath();
            c.Line(x + i * w / 6, y, x + i * w / 6 + h * 0.6, y + h);
            c.Line(x + i * w / 6, y + h, x + i * w / 6 + h * 0.6, y);
            c.Stroke(Color{1, 1, 1, 0.12}, std::max(1.0, w * 0.01));
        }
        break;
    }
    // The attribute's emblem, large and faded, behind the motif.
    DrawAttributeEmblem(c, attribute, x + w * 0.72, y + h * 0.24, w * 0.55, look.light.WithAlpha(0.25),
                        look.dark.WithAlpha(0.2), std::max(1.0, w * 0.01));
}

// Paints the whole card as a solid metal plate, not a hollow ring, so it has to come before the
// art that covers its middle. Rarity 5 takes a rainbow fill, but its outline and bevel still use
// the colours from RarityMetal.
void Frame(Canvas& c, int rarity, double w, double h, double radius, double border) {
    auto metal = RarityMetal(rarity);
    c.NewPath();
    c.RoundedRect(0.5, 0.5, w - 1, h - 1, radius);
    if (rarity == 5) {
        c.FillLinear(0, 0, w, h,
                     {{0, Color::Hex("#ff7a7a")},
                      {0.2, Color::Hex("#ffd86b")},
                      {0.4, Color::Hex("#7dff9a")},
                      {0.6, Color::Hex("#6bd3ff")},
                      {0.8, Color::Hex("#c27bff")},
                      {1, Color::Hex("#ff7ad9")}},
                     true);
    } else {
        c.FillLinear(
            0, 0, w, h,
            {{0, metal.light}, {0.3, metal.mid}, {0.5, metal.shine}, {0.7, metal.mid}, {1, metal.dark}},
            true);
    }
    c.Stroke(metal.dark, std::max(1.5, border * 0.18));
    // Inner bevel.
    c.NewPath();
    // The inset of 0.45 border on each side puts the bevel inside the metal band, because the art
    // begins at a full border.
    c.RoundedRect(border * 0.45, border * 0.45, w - border * 0.9, h - border * 0.9, radius * 0.8);
    c.Stroke(metal.shine.WithAlpha(0.6), std::max(1.0, border * 0.12));
}

void RarityStars(Canvas& c, int rarity, double cx, double cy, double size) {
    auto metal = RarityMetal(rarity);
    int n = std::clamp(rarity, 1, 5);
    double gap = size * 1.05;
    for (int i = 0; i < n; ++i) {
        // Centres the row on cx for odd and even counts: four stars sit at -1.5, -0.5, 0.5 and 1.5
        // gaps, three at -1, 0 and 1.
        double x = cx + (i - (n - 1) / 2.0) * gap;
        c.NewPath();
        c.Star(x, cy, size / 2, size / 4.4, 5);
        c.FillLinear(x, cy - size / 2, x, cy + size / 2, {{0, metal.shine}, {1, metal.mid}}, true);
        c.Stroke(metal.dark, std::max(1.0, size * 0.1));
    }
}

// Paints from back to front: frame, clipped art window, window outline, corner emblem, stars and,
// on the large card, studs. Measures are shares of the width, with minimum line widths in pixels
// so that thin lines survive on small canvases.
void CardFace(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height();
    int attribute = p.Int("Attribute", 9), type = p.Int("CardType", 0),
        rarity = std::clamp(p.Int("Rarity", 1), 1, 5);
    bool large = p.Bool("large");
    auto look = AttributeColors(attribute);
    // The product wraps modulo 2^32, and because the multiplier is odd, two different card ids
    // never give the same value. Cards that share a seed therefore still get different scatter,
    // while the same card repeats its own. Card id 0 leaves the seed as it is.
    Scatter rnd(p.Seed() ^ static_cast<uint32_t>(p.Int("CardId", 0) * 2654435761u));
    double radius = w * 0.07, border = w * (large ? 0.055 : 0.065);

    Frame(c, rarity, w, h, radius, border);
    // Besides the two borders, the window gives up 0.1 w at the bottom for the star band. The
    // stars are later centred 0.05 w above the lower border, which is the middle of that band.
    double ax = border, ay = border, aw = w - 2 * border, ah = h - 2 * border - w * 0.1;
    c.Save();
    c.NewPath();
    c.RoundedRect(ax, ay, aw, ah, radius * 0.6);
    // From here to Restore, drawing is cut to the rounded window; the backdrop, glow and sparkles
    // rely on this. Clipping also uses up the path, so the window is built again for its outline.
    c.Clip();
    Backdrop(c, attribute, ax, ay, aw, ah, rnd);
    // A glow behind the motif, then the motif.
    double mx = ax + aw / 2, my = ay + ah * 0.56, ms = aw * 0.62;
    c.Glow(mx, my, ms * 0.75, look.accent.WithAlpha(0.55));
    DrawCardTypeMotif(c, type, mx, my, ms, look);
    // Sparkles, more on rarer cards.
    for (int i = 0; i < 3 + rarity * (large ? 3 : 2); ++i) {
        double sx = ax + aw * rnd.Unit(), sy = ay + ah * rnd.Unit(), sr = aw * rnd.Range(0.015, 0.04);
        c.NewPath();
        c.Star(sx, sy, sr, sr * 0.3, 4);
        c.Fill(Color{1, 1, 1, rnd.Range(0.5, 0.95)});
    }
    // The clip must go before the outline is stroked, or the outer half of that line would be cut
    // away.
    c.Restore();
    c.NewPath();
    c.RoundedRect(ax, ay, aw, ah, radius * 0.6);
    c.Stroke(RarityMetal(rarity).dark, std::max(1.0, w * 0.012));
    // The small attribute emblem in the upper left and the rarity stars on the bottom band.
    double es = w * (large ? 0.13 : 0.16);
    c.NewPath();
    c.Circle(ax + es * 0.65, ay + es * 0.65, es * 0.62);
    c.Fill(look.dark.WithAlpha(0.75), true);
    c.Stroke(RarityMetal(rarity).light, std::max(1.0, w * 0.01));
    DrawAttributeEmblem(c, attribute, ax + es * 0.65, ay + es * 0.65, es * 0.8, look.light, look.dark,
                        std::max(1.0, w * 0.008));
    RarityStars(c, rarity, w / 2, h - border - w * 0.05, w * 0.085);
    if (large) {
        // Corner studs on the large card.
        for (auto [x, y] : {std::pair{border * 0.5, border * 0.5},
                            {w - border * 0.5, border * 0.5},
                            {border * 0.5, h - border * 0.5},
                            {w - border * 0.5, h - border * 0.5}}) {
            c.NewPath();
            c.Circle(x, y, border * 0.32);
            // The bright centre is shifted to the upper left of the stud, which makes it look
            // round and lit from there.
            c.FillRadial(x - border * 0.1, y - border * 0.1, 0, border * 0.35,
                         {{0, Color{1, 1, 1, 1}}, {1, look.base}}, true);
            c.Stroke(look.dark, 1);
        }
    }
}

// The back of a card: what an empty slot or a missing card shows.
void CardBack(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), border = w * 0.06;
    c.NewPath();
    c.RoundedRect(0.5, 0.5, w - 1, h - 1, w * 0.07);
    c.FillLinear(0, 0, 0, h, {{0, Color::Hex("#4a5266")}, {1, Color::Hex("#232838")}}, true);
    c.Stroke(Color::Hex("#151925"), std::max(1.5, w * 0.012));
    c.NewPath();
    c.RoundedRect(border, border, w - 2 * border, h - 2 * border, w * 0.05);
    c.Stroke(Color::Hex("#8a93ab"), std::max(1.0, w * 0.015));
    c.Save();
    c.NewPath();
    c.RoundedRect(border, border, w - 2 * border, h - 2 * border, w * 0.05);
    c.Clip();
    for (int i = -8; i < 16; ++i) {
        c.NewPath();
        // Each line runs h across and h down, so the lattice stays at 45 degrees whatever the
        // card's proportions.
        c.Line(i * w / 8, 0, i * w / 8 + h, h);
        c.Line(i * w / 8, h, i * w / 8 + h, 0);
        c.Stroke(Color{1, 1, 1, 0.06}, std::max(1.0, w * 0.012));
    }
    c.Restore();
    double cx = w / 2, cy = h / 2, r = w * 0.26;
    c.NewPath();
    // The turn of pi/8 is half the 45 degree step between the eight points.
    c.Star(cx, cy, r, r * 0.72, 8, kPi / 8);
    c.Fill(Color::Hex("#343b50"), true);
    c.Stroke(Color::Hex("#9aa3bb"), std::max(1.0, w * 0.014));
    c.NewPath();
    c.Circle(cx, cy, r * 0.55);
    c.Stroke(Color::Hex("#9aa3bb"), std::max(1.0, w * 0.012));
    if (p.Bool("mark", true)) c.Text("?", cx, cy, r * 0.8, Color::Hex("#c9d0e2"));
}
} // namespace

// The recipes above have internal linkage, so other code reaches them through the names entered
// here.
void AddCardRecipes(RecipeTable& t) {
    t["card"] = CardFace;
    t["card_back"] = CardBack;
}

} // namespace Tallowmere::AssetGen
