// The help screen's pictures, one per topic ("topic"): the field and its two halves, what happens to
// panels, the status effects, the field objects, the card attributes, a deck of twenty, an auction's
// falling price, the ranks, the gacha. Like the tutorial's, they are put together from the game's own
// pictures (the recipes of the battle screen, cards, badges, icons and rank crests) on a board, and
// carry no words, so one picture serves both languages.
#include "Recipes.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::AssetGen {

namespace {
using nlohmann::json;
const Color kInk = Color::Hex("#1d2233");
const Color kGold = Color::Hex("#ffd54a");

// A picture of the game drawn by its recipe at its own size, then painted at (x, y, w, h).
void Draw(Canvas& c, const char* recipe, const json& params, int width, int height, double x, double y,
          double w, double h, bool flip = false, double alpha = 1) {
    Canvas piece(width, height);
    Recipes().at(recipe)(piece, Params(params));
    c.DrawCanvas(piece, x, y, w, h, flip, alpha);
}

// The board every help picture sits on: a deep slate with a soft light and a thin gold rim.
void Board(Canvas& c) {
    double w = c.Width(), h = c.Height(), r = h * 0.05;
    c.NewPath();
    c.RoundedRect(0, 0, w, h, r);
    c.FillLinear(0, 0, 0, h, {{0, Color::Hex("#2c3a5e")}, {1, Color::Hex("#171e33")}}, true);
    c.Save();
    c.Clip();
    c.PaintRadial(w * 0.5, h * 0.3, 0, w * 0.6, {{0, Color{1, 1, 1, 0.10}}, {1, Color{1, 1, 1, 0}}});
    c.Restore();
    c.NewPath();
    c.RoundedRect(2, 2, w - 4, h - 4, r);
    c.Stroke(Color::Hex("#c9a24b").WithAlpha(0.7), 3);
}

// A right-pointing arrow between two steps of a sequence.
void Arrow(Canvas& c, double cx, double cy, double size) {
    c.NewPath();
    c.Polygon({{cx - size * 0.5, cy - size * 0.22},
               {cx + size * 0.05, cy - size * 0.22},
               {cx + size * 0.05, cy - size * 0.45},
               {cx + size * 0.5, cy},
               {cx + size * 0.05, cy + size * 0.45},
               {cx + size * 0.05, cy + size * 0.22},
               {cx - size * 0.5, cy + size * 0.22}});
    c.Fill(kGold, true);
    c.Stroke(kInk, 3);
}

// Pictures in a row, evenly spaced and centred, with arrows between them when `arrows`.
template <class Paint>
void Row(Canvas& c, int count, double size, double cy, bool arrows, Paint paint) {
    double w = c.Width(), gap = arrows ? size * 0.6 : size * 0.25;
    double total = count * size + (count - 1) * gap, x = (w - total) / 2;
    for (int i = 0; i < count; ++i) {
        paint(i, x, cy - size / 2);
        if (arrows && i + 1 < count) Arrow(c, x + size + gap / 2, cy, gap * 0.7);
        x += size + gap;
    }
}

// The 6 × 3 field: own panels left, the opponent's right, a line between the halves.
void Field(Canvas& c) {
    double w = c.Width(), h = c.Height();
    double cell = std::min(w * 0.8 / 6, h * 0.8 / 3 / 0.9), panel = cell * 164.0 / 180.0;
    double x0 = (w - 6 * cell) / 2, y0 = (h - 3 * panel * 0.93) / 2 - panel * 0.05;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col)
            Draw(c, "battle_panel", {{"owner", col < 3 ? "own" : "enemy"}, {"state", "normal"}}, 180, 164,
                 x0 + col * cell, y0 + row * panel * 0.93, cell, panel);
    c.NewPath();
    c.Line(w / 2, y0 - panel * 0.2, w / 2, y0 + 3 * panel * 0.93 + panel * 0.1);
    c.StrokeRound(kGold, 5);
    double size = cell * 1.25;
    Draw(c, "chara_full", {{"id", 1}, {"Attribute", 1}, {"pose", "stand"}}, 256, 256,
         x0 + cell * 1.5 - size / 2, y0 + panel * 0.93 + panel * 0.42 - size * 0.93, size, size);
    Draw(c, "chara_full", {{"id", 3}, {"Attribute", 3}, {"pose", "stand"}}, 256, 256,
         x0 + cell * 4.5 - size / 2, y0 + panel * 0.93 + panel * 0.42 - size * 0.93, size, size, true);
}

// A panel of one's own: as it is, cracked, broken, and taken by the opponent.
void Area(Canvas& c) {
    const std::pair<const char*, const char*> states[] = {
        {"own", "normal"}, {"own", "crack"}, {"own", "break"}, {"enemy", "normal"}};
    double size = c.Width() * 0.16;
    Row(c, 4, size, c.Height() * 0.5, true, [&](int i, double x, double y) {
        Draw(c, "battle_panel", {{"owner", states[i].first}, {"state", states[i].second}}, 180, 164, x, y,
             size, size * 164.0 / 180.0);
    });
}

// Status effects, each on a round plate.
void Status(Canvas& c) {
    const char* kinds[] = {"burn", "paralysis", "freeze", "confusion", "shield", "cardattack_up"};
    double size = c.Width() * 0.12;
    Row(c, 6, size, c.Height() * 0.5, false, [&](int i, double x, double y) {
        c.NewPath();
        c.Circle(x + size / 2, y + size / 2, size * 0.56);
        c.Fill(Color{1, 1, 1, 0.08}, true);
        c.Stroke(Color{1, 1, 1, 0.25}, 2);
        Draw(c, "status_icon", {{"kind", kinds[i]}}, 96, 96, x, y, size, size);
    });
}

// The objects card skills place on the field, standing on panels.
void Objects(Canvas& c) {
    const std::pair<const char*, int> kinds[] = {{"wall", 1},    {"shield", 2}, {"bomb", 1},
                                                 {"crystal", 5}, {"totem", 5},  {"trap", 3}};
    double size = c.Width() * 0.13;
    Row(c, 6, size, c.Height() * 0.55, false, [&](int i, double x, double y) {
        Draw(c, "battle_panel", {{"owner", "own"}, {"state", "normal"}}, 180, 164, x, y + size * 0.45, size,
             size * 164.0 / 180.0);
        Draw(c, "battle_object", {{"kind", kinds[i].first}, {"Attribute", kinds[i].second}}, 160, 160, x,
             y - size * 0.15, size, size);
    });
}

// The six attributes: a card of each with its badge below.
void Attributes(Canvas& c) {
    const int attributes[] = {1, 2, 3, 4, 5, 9};
    double cw = c.Width() * 0.12, ch = cw * 1.4;
    Row(c, 6, cw, c.Height() * 0.44, false, [&](int i, double x, double y) {
        Draw(c, "card",
             {{"Attribute", attributes[i]},
              {"CardType", 1 + i % 3},
              {"Rarity", 1 + i % 5},
              {"CardId", 4100 + i}},
             200, 280, x, y - (ch - cw) / 2, cw, ch);
        double b = cw * 0.5;
        Draw(c, "badge_attribute", {{"Attribute", attributes[i]}}, 64, 64, x + (cw - b) / 2,
             y + ch - (ch - cw) / 2 + 8, b, b);
    });
}

// A deck: twenty cards in four rows, the rarer ones fewer.
void Deck(Canvas& c) {
    double w = c.Width(), h = c.Height();
    double cw = std::min(w * 0.92 / 10 / 0.92, h * 0.88 / 2 / 1.4 / 1.02), ch = cw * 1.4;
    double x0 = (w - 10 * cw * 0.92) / 2, y0 = (h - 2 * ch * 1.02) / 2;
    for (int i = 0; i < 20; ++i) {
        int col = i % 10, row = i / 10;
        int rarity = i < 10 ? 1 : i < 15 ? 2 : i < 18 ? 3 : i < 19 ? 4 : 5;
        Draw(c, "card",
             {{"Attribute", i % 2 == 0 ? 1 : 9},
              {"CardType", 1 + i % 3},
              {"Rarity", rarity},
              {"CardId", 4200 + i}},
             200, 280, x0 + col * cw * 0.92, y0 + row * ch * 1.02, cw * 0.88, ch * 0.88);
    }
}

// An auction: the price line falling step by step, the gavel at the moment of the bid.
void Auction(Canvas& c) {
    double w = c.Width(), h = c.Height();
    double left = w * 0.12, right = w * 0.7, top = h * 0.2, bottom = h * 0.82;
    c.NewPath();
    c.Line(left, top, left, bottom);
    c.Line(left, bottom, right + w * 0.05, bottom);
    c.StrokeRound(Color{1, 1, 1, 0.5}, 3);
    std::vector<Point> steps;
    double y = top + (bottom - top) * 0.05;
    for (int i = 0; i <= 6; ++i) {
        double x = left + (right - left) * i / 6.0;
        steps.push_back({x, y});
        y += (bottom - top) * 0.13;
        steps.push_back({x + (right - left) / 6.0 * 0.999, steps.back().y});
    }
    c.NewPath();
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        c.Line(steps[i].x, steps[i].y, steps[i + 1].x, steps[i].y);
        c.Line(steps[i + 1].x, steps[i].y, steps[i + 1].x, steps[i + 1].y);
    }
    c.StrokeRound(Color::Hex("#ff7a59"), 6);
    double bid = left + (right - left) * 4 / 6.0;
    c.NewPath();
    c.Circle(bid, top + (bottom - top) * (0.05 + 0.13 * 4), h * 0.03);
    c.Fill(kGold, true);
    c.Stroke(kInk, 3);
    double icon = h * 0.32;
    Draw(c, "icon", {{"name", "auction"}}, 96, 96, w * 0.76, h * 0.18, icon, icon);
    Draw(c, "item", {{"kind", "ark"}}, 128, 128, w * 0.78, h * 0.56, icon * 0.8, icon * 0.8);
}

// The ranks climbing: crests from the first tier to the crown, each a step higher.
void Ranks(Canvas& c) {
    const int ranks[] = {1, 5, 9, 13, 17, 20};
    double w = c.Width(), h = c.Height(), size = w * 0.12;
    for (int i = 0; i < 6; ++i) {
        double x = w * 0.07 + i * (w * 0.86 - size) / 5, y = h * 0.62 - i * h * 0.09 - size / 2;
        c.NewPath();
        c.RoundedRect(x + size * 0.1, y + size * 0.9, size * 0.8, h - (y + size * 0.9) - h * 0.06, 6);
        c.Fill(Color{1, 1, 1, 0.08 + 0.03 * i});
        Draw(c, "rank_icon", {{"i", ranks[i]}}, 128, 128, x, y, size, size);
    }
}

// The gacha: its sign and a fan of cards coming out, the rarest in front.
void Gacha(Canvas& c) {
    double w = c.Width(), h = c.Height();
    double icon = h * 0.42;
    c.Glow(w * 0.26, h * 0.5, h * 0.42, kGold.WithAlpha(0.35));
    Draw(c, "icon", {{"name", "gacha"}}, 96, 96, w * 0.26 - icon / 2, h * 0.5 - icon / 2, icon, icon);
    double cw = h * 0.42, ch = cw * 1.4;
    for (int i = 0; i < 5; ++i) {
        c.Save();
        c.Translate(w * 0.66, h * 0.95);
        c.Rotate((i - 2) * 0.22);
        Draw(c, "card",
             {{"Attribute", 1 + i}, {"CardType", 1 + i % 3}, {"Rarity", i + 1}, {"CardId", 4300 + i}}, 200,
             280, -cw / 2, -ch - h * 0.12, cw, ch);
        c.Restore();
    }
}

void Help(Canvas& c, const Params& p) {
    Board(c);
    std::string topic = p.Str("topic", "field");
    if (topic == "area")
        Area(c);
    else if (topic == "status")
        Status(c);
    else if (topic == "objects")
        Objects(c);
    else if (topic == "attributes")
        Attributes(c);
    else if (topic == "deck")
        Deck(c);
    else if (topic == "auction")
        Auction(c);
    else if (topic == "rank")
        Ranks(c);
    else if (topic == "gacha")
        Gacha(c);
    else
        Field(c);
}

} // namespace

void AddHelpRecipes(RecipeTable& t) {
    t["help"] = Help;
}

} // namespace Tallowmere::AssetGen
