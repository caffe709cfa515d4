#pragma once
// Automatic layout, run by the frame loop before drawing (and on demand with Layout::Rebuild):
// - LayoutGroup arranges the active children of its node in a column, a row or a grid;
// - LayoutElement gives a child its preferred size (or takes it out of the layout);
// - ContentSizeFitter sizes its node to its content (a group's total or a text's preferred size).
// Children are laid out before their parents, so nested groups size from the inside out.
#include "platform/Behaviour.h"
#include "platform/Geometry.h"

namespace Tallowmere::Platform {

class Node;

class LayoutElement : public Behaviour {
public:
    float preferredWidth = -1, preferredHeight = -1; // -1: not set
    float minWidth = -1, minHeight = -1;
    bool ignoreLayout = false;
    void Configure(const nlohmann::json& props) override;
};

class LayoutGroup : public Behaviour {
public:
    LayoutGroup();
    ~LayoutGroup() override;
    enum class Direction { Vertical, Horizontal, Grid };
    Direction direction = Direction::Vertical;
    float spacing = 0;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    Vec2 cellSize{100, 100};                                    // grid
    int constraintCount = 0;                                    // grid: columns (0: as many as fit)
    bool controlChildWidth = false, controlChildHeight = false; // stretch children across
    bool centerChildren = false; // centre along the cross axis (else top / left)
    void Configure(const nlohmann::json& props) override;

    // Lays out the children; returns the size the content needs.
    Vec2 Arrange();
};

class ContentSizeFitter : public Behaviour {
public:
    ContentSizeFitter();
    ~ContentSizeFitter() override;
    bool fitWidth = false, fitHeight = false;
    void Configure(const nlohmann::json& props) override;
};

namespace Layout {
// The size a node asks for: its LayoutElement, else a fitted group's or text's content, else its size.
Vec2 PreferredSize(Node& node);
void Rebuild(Node& root);
// The same for the nodes below root that carry a group or a fitter, without walking the whole tree
// (the frame loop's layout phase).
void RebuildRegistered(Node& root);
} // namespace Layout

} // namespace Tallowmere::Platform
