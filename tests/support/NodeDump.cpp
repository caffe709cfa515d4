/*
 * Turns a node tree into text by a preorder walk, each node adding its own line before its
 * children add theirs. A line begins with the properties every node has, then gains a suffix for
 * each widget type the node turns out to be, and ends with its behaviours. Callers pass in the
 * string, and the recursion appends to that same string, so trees can be compared as plain text.
 */
#include "support/NodeDump.h"

#include "platform/Behaviour.h"
#include "platform/Skeleton.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <fmt/format.h>
#include <typeinfo>

namespace Tallowmere::Testing {

using namespace Tallowmere::Platform;

namespace {
// Writes both components in brackets, so a vector of 1 and 2 reads (1, 2) in the dump.
std::string V(Vec2 v) {
    return fmt::format("({}, {})", v.x, v.y);
}
std::string C(Color c) {
    return fmt::format("({}, {}, {}, {})", c.r, c.g, c.b, c.a);
}
} // namespace

void DumpNodeTree(const Node& n, int depth, std::string& out) {
    // The empty string padded to a width of depth * 2 makes the indent: depth 3 gives six spaces.
    // Nesting therefore shows in the text, and two trees with the same nodes but different parents
    // do not compare equal.
    std::string s = fmt::format(
        "{:{}}{} '{}' active={} anchors={}-{} pivot={} size={} pos=({}, {}, {}) scale={} "
        "rot={} color={} group={}/{}/{}/{} sort={}/{} raycast={} clip={}",
        "", depth * 2, NodeKindName(n.Kind()), n.Name(), n.ActiveSelf(), V(n.AnchorMin()), V(n.AnchorMax()),
        V(n.Pivot()), V(n.SizeDelta()), n.AnchoredPosition().x, n.AnchoredPosition().y,
        n.AnchoredPosition().z, V(n.Scale()), n.Rotation(), C(n.GetColor()), n.HasGroup(), n.GroupAlpha(),
        n.GroupInteractable(), n.GroupBlocksRaycasts(), n.OverridesSorting(), n.SortingOrder(),
        n.RaycastTarget(), n.ClipsChildren());
    // The casts are separate tests, not an else chain, so a node matching several types collects
    // the suffix of each. For the label only its presence is recorded.
    if (auto* t = dynamic_cast<const Text*>(&n))
        s += fmt::format(" text='{}' labelled={} data={} font={} spacing={} rich={} bold={} align={} wrap={}",
                         t->GetText(), t->Label() != nullptr, t->IsData(), t->FontSize(),
                         t->Style().lineSpacing, t->Style().richText, t->Style().bold,
                         static_cast<int>(t->Align()), t->Wrap());
    if (auto* i = dynamic_cast<const Image*>(&n)) {
        auto sl = i->GetSlice();
        s += fmt::format(" picture='{}' fill={}/{}/{} aspect={} slice={},{},{},{}", i->GetSprite().key,
                         static_cast<int>(i->GetFillMethod()), i->FillAmount(), i->FillReversed(),
                         i->PreserveAspect(), sl.left, sl.right, sl.top, sl.bottom);
    }
    if (auto* b = dynamic_cast<const Button*>(&n)) s += fmt::format(" interactable={}", b->Interactable());
    if (auto* t = dynamic_cast<const Toggle*>(&n)) s += fmt::format(" on={}", t->IsOn());
    if (auto* sl = dynamic_cast<const Slider*>(&n))
        s += fmt::format(" range={}-{} whole={} value={}", sl->minValue, sl->maxValue, sl->wholeNumbers,
                         sl->Value());
    if (auto* d = dynamic_cast<const Dropdown*>(&n))
        s += fmt::format(" options={} value={}", fmt::join(d->options, "|"), d->Value());
    if (auto* f = dynamic_cast<const InputField*>(&n))
        s += fmt::format(" limit={} content={} interactable={} text='{}'", f->characterLimit,
                         static_cast<int>(f->contentType), f->interactable, f->GetText());
    if (auto* v = dynamic_cast<const ScrollView*>(&n))
        s += fmt::format(" h={} v={} sensitivity={} inertia={}", v->horizontal, v->vertical,
                         v->scrollSensitivity, v->inertia);
    if (auto* p = dynamic_cast<const ParticleEmitter*>(&n))
        s += fmt::format(" particles={} {} {} {} {} {}-{} {}-{} {}-{} {} {} {} {} '{}' {} {}", p->rate,
                         p->burst, p->duration, p->looping, p->lifetime, p->speedMin, p->speedMax,
                         p->angleMin, p->angleMax, p->startSize, p->endSize, C(p->startColor), C(p->endColor),
                         V(p->gravity), V(p->velocityOverLifetime), p->picture, p->playOnAwake, p->seed);
    if (auto* k = dynamic_cast<const SkeletonNode*>(&n))
        s += fmt::format(" skeleton={}", k->Data() != nullptr);
    // Behaviours are listed in the order the node holds them, so the same set in another order
    // gives a different line.
    for (auto& b : n.Behaviours()) {
        // Going through a reference to the object makes typeid report the dynamic type. The
        // spelling of the name depends on the compiler, so it suits comparisons within one build,
        // not stored text.
        const Behaviour& behaviour = *b;
        s += fmt::format(" +{}", typeid(behaviour).name());
    }
    // The line must go out before the recursion, or children would stand above their parent.
    out += s + "\n";
    for (auto& c : n.Children())
        DumpNodeTree(*c, depth + 1, out);
}

} // namespace Tallowmere::Testing
