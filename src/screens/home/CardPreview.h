#pragma once
// The card detail shown from a featured strip or a reward: the card's large picture with its name and
// description in a picture popup.
#include "masterdata/CatalogueRecords.h"

namespace Tallowmere {

void OpenCardPreview(const CardDetail& card);
void OpenCardPreview(int32_t cardId);

} // namespace Tallowmere
