#pragma once
// The UI event system: hit-tests pointers against the scene graph (topmost raycast target in drawing
// order, inside the clipping of its ancestors), sends press, release, click, drag and wheel events to the
// control that takes them, tracks the selected control and routes typed text to a selected input field.
#include "platform/Geometry.h"
#include "platform/Node.h"

#include <vector>

namespace Tallowmere::Platform {

class InputState;
class Node;

struct PointerEvent {
    int fingerId = 0;
    Vec2 position;      // screen position now
    Vec2 pressPosition; // where the press began
    Vec2 delta;         // movement since the last event
    Vec2 scrollDelta;
    bool dragging = false;
    Node* target = nullptr; // the node that takes the event
};

// One entry of the drawing order (back to front).
struct DrawItem {
    Node* node;
    int layer;
    float depth;
    uint32_t sequence;
    Rect clip; // in world (screen) coordinates
    bool clipped;
    float alpha; // group opacity
};
// Every active node under root in drawing order.
void CollectDrawOrder(Node& root, std::vector<DrawItem>& out);

class EventSystem {
public:
    // Runs after the input snapshot of a frame.
    void Process(const InputState& input, Node& root);

    Node* Selected() const { return selected_.lock().get(); }
    void SetSelected(Node* node);
    // The topmost node at a screen position that takes pointer input; nullptr for none.
    Node* Raycast(Node& root, Vec2 screenPosition) const;
    // Whether a node (or an ancestor) is the topmost target at its own centre.
    float dragThreshold = 10;

    // Navigation in a direction (arrow keys): the nearest navigable, active, interactable
    // control whose centre lies in that direction.
    enum class Direction { Up, Down, Left, Right };
    Node* FindNeighbour(Node& root, Node* from, Direction dir) const;

    void Reset();

private:
    struct Press {
        int finger;
        NodeRef pressed; // takes down/up/click
        NodeRef dragTarget;
        NodeRef hover; // the raycast result at the press
        std::vector<std::weak_ptr<class Behaviour>> behaviours;
        Vec2 start, last;
        bool dragging = false;
    };
    void Down(Node& root, const struct Touch& t);
    void Move(Node& root, const struct Touch& t);
    void Up(Node& root, const struct Touch& t, bool cancelled);
    void Hover(Node& root, Vec2 position);
    std::vector<Press> presses_;
    NodeRef selected_;
    NodeRef hovered_;
};

} // namespace Tallowmere::Platform
