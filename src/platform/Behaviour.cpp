/*
 * Implements the parts of a behaviour that depend on its node: the enable and disable callbacks,
 * the lookup of named parts and the type name for log messages.
 */
#include "platform/Behaviour.h"

#include "net/Log.h"
#include "platform/Node.h"

#include <cstdlib>
#include <cxxabi.h>
#include <nlohmann/json.hpp>
#include <typeinfo>

namespace Tallowmere::Platform {

namespace {
// Incremented before use, so the first behaviour gets 1.
uint64_t g_nextOrder = 0;
}

Behaviour::Behaviour() : order_(++g_nextOrder) {}

Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before Awake, or under an inactive node, only the flag changes and no callback runs.
    if (!node_ || !awoken || !node_->ActiveInHierarchy()) return;
    if (enabled) {
        OnEnable();
    } else {
        OnDisable();
    }
}

bool Behaviour::IsActiveAndEnabled() const {
    return enabled_ && node_ && !node_->IsDestroyed() && node_->ActiveInHierarchy();
}

void Behaviour::Configure(const nlohmann::json&) {}

Node* Behaviour::Optional(std::string_view name) const {
    if (!node_) return nullptr;
    // A name with a slash, such as "Panel/Title", is taken as a path; a plain name is searched for
    // at any depth.
    if (name.find('/') != std::string_view::npos) return node_->FindPath(name);
    return node_->FindDeep(name);
}

Node* Behaviour::Require(std::string_view name) const {
    Node* n = Optional(name);
    if (!n) {
        Log::Errorf("{} on '{}': required part '{}' is missing from the layout", TypeName(),
                    node_ ? node_->Name() : std::string("?"), name);
    }
    return n;
}

void Behaviour::ReportWrongKind(std::string_view name) const {
    Log::Errorf("{} on '{}': part '{}' is not of the expected kind", TypeName(),
                node_ ? node_->Name() : std::string("?"), name);
}

std::string Behaviour::TypeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence the free below, which also accepts null.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    auto pos = out.rfind("::");
    return pos == std::string::npos ? out : out.substr(pos + 2);
}

} // namespace Tallowmere::Platform
