/*
 * Takes a word key from the layout properties and looks it up again in DataManager whenever the
 * text is set.
 */
#include "masterdata/LocalizeText.h"

#include "masterdata/DataManager.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

void LocalizeText::Configure(const nlohmann::json& props) {
    // A missing or non-string value leaves Name as it was.
    if (auto it = props.find("Name"); it != props.end() && it->is_string()) Name = it->get<std::string>();
}

void LocalizeText::SetText() {
    auto* text = dynamic_cast<Platform::Text*>(NodePtr());
    const DataManager* dm = DataManager::Instance();
    if (!text || !dm || !dm->HasWordData()) return;
    text->SetText(dm->GetWordData(Name));
}

} // namespace Tallowmere
