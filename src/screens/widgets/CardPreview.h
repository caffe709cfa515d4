#pragma once
// The common card detail popup, opened from the featured strip and from card rewards.
#include "masterdata/CatalogueRecords.h"

namespace Tallowmere {

void OpenCardPreview(const CardDetail& card);
void OpenCardPreview(int32_t cardId);

} // namespace Tallowmere
