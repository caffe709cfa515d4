#pragma once
// The widgets that many screens place on their layouts: lists, press detection, keyboard focus,
// the card views, the deck tile and the card popups, the featured-card strip.
namespace Tallowmere {
// Registers the lists, presses, focus, the card views and the card popups; safe to call twice.
void RegisterSharedWidgetBehaviours();
} // namespace Tallowmere
