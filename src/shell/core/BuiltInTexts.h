#pragma once
// The words the client shows before the word table of the master data has arrived: the start screen,
// the maintenance and update notices, connection errors. They are the word table's own texts, kept here
// for the moments when it is not there (a test checks that both still agree).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::BuiltInTexts {

// The text of a word key in lang ("ja" when lang has none); nullopt for a key this table lacks.
std::optional<std::string> Find(std::string_view key, std::string_view lang);
// Every key of the table.
std::vector<std::string_view> Keys();

} // namespace Tallowmere::BuiltInTexts
