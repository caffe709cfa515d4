// The account popups on the home screen against the real sandbox server: changing the password (a
// confirmation that differs never reaches the server, a wrong current password is refused, the new one
// signs in), linking a mail login to an account that has none, the phone number of the SMS check (Japan
// chosen at first, blanks and the leading 0 dropped), the language choice that relabels the open screen,
// and the first-time setup that switches the language before the server has heard of it.
#include "shell/AccountPopups.h"

#include "HomeSceneFixture.h"
#include "api/ProfileRequest.h"
#include "platform/Labels.h"
#include "shell/PopupFirstLogin.h"
#include "shell/PopupPhoneNumber.h"
#include "shell/PopupSelectLang.h"
#include "shell/core/PopupCommon.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// The fixture's helpers drive a popup the way a player would: Shown waits until it can be used,
// Fill types and presses OK, Confirm reads and dismisses the message that follows, and Gone waits
// for the form to close. They poll through RunUntil, so the popup's clips and the server's answers
// make progress while a test waits. Tests then compare the screen with what the server holds.
class AccountPopupsTest : public HomeSceneTest {
protected:
    // A player past the first-time setup, on the home screen.
    bool OpenHomeSetUp(const std::string& mail) {
        SignUpPastSetup(mail);
        return Reopen();
    }
    // The open popup of that class, once its show clip has ended.
    template <class P>
    P* Shown(double timeout = 20) {
        // Returns null on a time-out, so callers assert on the result before using it. When
        // several popups of the class qualify, the last one found wins.
        P* found = nullptr;
        bool ok = RunUntil(
            [&] {
                std::vector<P*> all;
                App().Root().GetBehavioursInChildren<P>(all);
                // Each poll starts from null, so a popup found by an earlier poll cannot outlive
                // its own check.
                found = nullptr;
                // A destroyed node can still turn up in the search, and a popup in the middle of a
                // clip is not ready for input; both are passed over.
                for (P* p : all)
                    if (p->IsShow() && !p->GetNode().IsDestroyed() && !p->AnimationIsPlaying) found = p;
                return found != nullptr;
            },
            timeout);
        return ok ? found : nullptr;
    }
    template <class P>
    bool Gone() {
        // Hidden counts as gone, as does destroyed. It is also true at once when no such popup was
        // ever opened, so a test must have seen the popup through Shown first.
        return RunUntil([&] {
            std::vector<P*> all;
            App().Root().GetBehavioursInChildren<P>(all);
            for (P* p : all)
                if (!p->GetNode().IsDestroyed() && p->GetNode().ActiveInHierarchy()) return false;
            return true;
        });
    }
    // The message popup's description once it shows; its OK pressed.
    std::string Confirm() {
        auto* popup = Shown<PopupCommon>();
        // The placeholder makes the caller's text comparison fail with a readable reason instead
        // of dereferencing null.
        if (!popup) return "<no message popup>";
        // The text is copied before OK is pressed, because the popup may not be there to read
        // afterwards.
        std::string text = popup->TextDescription->GetText();
        popup->OK();
        // Waits for this message to go, so that the next Confirm cannot read it again. The inner
        // Shown gets only 0.05 s, as here its time-out is the hoped-for answer; a popup already
        // playing a clip counts as gone too.
        RunUntil([&] { return Shown<PopupCommon>(0.05) == nullptr; });
        return text;
    }
    static std::string Word(const std::string& key) { return DataManager::Ensure().GetWordData(key); }
    // Fills the fields in the order given and submits at once, without waiting for an answer; the
    // caller follows with Confirm. The field pointers must belong to the form passed in.
    static void Fill(PasswordFormPopup& form, InputField* a, InputField* b, InputField* c, const char* x,
                     const char* y, const char* z) {
        a->SetText(x), b->SetText(y), c->SetText(z);
        form.OK();
    }
};

} // namespace

// One popup takes three submissions in turn: the two refusals must leave it open and usable, since
// the same pointer is filled again each time.
TEST_F(AccountPopupsTest, APasswordChangeRefusesAMismatchAndAWrongPasswordThenSignsInWithTheNewOne) {
    ASSERT_TRUE(OpenHomeSetUp("change@example.com"));
    int succeeded = 0, failed = 0;
    auto* popup = PopupChangePassword::Create();
    ASSERT_NE(popup, nullptr);
    popup->Show([&] { ++succeeded; }, [&] { ++failed; });
    ASSERT_EQ(Shown<PopupChangePassword>(), popup);
    EXPECT_EQ(popup->TitleText->GetText(), Word("password_change_title"));

    // Tab walks the three fields.
    EXPECT_TRUE(popup->Input_CurrentPass->IsFocused());
    App().Input().PressKey(Key::Tab);
    Frames(2);
    EXPECT_TRUE(popup->Input_Pass->IsFocused());

    // The current password is right here, so the differing confirmation is the only reason to
    // refuse.
    Fill(*popup, popup->Input_CurrentPass, popup->Input_Pass, popup->Input_Pass_Confirm, "candle-light",
         "new-wick", "new-wicks");
    EXPECT_EQ(Confirm(), Word("common_password_failed"));
    // This has to be checked before the next submissions, which do reach the server and would put
    // the same request in its log.
    EXPECT_EQ(server.Log().find("PUT /users/me/password"), std::string::npos) << "nothing was sent";

    ExpectError("HTTP/1.1 400 Bad Request");
    // New password and confirmation now agree, so the form passes its own check and the server is
    // the one to refuse.
    Fill(*popup, popup->Input_CurrentPass, popup->Input_Pass, popup->Input_Pass_Confirm, "wrong-light",
         "new-wick", "new-wick");
    EXPECT_EQ(Confirm(), Word("password_change_failed") + "\n現在のパスワードが違います。");

    Fill(*popup, popup->Input_CurrentPass, popup->Input_Pass, popup->Input_Pass_Confirm, "candle-light",
         "new-wick", "new-wick");
    EXPECT_EQ(Confirm(), Word("password_change_success"));
    ASSERT_TRUE(Gone<PopupChangePassword>());
    // Only the final outcome is reported: the two refusals before it called neither callback.
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 0);
    // Both logins are tried, as a new password that works would not prove that the old one has
    // stopped working.
    EXPECT_EQ(server.Post("/login", {{"email", "change@example.com"}, {"password", "candle-light"}}).status,
              401);
    EXPECT_EQ(server.Post("/login", {{"email", "change@example.com"}, {"password", "new-wick"}}).status, 200);
}

TEST_F(AccountPopupsTest, AMailLoginIsLinkedToAnAccountThatHasNone) {
    ASSERT_TRUE(OpenHomeSetUp("first@example.com"));
    // An account without a mail login (as one made through the social network would be).
    server.Sql([](Server::SqlSession& s) { s.Execute("DELETE FROM logins", {}); });
    ASSERT_EQ(server.Get("/users/me/registration", token).Json().size(), 0u);

    int closed = 0;
    auto* popup = PopupRegisterMail::Create();
    ASSERT_NE(popup, nullptr);
    popup->Show(MailRegisterMode::CONNECT, [&] { ++closed; });
    ASSERT_EQ(Shown<PopupRegisterMail>(), popup);
    EXPECT_EQ(popup->TitleText->GetText(), Word("mail_regist_mail"));
    EXPECT_EQ(popup->DescText->GetText(), Word("mail_connect_desc"));
    Fill(*popup, popup->Input_Mail, popup->Input_Pass, popup->Input_Pass_Confirm, "linked@example.com",
         "lamp-oil", "lamp-oil");
    EXPECT_EQ(Confirm(), Word("account_mail_change_sent"));
    ASSERT_TRUE(Gone<PopupRegisterMail>());
    EXPECT_EQ(closed, 1);
    // Exactly one login must exist now, so a duplicate row would fail as surely as a missing one.
    json logins = server.Get("/users/me/registration", token).Json();
    ASSERT_EQ(logins.size(), 1u) << logins.dump();
    EXPECT_EQ(logins[0]["social_name"], "password");
    EXPECT_EQ(logins[0]["username"], "linked@example.com");
    EXPECT_EQ(server.Post("/login", {{"email", "linked@example.com"}, {"password", "lamp-oil"}}).status, 200);
}

TEST_F(AccountPopupsTest, APhoneNumberWithBlanksAndALeadingZeroIsSentWithTheCountrysCode) {
    ASSERT_TRUE(OpenHomeSetUp("phone@example.com"));
    // Collecting the numbers in a list shows a callback that comes twice as well as one with the
    // wrong number.
    std::vector<std::string> numbers;
    auto* popup = PopupPhoneNumber::Create();
    ASSERT_NE(popup, nullptr);
    popup->Show([&](const std::string& n) { numbers.push_back(n); });
    ASSERT_EQ(Shown<PopupPhoneNumber>(), popup);

    ASSERT_GT(popup->codes.size(), 240u) << "every country";
    ASSERT_NE(popup->SelectedCountry(), nullptr);
    EXPECT_EQ(popup->SelectedCountry()->country_name, "Japan");
    EXPECT_EQ(popup->Dropdown_CountryCode->FindDeep<Text>("Label")->GetText(), "Japan(+81)");
    EXPECT_FALSE(popup->OKButton->InteractableSelf()) << "nothing typed yet";

    // The field itself drops the space and tab characters but keeps the leading 0; that goes only
    // when the country's code is put in front, so 09012345678 is sent as +81 and 9012345678.
    popup->Input->SetText(" 090 1234\t5678 ");
    EXPECT_EQ(popup->Input->GetText(), "09012345678");
    EXPECT_TRUE(popup->OKButton->InteractableSelf());
    popup->OK();
    ASSERT_TRUE(Gone<PopupPhoneNumber>());
    EXPECT_EQ(numbers, (std::vector<std::string>{"+819012345678"}));
    EXPECT_NE(server.Mailbox("+819012345678"), "") << "the server sent its code to that number";

    // Emptying the field refuses it with the word.
    auto* again = PopupPhoneNumber::Create();
    again->Show([](const std::string&) {});
    ASSERT_NE(Shown<PopupPhoneNumber>(), nullptr);
    // A character goes in first so that the empty text is a real change to the field, not its
    // starting state.
    again->Input->SetText("1");
    again->Input->SetText("");
    EXPECT_TRUE(again->Warning->ActiveSelf());
    EXPECT_EQ(again->Warning->GetText(), Word("player_text_zero"));
    EXPECT_FALSE(again->OKButton->InteractableSelf());
}

TEST(PhoneNumberTest, OnlyOneLeadingZeroIsDropped) {
    struct Case {
        const char *code, *typed, *sent;
    } cases[] = {
        {"81", "09012345678", "+819012345678"},
        {"81", "9012345678", "+819012345678"},
        {"44", "00123", "+440123"},
        {"1", "5551234567", "+15551234567"},
    };
    // FullNumber is static, so neither app nor server is needed. With code 44, 00123 loses one
    // zero and becomes +440123; a number without a leading zero is joined as it stands.
    for (const Case& c : cases)
        EXPECT_EQ(PopupPhoneNumber::FullNumber(c.code, c.typed), c.sent) << c.typed;
}

TEST_F(AccountPopupsTest, ChoosingEnglishRelabelsTheHomeScreenAndIsKeptOnTheServerAndTheDevice) {
    ASSERT_TRUE(OpenHomeSetUp("lang@example.com"));
    // The label is looked up once and read again after the change, which proves that the open
    // screen's own text is altered in place.
    auto* nav = Screen()->FindDeep("Nav_Deck")->FindDeep<Text>("Label");
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->GetText(), "デッキ");

    int done = 0;
    auto* popup = PopupSelectLang::Create();
    ASSERT_NE(popup, nullptr);
    popup->Show([&] { ++done; });
    ASSERT_EQ(Shown<PopupSelectLang>(), popup);
    ASSERT_EQ(popup->Rows().size(), 2u);
    EXPECT_EQ(popup->Rows()[0].first, "ja");
    EXPECT_TRUE(popup->Rows()[0].second->IsOn());
    EXPECT_EQ(popup->Rows()[1].second->FindDeep<Text>("Label")->GetText(), "English");
    EXPECT_FALSE(popup->Rows()[1].second->IsOn());

    popup->Rows()[1].second->Click();
    EXPECT_EQ(popup->SelectedLang, "en");
    EXPECT_FALSE(popup->Rows()[0].second->IsOn()) << "one language at a time";
    EXPECT_EQ(nav->GetText(), "デッキ") << "nothing changes before OK";
    popup->OK();
    ASSERT_TRUE(Gone<PopupSelectLang>());
    EXPECT_EQ(done, 1);
    // The choice has to arrive in three places: the player data in memory, the account on the
    // server and the device's preferences.
    EXPECT_EQ(GM().MyUserData.Lang, "en");
    EXPECT_EQ(nav->GetText(), "Decks");
    EXPECT_EQ(server.Me(token)["lang"], "en");
    EXPECT_EQ(App().Preferences().GetString(GameManager::cLangPref), "en");
    // The rank name comes again from the server, in English.
    ASSERT_TRUE(RunUntil([&] { return !Labels::HasJapanese(TextOf("CurrentRankNameText")); }))
        << TextOf("CurrentRankNameText");
}

TEST_F(AccountPopupsTest, TheFirstTimeSetupSwitchesTheLanguageAtOnceAndRefusesATooLongName) {
    // The flag must be set before the home screen opens, and OpenHome is used because
    // OpenHomeSetUp would sign up a player already past this setup.
    GM().ShowFirstLoginPopup = true; // as the start screen leaves it for a new account
    ASSERT_TRUE(OpenHome("first-login@example.com"));
    auto* popup = Shown<PopupFirstLogin>();
    ASSERT_NE(popup, nullptr) << "a new account's first visit opens the setup";
    EXPECT_TRUE(popup->Lang_Description->ActiveInHierarchy());
    EXPECT_FALSE(popup->Input->ActiveInHierarchy()) << "the language page comes first";
    EXPECT_EQ(popup->Lang_JA->GetColor(), PopupFirstLogin::cChosen);
    EXPECT_EQ(popup->Lang_Description->GetText(), "言語を選んでください");

    popup->Lang_EN->Click();
    // Every text at once, before the server has heard of it.
    EXPECT_EQ(popup->Lang_Description->GetText(), "Choose your language");
    EXPECT_EQ(popup->Lang_EN->GetColor(), PopupFirstLogin::cChosen);
    EXPECT_EQ(popup->Lang_JA->GetColor(), Color::White());
    EXPECT_EQ(Screen()->FindDeep("Nav_Deck")->FindDeep<Text>("Label")->GetText(), "Decks");
    // No frames have been run since the click, so the server still holds the old language while
    // the screen already shows the new one.
    EXPECT_EQ(server.Me(token)["lang"], "ja");

    popup->LanguageSelected();
    // Waits for the name page and for the end of its clip, so that the typing below meets a
    // settled popup.
    ASSERT_TRUE(RunUntil([&] { return popup->Input->ActiveInHierarchy() && !popup->AnimationIsPlaying; }));
    EXPECT_EQ(server.Me(token)["lang"], "en");
    EXPECT_EQ(popup->Name_Description->GetText(), "Choose your player name");

    popup->Input->SetText("ろうそくろうそくろうそ"); // 11 full-width: 22 > 20
    EXPECT_FALSE(popup->CanConfirm());
    EXPECT_EQ(popup->Warning->GetText(), "That text is too long.");
    // OK is pressed although CanConfirm is false, to show that the press itself is refused; the
    // frames give a wrongly sent name time to reach the server.
    popup->OK();
    Frames(5);
    EXPECT_NE(server.Me(token)["display_name"], "ろうそくろうそくろうそ");

    // Ten full-width characters count as 20, exactly the limit, and are accepted. The blank is
    // removed before counting.
    popup->Input->SetText("ろうそく ろうそくろう"); // the blank goes: 10 full-width
    EXPECT_EQ(popup->Input->GetText(), "ろうそくろうそくろう");
    EXPECT_TRUE(popup->CanConfirm());
    popup->OK();
    ASSERT_TRUE(Gone<PopupFirstLogin>());
    EXPECT_EQ(server.Me(token)["display_name"], "ろうそくろうそくろう");
    // Then the tutorial question, in English.
    auto* question = Shown<PopupCommon>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->TextDescription->GetText(), "Would you like to play the tutorial?");
    // The home screen behind the popup shows the new name without being reopened.
    EXPECT_EQ(TextOf("UserName"), "ろうそくろうそくろう");
}
