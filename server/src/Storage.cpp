/*
 * Reads result columns leniently, converting between the types a value may hold, and builds the
 * one-row shortcuts on the virtual Query, so a session class gets QueryOne and QueryInt without
 * writing them.
 */
#include "Storage.h"

#include <cmath>

namespace Tallowmere::Server {

bool SqlRow::IsNull(size_t i) const {
    // A position past the last column counts as NULL, in step with the getters, which give 0 or an
    // empty text there.
    return i >= values_.size() || std::holds_alternative<std::nullptr_t>(values_[i]);
}

int64_t SqlRow::Int(size_t i) const {
    if (i >= values_.size()) return 0;
    if (auto* v = std::get_if<int64_t>(&values_[i])) return *v;
    if (auto* d = std::get_if<double>(&values_[i])) return static_cast<int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&values_[i])) {
        try {
            // stoll stops at the first non-digit, so "12abc" gives 12; text with no leading
            // number, or one too large, throws and ends as 0.
            return std::stoll(*s);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

double SqlRow::Real(size_t i) const {
    if (i >= values_.size()) return 0;
    if (auto* d = std::get_if<double>(&values_[i])) return *d;
    if (auto* v = std::get_if<int64_t>(&values_[i])) return static_cast<double>(*v);
    return 0;
}

std::string SqlRow::Text(size_t i) const {
    if (i >= values_.size()) return {};
    if (auto* s = std::get_if<std::string>(&values_[i])) return *s;
    if (auto* v = std::get_if<int64_t>(&values_[i])) return std::to_string(*v);
    if (auto* d = std::get_if<double>(&values_[i])) return std::to_string(*d);
    return {};
}

std::optional<SqlRow> SqlSession::QueryOne(std::string_view sql, SqlParams params) {
    auto rows = Query(sql, std::vector<SqlValue>(params));
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int64_t SqlSession::QueryInt(std::string_view sql, SqlParams params, int64_t fallback) {
    auto row = QueryOne(sql, params);
    // A NULL also gives the fallback, as with SUM over no rows, which yields one row holding NULL.
    if (!row || row->IsNull(0)) return fallback;
    return row->Int(0);
}

} // namespace Tallowmere::Server
