#pragma once
// The economy screens: gacha, item shop, ARK shop and its payment hand-off, ARK lots, auctions, market and
// purchase histories.
namespace Tallowmere {
// Registers the screens and popups of this library and the shared widgets, and installs the sandbox's
// payment gateway; safe to call twice.
void RegisterEconomyBehaviours();
} // namespace Tallowmere
