#pragma once
// Behaviours: the code attached to nodes. The frame loop calls them in creation order.
//
// Life cycle (see App.h for the frame order):
// - Configure(props): right after creation from a layout, with the behaviour's properties;
// - Awake(): once, the first time the node is active in the hierarchy (after the whole template is
//   built, so named parts can be found);
// - OnEnable()/OnDisable(): whenever the node becomes active / inactive in the hierarchy;
// - Start(): once, in the behaviours phase before the first Update;
// - Update(): every frame while enabled and active; LateUpdate() after the animators;
// - OnDestroy(): when the node is destroyed (end of frame); the behaviour's tasks are cancelled;
// - OnLanguageChanged(): after a change of language, once awake (Labels.h).
// Tasks started with Tasks() keep running while the node is inactive; they end with the behaviour.
#include "net/Task.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace Tallowmere::Platform {

class Node;
struct PointerEvent;

class Behaviour : public std::enable_shared_from_this<Behaviour> {
public:
    Behaviour();
    virtual ~Behaviour();
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    Node& GetNode() const { return *node_; }
    Node* NodePtr() const { return node_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    TaskScope& Tasks() { return tasks_; }
    uint64_t CreationOrder() const { return order_; }

    virtual void Configure(const nlohmann::json& props);
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    // After the player chose another language and the label texts of the tree were shown in it
    // (Labels::Relabel): a behaviour that computes texts of its own shows them again here.
    virtual void OnLanguageChanged() {}

    // Pointer events reach the behaviours of the node that the UI event system picked.
    virtual bool HandlesPointer() const { return false; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnPointerEnter(const PointerEvent&) {}
    virtual void OnPointerExit(const PointerEvent&) {}

    // Internal state used by the frame loop.
    bool awoken = false;
    bool started = false;
    bool destroyedCalled = false;

protected:
    // Looks up a named part below the node (depth first); logs an error naming the behaviour and the part
    // when it is missing, so a broken layout fails when it is built rather than on first use.
    Node* Require(std::string_view name) const;
    template <class T>
    T* Require(std::string_view name) const {
        Node* n = Require(name);
        T* t = dynamic_cast<T*>(n);
        if (n && !t) ReportWrongKind(name);
        return t;
    }
    // The same lookup without the error, for optional parts.
    Node* Optional(std::string_view name) const;
    template <class T>
    T* Optional(std::string_view name) const {
        return dynamic_cast<T*>(Optional(name));
    }
    virtual std::string TypeName() const;

private:
    friend class Node;
    void ReportWrongKind(std::string_view name) const;
    Node* node_ = nullptr;
    bool enabled_ = true;
    uint64_t order_ = 0;
    TaskScope tasks_;
};

} // namespace Tallowmere::Platform
