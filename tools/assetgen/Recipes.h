#pragma once
// Drawing recipes: a recipe draws one picture on a canvas of the size its manifest entry asks for, from
// the entry's parameters. Recipes are registered by name; the manifest names them.
#include "Canvas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace Tallowmere::AssetGen {

// The parameters of one picture: the manifest entry's "params" with the pattern's variables merged in.
class Params {
public:
    Params() = default;
    explicit Params(nlohmann::json values) : values_(std::move(values)) {}
    int Int(const std::string& name, int fallback = 0) const;
    double Num(const std::string& name, double fallback = 0) const;
    bool Bool(const std::string& name, bool fallback = false) const;
    std::string Str(const std::string& name, const std::string& fallback = "") const;
    // "#RRGGBB[AA]" text; the fallback when absent or not a colour.
    Color Col(const std::string& name, const Color& fallback) const;
    const nlohmann::json& Json() const { return values_; }
    // A stable number from the picture key, for per-picture variation that never changes between runs.
    uint32_t Seed() const;

private:
    nlohmann::json values_ = nlohmann::json::object();
};

using Recipe = std::function<void(Canvas&, const Params&)>;
using RecipeTable = std::map<std::string, Recipe>;

// Every recipe by name.
const RecipeTable& Recipes();

// Registration, one per family of pictures.
void AddCardRecipes(RecipeTable&);
void AddCharacterRecipes(RecipeTable&);
void AddUiRecipes(RecipeTable&);
void AddIconRecipes(RecipeTable&);
void AddBattleRecipes(RecipeTable&);
void AddEffectRecipes(RecipeTable&);
void AddTutorialRecipes(RecipeTable&);
void AddGachaRecipes(RecipeTable&);
void AddHelpRecipes(RecipeTable&);

// Colours shared by the families. Attributes are the card attribute values: 1 red (fire), 2 blue
// (water), 3 green (wind), 4 white (light), 5 black (dark), 9 (or anything else) none.
struct AttributeLook {
    Color base, light, dark, accent;
};
AttributeLook AttributeColors(int attribute);
// Rarity 1 bronze, 2 silver, 3 gold, 4 platinum, 5 legend (others: bronze).
struct MetalLook {
    Color light, mid, dark, shine;
};
MetalLook RarityMetal(int rarity);
// The emblem of an attribute (flame, drop, leaf, sun, crescent, ring), centred on (cx, cy).
void DrawAttributeEmblem(Canvas& c, int attribute, double cx, double cy, double size, const Color& fill,
                         const Color& outline, double outlineWidth);
// The motif of a card type (1…11), centred on (cx, cy); 0 or unknown types draw a star.
void DrawCardTypeMotif(Canvas& c, int cardType, double cx, double cy, double size, const AttributeLook& look);

// Deterministic small random numbers for scattering details.
class Scatter {
public:
    explicit Scatter(uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
    uint32_t Next() {
        s_ ^= s_ << 13, s_ ^= s_ >> 17, s_ ^= s_ << 5;
        return s_;
    }
    double Unit() { return (Next() & 0xffffff) / double(0x1000000); }
    double Range(double a, double b) { return a + (b - a) * Unit(); }

private:
    uint32_t s_;
};

uint32_t HashText(std::string_view text);

} // namespace Tallowmere::AssetGen
