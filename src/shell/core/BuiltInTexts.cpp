/*
 * Holds a fixed table of words in Japanese and English and looks them up by key. Find walks the
 * table from the top and copies the text out, while Keys lists the keys alone. Nothing is changed
 * at run time, so calls need no set order.
 */
#include "shell/core/BuiltInTexts.h"

namespace Tallowmere::BuiltInTexts {

namespace {

// Both texts must be given: one left out would be a null pointer, from which Find cannot build a
// string.
struct Entry {
    const char* key;
    const char* ja;
    const char* en;
};

constexpr Entry kTexts[] = {
    {"common_ok", "OK", "OK"},
    {"common_cancel", "キャンセル", "Cancel"},
    {"common_retry", "再接続", "Retry"},
    {"common_close", "閉じる", "Close"},
    {"common_err", "エラー", "Error"},
    {"common_error", "エラーが発生しました。", "An error occurred."},
    {"common_errormsg", "エラーが発生しました。", "An error occurred."},
    {"common_loading", "データを読み込んでいます", "Loading data"},
    {"common_maintenance", "メンテナンス中", "Under maintenance"},
    {"common_masterdata", "データ更新", "Data update"},
    {"common_masterdata_done", "ゲームデータを更新しました。", "The game data has been updated."},
    {"common_masterdata_home", "ホーム画面に戻ります。", "Returning to the home screen."},
    {"common_enterall", "すべての項目を入力してください。", "Please fill in every field."},
    {"common_password_failed", "パスワードが一致しません。", "The passwords do not match."},
    {"version_check_title", "アップデート", "Update available"},
    {"version_check_desc_sp", "新しいバージョンが公開されています。\nストアからアップデートしてください。",
     "A new version of the game is available.\nPlease update it from the store."},
    {"version_check_confirm", "ストアへ", "Go to store"},
    {"warning_webonly", "この機能はWeb版でのみご利用いただけます。",
     "This feature is available only in the web version."},
    {"account_twitter", "SNS連携", "Social login"},
    {"mail_create_account", "アカウント作成", "Create account"},
    {"mail_regist_desc", "メールアドレスとパスワードを入力してください。",
     "Enter your e-mail address and a password."},
    {"account_mail_change_sent", "確認メールを送信しました。", "A confirmation e-mail has been sent."},
    {"account_mail_change_error", "メールアドレスを変更できませんでした。",
     "The e-mail address could not be changed."},
    {"password_reset_title", "パスワードの再設定", "Reset password"},
    {"password_reset_code", "認証コード", "Verification code"},
    {"password_change_success", "パスワードを変更しました。", "Your password has been changed."},
    {"password_change_failed", "パスワードを変更できませんでした。", "The password could not be changed."},
};

} // namespace

// Only the exact text "en" selects English; any other language, "EN" included, gets the Japanese
// text. If a key stood in the table twice, the first entry would win.
std::optional<std::string> Find(std::string_view key, std::string_view lang) {
    for (const Entry& e : kTexts)
        if (key == e.key) return std::string(lang == "en" ? e.en : e.ja);
    return std::nullopt;
}

// The views point at string literals, so they stay valid for the whole run of the program.
std::vector<std::string_view> Keys() {
    std::vector<std::string_view> keys;
    for (const Entry& e : kTexts)
        keys.emplace_back(e.key);
    return keys;
}

} // namespace Tallowmere::BuiltInTexts
