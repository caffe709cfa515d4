#pragma once
// A large, made-up master set for benchmarks: the fourteen master documents in the forms the file
// store serves, with every reference between them intact (cards name attacks, attacks name timelines,
// launch points, status effects and objects, objects name their break attacks). The same scale always
// gives the same bytes.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Tallowmere::MasterGen {

struct Counts {
    int cards = 2000; // each with its texts in "CardWord"
    int attacks = 2000;
    int timelines = 3000;
    int sourcePos = 200;
    int words = 3000;
    int debuffs = 60;
    int objects = 40;
    int characters = 12;
    int levels = 50;
    int news = 60;
    int help = 150; // per language
};

// The counts above multiplied by `scale` (each at least the few records the references need).
Counts Scaled(double scale);

// Document name and text, in the order the file store lists them.
using Document = std::pair<std::string, std::string>;
std::vector<Document> Generate(const Counts& counts);

} // namespace Tallowmere::MasterGen
