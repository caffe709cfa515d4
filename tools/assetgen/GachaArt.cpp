// The gacha reveal's pictures: a fan of light rays, a soft glow, a star-shaped flash, a shock ring and a
// ring of sparkles. They are drawn white (with a warm core) and take the rarity's colour from the node
// that shows them, so one set serves every rarity.
#include "Recipes.h"

#include <cmath>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
constexpr double kPi = std::numbers::pi;
const Color kWhite{1, 1, 1, 1};

// Rays of uneven width and length around the centre, fading outward; a bright disc at the heart.
void Rays(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    Scatter rnd(p.Seed());
    int count = p.Int("count", 18);
    for (int i = 0; i < count; ++i) {
        double a = i * 2 * kPi / count + rnd.Range(-0.06, 0.06);
        double half = rnd.Range(0.045, 0.11), len = r * rnd.Range(0.78, 1.0);
        c.NewPath();
        c.Polygon({{cx, cy},
                   {cx + len * std::cos(a - half), cy + len * std::sin(a - half)},
                   {cx + len * std::cos(a + half), cy + len * std::sin(a + half)}});
        c.FillRadial(cx, cy, r * 0.05, len,
                     {{0, kWhite.WithAlpha(0.95)}, {0.45, kWhite.WithAlpha(0.55)}, {1, kWhite.WithAlpha(0)}});
    }
    c.NewPath();
    c.Circle(cx, cy, r * 0.3);
    c.FillRadial(cx, cy, 0, r * 0.3, {{0, kWhite}, {1, kWhite.WithAlpha(0)}});
}

// A soft round glow.
void Glow(Canvas& c, const Params&) {
    double w = c.Width(), h = c.Height(), r = std::min(w, h) / 2;
    c.PaintRadial(w / 2, h / 2, 0, r,
                  {{0, kWhite},
                   {0.25, kWhite.WithAlpha(0.8)},
                   {0.6, kWhite.WithAlpha(0.25)},
                   {1, kWhite.WithAlpha(0)}});
}

// The burst's flash: a four-pointed star with a thinner diagonal one, over a glow.
void Flash(Canvas& c, const Params&) {
    double w = c.Width(), h = c.Height(), cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    c.PaintRadial(cx, cy, 0, r * 0.7, {{0, kWhite}, {0.3, kWhite.WithAlpha(0.6)}, {1, kWhite.WithAlpha(0)}});
    for (auto [outer, inner, rot] : {std::tuple{1.0, 0.06, 0.0}, std::tuple{0.62, 0.04, kPi / 4}}) {
        c.NewPath();
        c.Star(cx, cy, r * outer, r * inner, 4, rot);
        c.FillRadial(cx, cy, 0, r * outer,
                     {{0, kWhite}, {0.5, kWhite.WithAlpha(0.7)}, {1, kWhite.WithAlpha(0)}});
    }
}

// A thin bright ring with a soft edge on both sides.
void Ring(Canvas& c, const Params&) {
    double w = c.Width(), h = c.Height(), cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    c.NewPath();
    c.Circle(cx, cy, r * 0.98);
    c.FillRadial(
        cx, cy, r * 0.72, r * 0.98,
        {{0, kWhite.WithAlpha(0)}, {0.72, kWhite.WithAlpha(0.9)}, {0.82, kWhite}, {1, kWhite.WithAlpha(0)}});
}

// Four-pointed sparkles and dots scattered on a ring around the centre.
void Sparkles(Canvas& c, const Params& p) {
    double w = c.Width(), h = c.Height(), cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    Scatter rnd(p.Seed());
    for (int i = 0; i < p.Int("count", 26); ++i) {
        double a = rnd.Range(0, 2 * kPi), d = r * rnd.Range(0.35, 0.92), s = r * rnd.Range(0.03, 0.09);
        double x = cx + d * std::cos(a), y = cy + d * std::sin(a);
        c.Glow(x, y, s * 2.2, kWhite.WithAlpha(0.35));
        c.NewPath();
        if (i % 3 == 0) {
            c.Circle(x, y, s * 0.45);
            c.Fill(kWhite);
        } else {
            c.Star(x, y, s * 1.6, s * 0.25, 4, rnd.Range(0, 0.4));
            c.Fill(kWhite);
        }
    }
}

void GachaFx(Canvas& c, const Params& p) {
    std::string kind = p.Str("kind", "rays");
    if (kind == "glow") return Glow(c, p);
    if (kind == "flash") return Flash(c, p);
    if (kind == "ring") return Ring(c, p);
    if (kind == "sparkles") return Sparkles(c, p);
    Rays(c, p);
}

} // namespace

void AddGachaRecipes(RecipeTable& t) {
    t["gacha_fx"] = GachaFx;
}

} // namespace Tallowmere::AssetGen
