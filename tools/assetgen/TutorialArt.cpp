// The tutorial's explanation pictures, one per step: 0 moving on one's own panels (the arrow buttons and
// keys), 1 the normal and the charged attack (the attack button and Z), 2 choosing cards (the card
// selection with its picks, order and OK), 3 using a card (the target markers, the card strip, the card
// button and X), 4 how a battle is won. They are put together from the game's own pieces, drawn by the
// same recipes as the battle screen (panels, fighters, markers, beams, buttons, icons, cards), so the
// player sees in them what the screen shows. Parameters: "me" and "rival" (character resource ids) with
// "meAttribute" and "rivalAttribute".
#include "Recipes.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
using nlohmann::json;
constexpr double kPi = std::numbers::pi;
const Color kInk = Color::Hex("#1d2233");
const Color kYellow = Color::Hex("#ffe14a");
constexpr double kNoArrow = 1000; // a key that shows its label

struct Box {
    double x, y, w, h;
    double Cx() const { return x + w / 2; }
    double Cy() const { return y + h / 2; }
};

// One of the game's pictures, drawn by its recipe at its own size, then painted into `at`.
void Piece(Canvas& c, const char* recipe, const json& params, int width, int height, Box at,
           bool flip = false, double alpha = 1) {
    Canvas piece(width, height);
    Recipes().at(recipe)(piece, Params(params));
    c.DrawCanvas(piece, at.x, at.y, at.w, at.h, flip, alpha);
}

Box Centered(double cx, double cy, double w, double h) {
    return {cx - w / 2, cy - h / 2, w, h};
}

// The dusk sky of the battle screen with its far hills.
void Backdrop(Canvas& c, uint32_t seed) {
    double w = c.Width(), h = c.Height();
    c.NewPath();
    c.RoundedRect(0, 0, w, h, h * 0.04);
    c.FillLinear(0, 0, 0, h,
                 {{0, Color::Hex("#33466f")}, {0.6, Color::Hex("#222d4b")}, {1, Color::Hex("#161c30")}},
                 true);
    c.Save();
    c.Clip();
    Scatter rnd(seed);
    for (int i = 0; i < 40; ++i) {
        c.NewPath();
        c.Circle(w * rnd.Unit(), h * 0.55 * rnd.Unit(), rnd.Range(0.6, 1.8));
        c.Fill(Color{1, 1, 1, rnd.Range(0.2, 0.6)});
    }
    for (int layer = 0; layer < 2; ++layer) {
        std::vector<Point> hills{{0, h}};
        double base = h * (layer == 0 ? 0.58 : 0.7);
        for (int i = 0; i <= 8; ++i)
            hills.push_back({w * i / 8.0, base - h * rnd.Range(0.02, 0.12)});
        hills.push_back({w, h});
        c.NewPath();
        c.Polygon(hills);
        c.Fill(layer == 0 ? Color::Hex("#2a3658").WithAlpha(0.9) : Color::Hex("#1c2440").WithAlpha(0.95));
    }
    c.Restore();
    c.NewPath();
    c.RoundedRect(1.5, 1.5, w - 3, h - 3, h * 0.04);
    c.Stroke(Color{1, 1, 1, 0.12}, 3);
}

// The 6 × 3 field of panels: own panels on the left, the opponent's on the right.
struct Field {
    double x, y, cell, panelH, rowStep;
    Box Panel(int col, int row) const { return {x + col * cell, y + row * rowStep, cell, panelH}; }
    // The middle of a panel's top face, where a fighter stands.
    double Cx(int col) const { return x + (col + 0.5) * cell; }
    double FaceY(int row) const { return y + row * rowStep + panelH * 0.42; }
};

Field DrawField(Canvas& c, double cx, double top, double cell) {
    Field f{cx - 3 * cell, top, cell, cell * 164.0 / 180.0, cell * 164.0 / 180.0 * 0.93};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col)
            Piece(c, "battle_panel", {{"owner", col < 3 ? "own" : "enemy"}, {"state", "normal"}}, 180, 164,
                  f.Panel(col, row));
    return f;
}

void Marker(Canvas& c, const Field& f, int col, int row, const char* kind) {
    Box p = f.Panel(col, row);
    Piece(c, "battle_marker", {{"kind", kind}}, 128, 96,
          {p.x + p.w * 0.06, p.y + p.h * 0.04, p.w * 0.88, p.h * 0.74});
}

// A fighter of the game standing on a panel; the rival faces left.
void Fighter(Canvas& c, const Field& f, int col, int row, int id, int attribute, bool rival,
             double scale = 1.3) {
    double size = f.cell * scale;
    Piece(c, "chara_full", {{"id", id}, {"Attribute", attribute}, {"pose", "stand"}}, 256, 256,
          {f.Cx(col) - size / 2, f.FaceY(row) - size * 0.93, size, size}, rival);
}

void Gauge(Canvas& c, Box at, double fill, const char* color) {
    Piece(c, "gauge", {{"part", "bg"}}, 256, 24, at);
    if (fill > 0) Piece(c, "gauge", {{"color", color}}, 256, 24, {at.x, at.y, at.w * fill, at.h});
}

// A round button of the battle screen with its icon.
void RoundButton(Canvas& c, double cx, double cy, double size, const char* color, const char* icon) {
    Piece(c, "button", {{"color", color}, {"shape", "round"}}, 96, 96, Centered(cx, cy, size, size));
    Piece(c, "icon", {{"name", icon}}, 96, 96, Centered(cx, cy - size * 0.04, size * 0.5, size * 0.5));
}

void Key(Canvas& c, double x, double y, double s, const std::string& label, double arrow = kNoArrow,
         bool held = false) {
    double sink = held ? s * 0.06 : 0;
    c.NewPath();
    c.RoundedRect(x - s / 2, y - s / 2 + s * 0.08, s, s, s * 0.18);
    c.Fill(Color::Hex("#8c93a8"));
    c.NewPath();
    c.RoundedRect(x - s / 2, y - s / 2 + sink, s, s * 0.92, s * 0.18);
    c.FillLinear(0, y - s / 2, 0, y + s / 2,
                 {{0, held ? Color::Hex("#e2e6f0") : Color::Hex("#ffffff")}, {1, Color::Hex("#cfd4e2")}},
                 true);
    c.Stroke(kInk, 2.5);
    if (arrow != kNoArrow) {
        c.Save();
        c.Translate(x, y - s * 0.04 + sink);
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
        c.Text(label, x, y - s * 0.04 + sink, s * 0.5, kInk);
    }
}

// A bold arrow with a dark rim.
void BigArrow(Canvas& c, double x0, double y0, double x1, double y1, const Color& col, double width) {
    double a = std::atan2(y1 - y0, x1 - x0), head = width * 2.4;
    for (int pass = 0; pass < 2; ++pass) {
        const Color& ink = pass == 0 ? kInk : col;
        double grow = pass == 0 ? 3 : 0;
        c.NewPath();
        c.Line(x0, y0, x1 - head * 0.6 * std::cos(a), y1 - head * 0.6 * std::sin(a));
        c.StrokeRound(ink, width + grow * 2);
        c.NewPath();
        double tip = pass == 0 ? 3 : 0;
        c.Polygon({{x1 + tip * std::cos(a), y1 + tip * std::sin(a)},
                   {x1 - (head + tip) * std::cos(a - 0.55), y1 - (head + tip) * std::sin(a - 0.55)},
                   {x1 - (head + tip) * std::cos(a + 0.55), y1 - (head + tip) * std::sin(a + 0.55)}});
        c.Fill(ink);
    }
}

// A pointing hand whose fingertip is at (x, y), the hand below and to the right of it.
void Hand(Canvas& c, double x, double y, double s) {
    c.Save();
    c.Translate(x, y);
    c.Rotate(-0.45);
    Color skin = Color::Hex("#ffffff"), line = kInk;
    c.NewPath(); // the finger
    c.RoundedRect(-s * 0.11, 0, s * 0.22, s * 0.62, s * 0.11);
    c.Fill(skin, true);
    c.Stroke(line, s * 0.05);
    c.NewPath(); // the fist
    c.RoundedRect(-s * 0.16, s * 0.42, s * 0.56, s * 0.5, s * 0.16);
    c.Fill(skin, true);
    c.Stroke(line, s * 0.05);
    for (int k = 1; k <= 2; ++k) {
        c.NewPath();
        c.Line(s * (0.06 + 0.11 * k), s * 0.46, s * (0.06 + 0.11 * k), s * 0.62);
        c.StrokeRound(line.WithAlpha(0.6), s * 0.035);
    }
    c.Restore();
    // A tap ring around the fingertip.
    c.NewPath();
    c.Circle(x, y, s * 0.2);
    c.Stroke(kYellow.WithAlpha(0.8), s * 0.05);
}

// A cost coin as the card tiles carry it.
void CostCoin(Canvas& c, double cx, double cy, double r, int cost, bool spent = false) {
    c.NewPath();
    c.Circle(cx, cy, r);
    c.FillRadial(cx - r * 0.3, cy - r * 0.3, 0, r * 1.2,
                 {{0, spent ? Color::Hex("#6b6b73") : Color::Hex("#fff1a8")},
                  {1, spent ? Color::Hex("#3e3e46") : Color::Hex("#e0a81e")}},
                 true);
    c.Stroke(spent ? Color::Hex("#2a2a30") : Color::Hex("#8a5a0a"), std::max(1.5, r * 0.14));
    if (cost > 0) c.Text(std::to_string(cost), cx, cy, r * 1.15, Color::Hex("#5a3a06"));
}

struct CardLook {
    int attribute, type, rarity, cost;
};

// A card tile of the hand: the card's face, its cost, and its marks.
void CardTile(Canvas& c, Box at, const CardLook& card, int id, int order = 0, bool focused = false,
              bool disabled = false) {
    if (focused) {
        for (int i = 3; i >= 1; --i) {
            c.NewPath();
            c.RoundedRect(at.x - i * 3, at.y - i * 3, at.w + i * 6, at.h + i * 6, at.w * 0.1 + i * 3);
            c.Fill(kYellow.WithAlpha(0.18));
        }
    }
    Piece(c, "card",
          {{"Attribute", card.attribute},
           {"CardType", card.type},
           {"Rarity", card.rarity},
           {"CardId", id},
           {"large", false}},
          200, 280, at);
    CostCoin(c, at.x + at.w * 0.16, at.y + at.w * 0.16, at.w * 0.13, card.cost);
    if (disabled) {
        c.NewPath();
        c.RoundedRect(at.x, at.y, at.w, at.h, at.w * 0.07);
        c.Fill(Color{0.03, 0.04, 0.08, 0.6});
    }
    if (focused || order > 0) {
        c.NewPath();
        c.RoundedRect(at.x - 2, at.y - 2, at.w + 4, at.h + 4, at.w * 0.09);
        c.Stroke(Color::Hex("#ffc93b"), std::max(3.0, at.w * 0.05));
    }
    if (order > 0) {
        double r = at.w * 0.17, bx = at.x + at.w - r * 0.6, by = at.y + r * 0.5;
        c.NewPath();
        c.Circle(bx, by, r);
        c.Fill(Color::Hex("#ff5a3d"), true);
        c.Stroke(Color{1, 1, 1, 1}, 2.5);
        c.Text(std::to_string(order), bx, by, r * 1.2, Color{1, 1, 1, 1});
    }
}

// The glassy dark panel the battle screen's strips and boxes sit on.
void GlassPanel(Canvas& c, Box b, double radius) {
    c.NewPath();
    c.RoundedRect(b.x, b.y, b.w, b.h, radius);
    c.FillLinear(0, b.y, 0, b.y + b.h,
                 {{0, Color::Hex("#1b2340").WithAlpha(0.92)}, {1, Color::Hex("#0d1226").WithAlpha(0.95)}},
                 true);
    c.Stroke(Color::Hex("#5a6a9a").WithAlpha(0.7), 2);
}

// A round "no entry" mark.
void NoEntry(Canvas& c, double cx, double cy, double r) {
    c.NewPath();
    c.Circle(cx, cy, r);
    c.Fill(Color::Hex("#e8423a"), true);
    c.Stroke(Color{1, 1, 1, 1}, r * 0.18);
    for (double a : {kPi / 4, -kPi / 4}) {
        c.NewPath();
        c.Line(cx - std::cos(a) * r * 0.45, cy - std::sin(a) * r * 0.45, cx + std::cos(a) * r * 0.45,
               cy + std::sin(a) * r * 0.45);
        c.StrokeRound(Color{1, 1, 1, 1}, r * 0.22);
    }
}

struct Cast {
    int me, meAttribute, rival, rivalAttribute;
};

// 0: the fighter moves to the neighbouring own panels, not onto the opponent's; the arrow buttons on the
// left of the screen and the arrow keys do it.
void MoveStep(Canvas& c, const Cast& cast) {
    double w = c.Width(), h = c.Height();
    Field f = DrawField(c, w / 2, h * 0.09, w * 0.115);
    const double scale = 1.0, size = f.cell * scale;
    Fighter(c, f, 1, 1, cast.me, cast.meAttribute, false, scale);
    Fighter(c, f, 4, 1, cast.rival, cast.rivalAttribute, true, scale);
    // Around the fighter's body: one panel each way.
    double cx = f.Cx(1), cy = f.FaceY(1) - size * 0.45;
    BigArrow(c, cx + f.cell * 0.3, cy, cx + f.cell * 0.95, cy, kYellow, 7);
    BigArrow(c, cx - f.cell * 0.3, cy, cx - f.cell * 0.95, cy, kYellow, 7);
    BigArrow(c, cx, cy - size * 0.5, cx, cy - f.rowStep, kYellow, 7);
    BigArrow(c, cx, f.FaceY(1) + size * 0.02, cx, f.FaceY(2) - f.rowStep * 0.15, kYellow, 7);
    NoEntry(c, f.x + 3 * f.cell, cy, f.cell * 0.17);

    // The arrow buttons of the screen, a finger on one of them.
    double bx = w * 0.27, by = h * 0.78, bs = h * 0.13, gap = bs * 0.95;
    RoundButton(c, bx, by - gap, bs, "#2f7de1", "arrow_up");
    RoundButton(c, bx - gap, by, bs, "#2f7de1", "arrow_left");
    RoundButton(c, bx + gap, by, bs, "#2f7de1", "arrow_right");
    RoundButton(c, bx, by + gap * 0.95, bs, "#2f7de1", "arrow_down");
    Hand(c, bx + gap + bs * 0.1, by + bs * 0.1, bs * 0.8);
    // Or the arrow keys.
    c.NewPath();
    c.Line(w / 2, h * 0.66, w / 2, h * 0.95);
    c.StrokeRound(Color{1, 1, 1, 0.2}, 3);
    double kx = w * 0.72, ky = h * 0.84, ks = h * 0.12;
    Key(c, kx, ky - ks * 1.08, ks, "", -kPi / 2);
    Key(c, kx - ks * 1.1, ky, ks, "", kPi);
    Key(c, kx, ky, ks, "", kPi / 2);
    Key(c, kx + ks * 1.1, ky, ks, "", 0, true);
}

// 1: a tap of the attack button (or Z) fires a shot along the row; holding it charges a stronger one.
void AttackStep(Canvas& c, const Cast& cast) {
    double w = c.Width(), h = c.Height();
    Field f = DrawField(c, w / 2, h * 0.1, w * 0.115);
    Fighter(c, f, 1, 1, cast.me, cast.meAttribute, false);
    Fighter(c, f, 4, 1, cast.rival, cast.rivalAttribute, true);
    double beamY = f.FaceY(1) - f.cell * 0.55;
    Piece(c, "beam", {{"color", "#7fd8ff"}}, 256, 48,
          {f.Cx(1) + f.cell * 0.35, beamY - f.cell * 0.1, f.cell * 2.45, f.cell * 0.2});
    Piece(c, "hit_spark", {{"Attribute", 9}}, 192, 192,
          Centered(f.Cx(4) - f.cell * 0.1, beamY, f.cell * 0.9, f.cell * 0.9));
    // Both HP bars over the field; the opponent's has dropped.
    Gauge(c, Centered(f.x + f.cell * 1.5, f.y - h * 0.05, f.cell * 1.6, f.cell * 0.12), 1.0, "#4cd964");
    Gauge(c, Centered(f.x + f.cell * 4.5, f.y - h * 0.05, f.cell * 1.6, f.cell * 0.12), 0.62, "#ff5a3d");
    c.Text("-25", f.Cx(4) + f.cell * 0.72, beamY - f.cell * 0.28, f.cell * 0.3, Color::Hex("#ffffff"), true,
           4, kInk);

    double ry = h * 0.8, bs = h * 0.19;
    // Tap: the attack button or Z once, a small shot.
    double tx = w * 0.2;
    RoundButton(c, tx, ry, bs, "#d9443b", "sword");
    Hand(c, tx + bs * 0.12, ry + bs * 0.12, bs * 0.6);
    Key(c, tx + bs * 1.05, ry, bs * 0.6, "Z");
    Piece(c, "beam", {{"color", "#7fd8ff"}}, 256, 48, Centered(tx + bs * 1.95, ry, bs * 1.1, bs * 0.2));
    // Hold: the gauge fills and the shot is charged.
    c.NewPath();
    c.Line(w / 2, h * 0.66, w / 2, h * 0.95);
    c.StrokeRound(Color{1, 1, 1, 0.2}, 3);
    double hx = w * 0.62;
    RoundButton(c, hx, ry, bs, "#d9443b", "sword");
    c.NewPath();
    c.Arc(hx, ry, bs * 0.62, -kPi / 2, -kPi / 2 + 2 * kPi * 0.8);
    c.StrokeRound(Color::Hex("#ffd54a"), bs * 0.09);
    Key(c, hx + bs * 1.0, ry, bs * 0.6, "Z", kNoArrow, true);
    Piece(c, "beam", {{"color", "#ffb13b"}, {"charge", true}}, 256, 96,
          Centered(hx + bs * 1.85, ry, bs * 1.05, bs * 0.4));
}

// 2: the card selection: picks in order (their number on them), a card beyond the cost budget dimmed,
// the order strip, the cost left and the OK button.
void CardSelectStep(Canvas& c, const Cast&) {
    double w = c.Width(), h = c.Height();
    GlassPanel(c, {w * 0.03, h * 0.04, w * 0.94, h * 0.92}, h * 0.04);
    const CardLook hand[] = {{1, 1, 1, 1}, {2, 6, 1, 1}, {3, 3, 2, 2}, {4, 8, 1, 1}, {5, 11, 3, 3},
                             {1, 5, 1, 1}, {2, 2, 2, 2}, {3, 9, 1, 1}, {4, 4, 1, 1}, {5, 7, 2, 4}};
    double cw = w * 0.085, ch = cw * 1.4, gap = cw * 0.16, x0 = w * 0.07, y0 = h * 0.09;
    for (int i = 0; i < 10; ++i) {
        int col = i % 5, row = i / 5;
        Box at{x0 + col * (cw + gap), y0 + row * (ch + gap), cw, ch};
        int order = i == 0 ? 1 : i == 2 ? 2 : 0;
        CardTile(c, at, hand[i], 2000 + i, order, i == 2, i == 9);
    }
    // The large view of the focused card.
    double lw = w * 0.2;
    Box large{w * 0.7, y0, lw, lw * 1.4};
    Piece(c, "card", {{"Attribute", 3}, {"CardType", 3}, {"Rarity", 2}, {"CardId", 2002}, {"large", true}},
          420, 588, large);
    CostCoin(c, large.x + lw * 0.14, large.y + lw * 0.14, lw * 0.11, 2);
    // The order strip: the picks in the order they will be used.
    double sw = w * 0.06, sh = sw * 1.4, sy = h * 0.7, sx = w * 0.07;
    for (int i = 0; i < 5; ++i) {
        Box slot{sx + i * (sw + sw * 0.18), sy, sw, sh};
        if (i < 2) {
            CardTile(c, slot, hand[i == 0 ? 0 : 2], 2000 + i * 2);
        } else {
            c.NewPath();
            c.RoundedRect(slot.x, slot.y, slot.w, slot.h, sw * 0.1);
            c.Stroke(Color::Hex("#8a7a3a").WithAlpha(0.8), 3);
        }
    }
    BigArrow(c, sx + sw * 0.5, sy + sh + h * 0.035, sx + sw * 2.6, sy + sh + h * 0.035, Color::Hex("#9fb3e8"),
             4);
    // The cost: the coins left of the turn's budget.
    for (int i = 0; i < 8; ++i)
        CostCoin(c, w * 0.49 + i * h * 0.045, h * 0.74, h * 0.019, 0, i >= 5);
    // OK, with a finger on it.
    Box ok{w * 0.7, h * 0.78, w * 0.22, h * 0.13};
    Piece(c, "button", {{"color", "#f07c29"}, {"label", "OK"}}, 240, 80, ok);
    Hand(c, ok.Cx() + ok.w * 0.18, ok.Cy() + ok.h * 0.1, h * 0.12);
}

// 3: the first picked card's targets marked on the field, its card at the head of the strip, and the
// card button (or X) that launches it.
void CardUseStep(Canvas& c, const Cast& cast) {
    double w = c.Width(), h = c.Height();
    Field f = DrawField(c, w / 2, h * 0.06, w * 0.115);
    for (int col = 3; col < 6; ++col)
        Marker(c, f, col, 1, "target");
    Fighter(c, f, 1, 1, cast.me, cast.meAttribute, false);
    Fighter(c, f, 4, 1, cast.rival, cast.rivalAttribute, true);
    Piece(c, "projectile", {{"Attribute", 1}}, 128, 96,
          Centered(f.Cx(2) + f.cell * 0.3, f.FaceY(1) - f.cell * 0.5, f.cell * 0.7, f.cell * 0.52));

    // The card strip of the screen: the next card in front, the later ones behind.
    Box strip{w * 0.08, h * 0.7, w * 0.5, h * 0.25};
    GlassPanel(c, strip, h * 0.03);
    double cw = strip.h * 0.62;
    const CardLook next[] = {{2, 2, 1, 2}, {3, 9, 1, 1}, {1, 1, 1, 1}};
    for (int i = 2; i >= 0; --i) {
        Box at{strip.x + strip.w * 0.06 + i * cw * 0.55, strip.y + strip.h * 0.08 + i * 3, cw, cw * 1.4};
        if (i == 0) at.y -= strip.h * 0.14;
        CardTile(c, at, next[i], 3000 + i, i == 0 ? 1 : 0, i == 0);
    }
    BigArrow(c, strip.x + strip.w * 0.5, strip.y + strip.h * 0.5, strip.x + strip.w * 0.78,
             strip.y + strip.h * 0.5, kYellow, 5);
    Key(c, strip.x + strip.w * 0.88, strip.y + strip.h * 0.5, strip.h * 0.36, "X");
    // The card button, a finger on it.
    double bs = h * 0.19, bx = w * 0.78, by = h * 0.82;
    RoundButton(c, bx, by, bs, "#f07c29", "card");
    Hand(c, bx + bs * 0.12, by + bs * 0.12, bs * 0.6);
}

// 4: a battle is won by a knock-out, or by holding more HP when the last turn runs out.
void FinalStep(Canvas& c, const Cast& cast) {
    double w = c.Width(), h = c.Height();
    double size = h * 0.62;
    Piece(c, "chara_full",
          {{"id", cast.me}, {"Attribute", cast.meAttribute}, {"pose", "action"}, {"aura", true}}, 320, 320,
          {w * 0.08, h * 0.3, size, size});
    Piece(c, "chara_full", {{"id", cast.rival}, {"Attribute", cast.rivalAttribute}, {"pose", "stand"}}, 320,
          320, {w * 0.92 - size, h * 0.3, size, size}, true, 0.85);
    Piece(c, "icon", {{"name", "crown"}}, 96, 96,
          Centered(w * 0.08 + size * 0.46, h * 0.3, h * 0.14, h * 0.14));
    c.Text("VS", w / 2, h * 0.62, h * 0.15, Color::Hex("#ffd54a"), true, 6, kInk);
    // Both fighters' HP: the winner holds more.
    Gauge(c, {w * 0.08, h * 0.24 - h * 0.12, w * 0.34, h * 0.055}, 0.72, "#4cd964");
    Gauge(c, {w * 0.58, h * 0.24 - h * 0.12, w * 0.34, h * 0.055}, 0.18, "#ff5a3d");
    // The turn panel at the end of the last turn.
    Box turn = Centered(w / 2, h * 0.2, w * 0.16, h * 0.2);
    c.NewPath();
    c.RoundedRect(turn.x, turn.y, turn.w, turn.h, h * 0.03);
    c.FillLinear(0, turn.y, 0, turn.y + turn.h, {{0, Color::Hex("#8fd8ff")}, {1, Color::Hex("#2f8de1")}},
                 true);
    c.Stroke(Color::Hex("#1b4f8f"), 3);
    Piece(c, "icon", {{"name", "clock"}}, 96, 96,
          Centered(turn.Cx(), turn.y + turn.h * 0.3, turn.h * 0.38, turn.h * 0.38));
    c.Text("0", turn.Cx(), turn.y + turn.h * 0.72, turn.h * 0.42, Color{1, 1, 1, 1}, true, 4,
           Color::Hex("#1b4f8f"));
}

void Tutorial(Canvas& c, const Params& p) {
    Cast cast{p.Int("me", 1), p.Int("meAttribute", 1), p.Int("rival", 2), p.Int("rivalAttribute", 2)};
    int step = p.Int("i", 0);
    Backdrop(c, p.Seed());
    switch (step) {
    case 0:
        MoveStep(c, cast);
        break;
    case 1:
        AttackStep(c, cast);
        break;
    case 2:
        CardSelectStep(c, cast);
        break;
    case 3:
        CardUseStep(c, cast);
        break;
    default:
        FinalStep(c, cast);
        break;
    }
}
} // namespace

void AddTutorialRecipes(RecipeTable& t) {
    t["tutorial"] = Tutorial;
}

} // namespace Tallowmere::AssetGen
