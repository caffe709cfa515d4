// The sample master documents of data/master: every document has its form, the references between
// them hold, the content covers the game's mechanics, and every word the client looks up is there in
// Japanese and English. The same form and reference checks run on the generated benchmark set.
#include "SampleContentChecks.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace Tallowmere::Testing;
using namespace Tallowmere::Testing::MasterChecks;
using nlohmann::json;

namespace {

// Builds the text the tests append to a failed expectation. Each problem gets its own indented
// line, and an empty list gives an empty string.
std::string Report(const Problems& problems) {
    std::string s;
    for (size_t i = 0; i < problems.size() && i < 40; ++i)
        s += "\n  " + problems[i];
    // With 43 problems the first 40 are printed and this line adds "... and 3 more"; with exactly
    // 40 nothing is added.
    if (problems.size() > 40) s += "\n  ... and " + std::to_string(problems.size() - 40) + " more";
    return s;
}

// The set is loaded on the first call and then shared by the tests of this process. It is handed
// out as const, so a test that wants to change documents has to take a copy, as
// ChecksCatchBrokenDocuments does.
const MasterSet& Sample() {
    static const MasterSet set = Load(SourceDir() / "data" / "master");
    return set;
}

// Linear search that returns the first match, so a duplicate key further on goes unnoticed here.
// The result points into `records` and is valid only as long as that document lives and stays
// unchanged. `records` must hold objects, because nlohmann's value() throws on other types.
const json* Find(const json& records, const char* key, const json& value) {
    // A record without the key yields null here, which equals none of the numbers and strings the
    // tests search for.
    for (const json& r : records)
        if (r.value(key, json()) == value) return &r;
    return nullptr;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every word key the screens are known to look up, whether or not their code is written yet.
const char* const kScreenWords =
    "account_mail_change_desc account_mail_change_error account_mail_change_sent "
    "account_mail_change_title account_mail_new account_registered account_sms account_sms_code "
    "account_sms_success account_twitter account_unregistered ark_description auction_bid_calc "
    "auction_bid_change_failed auction_bid_changed auction_bided auction_bided_status_bided "
    "auction_bided_status_return auction_bided_status_success auction_change_price auction_current_price "
    "auction_end_price auction_ended auction_latest auction_next_time auction_start_price "
    "auction_startdate auction_status_ended auction_status_pre auction_status_started "
    "auction_success_total auction_tobid auction_tobid_cancel auction_tobid_cancel_confirm "
    "auction_tobid_cancel_error auction_tobid_caution auction_tobid_desc auction_tobid_done "
    "auction_tobid_pre auction_total_bid battle_log_connecting battle_log_disconnected battle_log_found "
    "battle_log_lost battle_log_searching battle_nocontest battle_nocontest_desc battle_result_reward "
    "battle_result_stone common_ark_have common_ark_require common_cancel common_enterall common_err "
    "common_error common_errormsg common_loading common_maintenance common_masterdata "
    "common_masterdata_done common_masterdata_home common_no common_ok common_password_failed "
    "common_retry common_yes deck_back_confirm deck_change deck_change_desc deck_change_name "
    "deck_created deck_delete_complete deck_delete_confirm deck_delete_confirm_ok deck_delete_err "
    "deck_delete_title deck_err_bronze deck_err_card_max deck_err_card_min deck_err_deck_legend "
    "deck_err_gold deck_err_legend deck_err_name deck_err_platinum deck_err_silver deck_new_default "
    "deck_updated first_desc fps_warning_desc fps_warning_title gacha_draw gacha_draw_button "
    "gacha_draw_lack home_freebattle home_rankbattle home_ranking_help_description "
    "home_ranking_help_title home_ranking_i home_ranking_now home_ranking_season "
    "home_ranking_season_desc home_ranking_season_end_desc home_recover_bp_detail home_recover_bp_done "
    "home_recover_bp_item home_training item_quantity language_name limit_home limit_home_battle "
    "limit_home_both limit_home_exp limit_home_gacha mail_connect_desc mail_create_account "
    "mail_regist_desc mail_regist_mail password_change_failed password_change_success "
    "password_change_title password_reset_code password_reset_title player_ark_expire_nearest "
    "player_ark_free player_ark_paid player_icon player_icon_change player_icon_failed "
    "player_rename_default player_rename_desc player_rename_popup player_select_lang player_text_max "
    "player_text_zero ranking_close ranking_ended ranking_lastranking ranking_offseason ranking_result "
    "ranking_started scene_ark_detail scene_auction scene_character scene_deck scene_gacha scene_home "
    "scene_market scene_market_bronze scene_market_bronze_desc scene_market_bronze_desc_done "
    "scene_market_bronze_desc_err scene_market_bronze_sale scene_player scene_ranking scene_shop_ark "
    "scene_shop_item sendcard_ingame sendcard_ingame_desc sendcard_success sendcard_target_receive "
    "sendcard_target_send shop_bought shop_confirm shop_failed_limit shop_noark tutorial "
    "tutorial_attack_sp tutorial_card_sp tutorial_final_sp tutorial_go tutorial_move_sp "
    "tutorial_selectcard_sp tutorial_status_attack_sp tutorial_status_card_sp tutorial_status_move_sp "
    "tutorial_zerocard version_check_confirm version_check_desc_sp version_check_title warning_time "
    "warning_time_title warning_webonly";

// Words the screens fill with values: their texts need the placeholders, or the value never shows.
const std::pair<const char*, int> kValuedWords[] = {{"ark_description", 1},
                                                    {"auction_bid_changed", 1},
                                                    {"auction_bided", 1},
                                                    {"auction_bided_status_bided", 1},
                                                    {"auction_bided_status_return", 1},
                                                    {"auction_bided_status_success", 1},
                                                    {"auction_next_time", 1},
                                                    {"auction_tobid_desc", 2},
                                                    {"common_ark_have", 1},
                                                    {"common_ark_require", 1},
                                                    {"deck_err_bronze", 1},
                                                    {"deck_err_card_max", 1},
                                                    {"deck_err_card_min", 1},
                                                    {"deck_err_deck_legend", 1},
                                                    {"deck_err_gold", 1},
                                                    {"deck_err_legend", 1},
                                                    {"deck_err_platinum", 1},
                                                    {"deck_err_silver", 1},
                                                    {"gacha_draw", 2},
                                                    {"home_ranking_season_desc", 1},
                                                    {"home_ranking_season_end_desc", 1},
                                                    {"home_recover_bp_detail", 1},
                                                    {"item_quantity", 1},
                                                    {"player_ark_expire_nearest", 1},
                                                    {"scene_market_bronze_desc", 2},
                                                    {"sendcard_ingame_desc", 2},
                                                    {"warning_time", 1}};

// "{0}", "{1}" ... in a text.
std::set<std::string> Placeholders(const std::string& text) {
    // A set, because only the presence of a placeholder matters: "{0} of {1}, {0} left" gives {0}
    // and {1}, with the repeated {0} counted once.
    std::set<std::string> found;
    // The search goes on one character after the last brace, not after the last match, so "{{0}"
    // still yields {0}: the brace at 0 is followed by no digit, the one at 1 is.
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        size_t close = open + 1;
        // The cast is needed because isdigit is undefined for negative values, and the bytes of
        // Japanese UTF-8 text are negative where char is signed.
        while (close < text.size() && std::isdigit(static_cast<unsigned char>(text[close])))
            ++close;
        // At least one digit and a closing brace are required, so "{}", "{name}" and a "{0" cut
        // off at the end of the text are passed over. The size test comes before text[close],
        // since the digits may run to the end.
        if (close > open + 1 && close < text.size() && text[close] == '}')
            found.insert(text.substr(open, close - open + 1));
    }
    return found;
}

} // namespace

TEST(SampleContent, EveryDocumentHasItsForm) {
    const MasterSet& set = Sample();
    // Load problems are expected on their own and do not stop the test, so one run shows both the
    // documents that failed to load and the form problems of the set.
    EXPECT_TRUE(set.problems.empty()) << Report(set.problems);
    Problems problems = CheckForms(set);
    EXPECT_TRUE(problems.empty()) << Report(problems);
}

TEST(SampleContent, ReferencesHold) {
    Problems problems = CheckReferences(Sample());
    EXPECT_TRUE(problems.empty()) << Report(problems);
}

// The checks themselves: each broken copy of the sample set must be caught with its reason.
TEST(SampleContent, ChecksCatchBrokenDocuments) {
    // `breakIt` damages a copy of the sample, and `expected` is a part of the message that damage
    // must cause. The cases address records by position, so they lean on the order of the sample:
    // Timelines entry 8 needs a second grid row, and entry 1 of the first CardWord's Data must be
    // the English text. Rewording a message in the checks means changing it here too.
    struct Case {
        const char* what;
        std::function<void(MasterSet&)> breakIt;
        const char* expected;
    } cases[] = {
        {"a misspelt key", [](MasterSet& s) { s.docs["Attacks"][0]["Timline"] = "TL_Normal"; },
         "unknown key Timline"},
        {"a missing key", [](MasterSet& s) { s.docs["Attacks"][0].erase("FreezeDamage"); },
         "missing FreezeDamage"},
        {"a decimal where an integer belongs", [](MasterSet& s) { s.docs["Cards"][0]["Cost"] = 1.5; },
         "Cards[0].Cost: expected an integer"},
        {"a list document that is an object", [](MasterSet& s) { s.docs["News"] = json::object(); },
         "News: expected a JSON array"},
        {"a named list under another key",
         [](MasterSet& s) {
             // The nested braces make a JSON object with the single key Character that holds a
             // copy of the list, so the records are intact and only the name of the list is wrong.
             s.docs["Character"] = json{{"Character", s.Records("Character")}};
         },
         "expected {\"Characters\": [...]}"},
        {"an unknown timeline", [](MasterSet& s) { s.docs["Attacks"][0]["Timeline"] = "TL_Nowhere"; },
         "Timeline TL_Nowhere is not in Timelines"},
        {"ObjectId 0 instead of -1", [](MasterSet& s) { s.docs["Attacks"][0]["ObjectId"] = 0; },
         "neither -1 nor an object"},
        {"a break attack 0 instead of -1", [](MasterSet& s) { s.docs["Object"][0]["AttackId"] = 0; },
         "neither -1 nor an attack"},
        {"a ragged grid",
         [](MasterSet& s) {
             // The braces make an array of one cell, so the second row is one cell long. This
             // breaks the grid only while the first row has a different length.
             s.docs["Timelines"]["Timelines"][8]["Frames"][0]["PositionsJson"][1]["x"] = {true};
         },
         "row length differs from the first"},
        {"a travel effect on a short timeline",
         [](MasterSet& s) {
             // Effect and Timeline are both set, so the case does not depend on what the first
             // attack had. The timeline must be one that exists, or the problem reported would be
             // a missing reference instead.
             s.docs["Attacks"][0]["Effect"] = "Effect_Throw_Rock";
             s.docs["Attacks"][0]["Timeline"] = "TL_Beam_Row";
         },
         "needs a hit timeline of 3 frames"},
        {"a card without English text", [](MasterSet& s) { s.docs["CardWord"][0]["Data"].erase(1); },
         "no en text"},
        {"a card with its texts twice",
         [](MasterSet& s) { s.docs["CardWord"].push_back(s.docs["CardWord"][0]); }, "2 CardWord entries"},
        {"a word key twice", [](MasterSet& s) { s.docs["Word"].push_back(s.docs["Word"][0]); },
         "occurs twice"},
        {"a language twice in one word",
         [](MasterSet& s) { s.docs["Word"][0]["Data"].push_back(s.docs["Word"][0]["Data"][0]); },
         "language ja occurs 2 times"},
        {"a picture marker without a picture",
         [](MasterSet& s) { s.docs["Help_en"][0]["Description"] = "A<img>B"; },
         "1 <img> markers but 0 pictures"},
        {"a level table that goes down",
         [](MasterSet& s) { s.docs["Character"]["Characters"][0]["Params"][2]["Exp"] = 0; },
         "Exp does not rise"},
        {"a card naming no attack", [](MasterSet& s) { s.docs["Cards"][0]["AttackId"] = 99999; },
         "is no attack"},
        {"a featured card that does not exist",
         [](MasterSet& s) { s.docs["Common"]["Recommends"] = {99999}; },
         "Common.Recommends: 99999 is no card"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage of one case out of the next, and out of the
        // set the other tests share.
        MasterSet broken = Sample();
        c.breakIt(broken);
        // Both checks run whatever the first one finds, so CheckReferences also gets sets whose
        // form is wrong, such as News as an object. It has to report or skip these; an exception
        // would end the test with the remaining cases unrun.
        Problems problems = CheckForms(broken);
        Problems references = CheckReferences(broken);
        problems.insert(problems.end(), references.begin(), references.end());
        // One matching problem is enough, and further ones are allowed, since a single change can
        // upset several rules. That the match comes from the damage rests on the two tests above,
        // which expect no problems from the unbroken set.
        bool caught = std::any_of(problems.begin(), problems.end(),
                                  [&](const std::string& p) { return Contains(p, c.expected); });
        EXPECT_TRUE(caught) << c.what << ": expected a problem containing \"" << c.expected << "\""
                            << Report(problems);
    }
}

TEST(SampleContent, CharactersAndCardsCoverTheGame) {
    const MasterSet& set = Sample();
    const json& characters = set.Records("Character");
    const json& cards = set.Records("Cards");
    // Fatal, unlike the expectations below, because the rest of the test builds on the list of
    // characters.
    ASSERT_GE(characters.size(), 3u);
    std::set<int> characterAttributes;
    for (const json& c : characters) {
        // The default 0 lies outside 1 to 5, so a character without an attribute fails just like
        // one with a wrong value.
        int attribute = c.value("Attribute", 0);
        EXPECT_TRUE(attribute >= 1 && attribute <= 5) << "character " << c.value("CharaId", 0);
        characterAttributes.insert(attribute);
        EXPECT_FALSE(c.value("Description", std::string()).empty()) << "character " << c.value("CharaId", 0);
        // At least 20 entries are needed in the level table; a missing table counts as empty and
        // fails.
        EXPECT_GE(c.value("Params", json::array()).size(), 20u) << "character " << c.value("CharaId", 0);
    }

    EXPECT_GE(cards.size(), 60u);
    // These collect the distinct values over all cards. A card lacking one of the keys adds 0,
    // which none of the expected sets contains, so it makes the comparison fail.
    std::set<int> types, rarities, attributes;
    int limited = 0;
    for (const json& c : cards) {
        types.insert(c.value("CardType", 0));
        rarities.insert(c.value("Rarity", 0));
        attributes.insert(c.value("Attribute", 0));
        limited += c.value("Limited", false) ? 1 : 0;
    }
    // Equality works in both directions: a card type no card has fails, and so does a value
    // outside the list. A new type, rarity or attribute in the data therefore needs a change here.
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(rarities, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(attributes, (std::set<int>{1, 2, 3, 4, 5, 9}));
    // Together with the next line this asks for a mix: at least one limited card and at least one
    // that is not. With 60 cards, from 1 to 59 may be limited.
    EXPECT_GT(limited, 0);
    EXPECT_LT(limited, static_cast<int>(cards.size()));
    // a card of an attribute no character has could never be put in a deck
    for (int attribute : attributes) {
        // 9 is the neutral attribute, whose cards go with every character, so no character has to
        // carry it.
        if (attribute != 9) {
            EXPECT_TRUE(characterAttributes.count(attribute)) << "no character of attribute " << attribute;
        }
    }
}

TEST(SampleContent, CardSkillsUseEveryMechanic) {
    const MasterSet& set = Sample();
    const json& timelines = set.Records("Timelines");
    const json& sourcePos = set.Records("SourcePos");
    // Follows the name in the attack to its timeline record. The result is null when no record has
    // that name, which is why the needs below test the pointer before they read from it.
    auto timeline = [&](const json& a) {
        return Find(timelines, "Name", a.value("Timeline", std::string()));
    };
    auto launch = [&](const json& a) { return Find(sourcePos, "Name", a.value("SourcePos", std::string())); };
    // Only attacks that a card names are collected, so a mechanic used solely by a break attack or
    // a normal attack does not count as covered. A card whose AttackId finds no attack is left out
    // here; CheckReferences reports it. An attack shared by two cards is listed twice, which does
    // no harm to the search below.
    std::vector<const json*> skills;
    for (const json& c : set.Records("Cards"))
        if (const json* a = Find(set.Records("Attacks"), "AttackId", c.value("AttackId", 0)))
            skills.push_back(a);

    // `met` judges one attack. Some of the functions hold references to the lambdas and lists
    // above, so the needs must not outlive this test body.
    struct Need {
        std::string what;
        std::function<bool(const json&)> met;
    };
    // The defaults are chosen so that a missing key never meets a need. FreezeDamage defaults to
    // -1 because 0 already counts as set, while AddCard and DebuffId default to 0 and need more
    // than that.
    std::vector<Need> needs = {
        {"a random hit timeline",
         [&](const json& a) {
             auto t = timeline(a);
             return t && t->value("Random", false);
         }},
        {"Penetration", [](const json& a) { return a.value("Penetration", false); }},
        {"Ground", [](const json& a) { return a.value("Ground", false); }},
        {"Break", [](const json& a) { return a.value("Break", false); }},
        {"Blow", [](const json& a) { return a.value("Blow", false); }},
        {"Cutin", [](const json& a) { return a.value("Cutin", false); }},
        {"AddCard", [](const json& a) { return a.value("AddCard", 0) > 0; }},
        {"TurnLimit", [](const json& a) { return a.value("TurnLimit", 0) > 1; }},
        {"NeedEnemyAreaX", [](const json& a) { return a.value("NeedEnemyAreaX", 0) > 0; }},
        {"FreezeDamage", [](const json& a) { return a.value("FreezeDamage", -1) >= 0; }},
        {"AddDamageByAreaCount", [](const json& a) { return a.value("AddDamageByAreaCount", 0) > 0; }},
        {"a status effect", [](const json& a) { return a.value("DebuffId", 0) > 0; }},
        {"a travel effect", [](const json& a) { return !a.value("Effect", std::string()).empty(); }},
        {"launch points with LeftmostEnemyField",
         [&](const json& a) {
             auto s = launch(a);
             return s && s->value("LeftmostEnemyField", false);
         }},
        {"several launch points",
         [&](const json& a) {
             // The launch points are the entries of Frames; one entry is a single launch, so two
             // or more are needed.
             auto s = launch(a);
             return s && s->at("Frames").size() > 1;
         }},
    };
    // The default -1 matters because 0 is a type of its own: with a default of 0, an attack
    // without a Type would pass as type 0.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9999})
        needs.push_back({"ATTACK_TYPE " + std::to_string(type),
                         [type](const json& a) { return a.value("Type", -1) == type; }});
    // `filter` is captured by value because the function runs after this loop has ended, whereas
    // `timeline` lives to the end of the test and may be captured by reference.
    for (int filter : {0, 1, 2})
        needs.push_back({"FIELD_FILTER " + std::to_string(filter), [&, filter](const json& a) {
                             auto t = timeline(a);
                             return t && t->value("FieldFilter", -1) == filter;
                         }});
    // Each need may be met by a different skill, and one skill may meet several.
    for (const Need& need : needs)
        EXPECT_TRUE(std::any_of(skills.begin(), skills.end(), [&](const json* a) { return need.met(*a); }))
            << "no card skill uses " << need.what;

    const json& common = set["Common"];
    // These two attacks are named by the common parameters and not by a card, so the loop over the
    // card skills does not cover them.
    for (const char* key : {"NormalAttackId", "ChargeAttackId"}) {
        const json* a = Find(set.Records("Attacks"), "AttackId", common.value(key, 0));
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(a, nullptr) << key;
        EXPECT_NE(a->value("Timeline", std::string()), "none") << key << " must be able to hit";
    }
}

TEST(SampleContent, StatusEffectsAndObjectsCoverTheGame) {
    const MasterSet& set = Sample();
    const json& debuffs = set.Records("Debuff");
    const json& objects = set.Records("Object");
    const json& attacks = set.Records("Attacks");
    // Type 0, the no-effect record, must exist too, although the loop further down does not ask
    // for an attack that uses it.
    for (int type = 0; type <= 6; ++type)
        EXPECT_NE(Find(debuffs, "Type", type), nullptr) << "no status effect of DEBUFF_TYPE " << type;
    // For types 5 and 6 a record of the type is not enough; one of them must also have Myself set,
    // and the same record has to fulfil both conditions.
    for (int buff : {5, 6})
        EXPECT_TRUE(std::any_of(
            debuffs.begin(), debuffs.end(),
            [&](const json& d) { return d.value("Type", 0) == buff && d.value("Myself", false); }))
            << "no buff of type " << buff << " for the card's user";
    // every effect that acts is given by some attack, every object placed by one
    for (const json& d : debuffs) {
        if (d.value("Type", 0) == 0) continue; // the no-effect record is never applied
        // Any attack counts here, not only those of cards, so an effect given by a break attack is
        // in use as well.
        EXPECT_NE(Find(attacks, "DebuffId", d["DebuffId"]), nullptr)
            << "debuff " << d["DebuffId"] << " unused";
    }
    for (const json& o : objects)
        EXPECT_NE(Find(attacks, "ObjectId", o["ObjectId"]), nullptr)
            << "object " << o["ObjectId"] << " unused";

    // The kinds are not exclusive, and one object may stand for several: a wall that also has
    // HitAttack set is an object both sides can hit. The tests read with [] on const records and
    // with get<bool>, so the keys must be present and the flags must be JSON booleans, as
    // CheckForms demands.
    struct Kind {
        const char* what;
        std::function<bool(const json&)> is;
    } kinds[] = {
        {"a wall",
         [](const json& o) {
             // AttackId -1 stands for no break attack, so a wall is something that blocks enemy
             // attacks, carries nobody, reflects nothing and leaves no attack behind.
             return !o["Ride"].get<bool>() && o["HitEnemyAttack"].get<bool>() &&
                    !o["DamageRefrection"].get<bool>() && o["AttackId"] == -1;
         }},
        {"a reflecting mirror",
         [](const json& o) { return o["DamageRefrection"].get<bool>() && o["HitEnemyAttack"].get<bool>(); }},
        {"a ride platform",
         [](const json& o) {
             return o["Ride"].get<bool>() && !o["RideBreak"].get<bool>() && o["HitEnemyAttack"].get<bool>();
         }},
        {"a ride-break trap",
         [](const json& o) {
             // RideBreak separates the trap from the platform above, and the trap must have a
             // break attack, or stepping on it would have no effect of its own.
             return o["Ride"].get<bool>() && o["RideBreak"].get<bool>() && o["AttackId"] != -1;
         }},
        {"a timed bomb with a break attack",
         [](const json& o) { return !o["Ride"].get<bool>() && o["LifeTime"] > 0 && o["AttackId"] != -1; }},
        {"an object both sides can hit",
         [](const json& o) { return o["HitAttack"].get<bool>() && o["HitEnemyAttack"].get<bool>(); }},
        {"a shield", [](const json& o) { return o["Resource"] == "Shield"; }},
    };
    for (const Kind& k : kinds)
        EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), k.is)) << "no object that is " << k.what;
}

TEST(SampleContent, CommonParametersMakeAPlayableBattle) {
    const MasterSet& set = Sample();
    const json& common = set["Common"];
    // Fatal, because value() throws on anything but an object, and the rest of the test reads
    // through it.
    ASSERT_TRUE(common.is_object());
    // Relative: the client takes them on the API server it is configured for.
    const std::string pages = "/pages/";
    // The links are compared as whole strings, so an address with a host in front fails even if
    // its path is right.
    std::pair<const char*, std::string> links[] = {
        {"TermsUrl", pages + "terms"},
        {"PolicyUrl", pages + "privacy"},
        {"CompanyUrl", pages + "company"},
        {"LawUrl", pages + "law"},
        {"AuctionRuleUrl", pages + "auction-rules"},
        {"AboutRankBattleUrl", pages + "rank-battle"},
        {"HomeBannerUrl", pages + "banner"},
        {"HomeBannerImgUrl", pages + "banner.png"},
        {"DiscordUrl", pages + "chat"},
        {"Store_Android", pages + "store"},
    };
    for (auto& [key, url] : links)
        EXPECT_EQ(common.value(key, std::string()), url) << key;
    EXPECT_EQ(common.value("Version_Android", std::string()), "1.0.0");

    // A missing key reads as 0 and fails in the same way as a zero or negative value. This group
    // is read as decimals, the next one as integers.
    for (const char* key :
         {"MoveSpeed", "MoveInterval", "TurnTime", "CardSelectTime", "ChargeTime", "FieldResetTime_Crack",
          "FieldResetTime_Break", "FieldResetTime_Steal", "WaitingTime", "AuctionUpdate"})
        EXPECT_GT(common.value(key, 0.0), 0.0) << key;
    for (const char* key :
         {"MaxTurnCount", "MaxObjectCount", "CardTotalCost", "DeckCardMax", "DeckLegendMax"})
        EXPECT_GT(common.value(key, 0), 0) << key;
    EXPECT_FALSE(common.value("Recommends", json::array()).empty());
    EXPECT_FALSE(common.value("GachaGold", json::array()).empty());

    // Every card fits the cost budget on its own, and every character can fill a deck under the rarity
    // limits from its own attribute and the neutral cards.
    const int limits[] = {0,
                          common.value("DeckRareMaxBronze", 0),
                          common.value("DeckRareMaxSilver", 0),
                          common.value("DeckRareMaxGold", 0),
                          common.value("DeckRareMaxPlatinum", 0),
                          common.value("DeckRareMaxLegend", 0)};
    // A card above the total budget could not be in a deck even alone.
    for (const json& c : set.Records("Cards"))
        EXPECT_LE(c.value("Cost", 0), common.value("CardTotalCost", 0)) << "card " << c.value("CardId", 0);
    for (const json& chara : set.Records("Character")) {
        // `copies` counts how many cards the character could put in a deck if it took the
        // permitted number of every usable card. Legends are summed apart because a limit for the
        // whole deck applies to them as well.
        int attribute = chara.value("Attribute", 0), copies = 0, legends = 0;
        for (const json& c : set.Records("Cards")) {
            // The clamp keeps the index inside the six entries of `limits`. A card without a
            // rarity lands on entry 0, which allows no copies, so it cannot help to fill the deck.
            int a = c.value("Attribute", 0), rarity = std::clamp(c.value("Rarity", 0), 0, 5);
            if (a != 9 && a != attribute) continue;
            if (rarity == 5)
                legends += limits[5];
            else
                copies += limits[rarity];
        }
        // With 3 legend cards at 2 copies each, `legends` is 6; if DeckLegendMax is 4, only 4 of
        // them count towards the deck.
        copies += std::min(legends, common.value("DeckLegendMax", 0));
        EXPECT_GE(copies, common.value("DeckCardMax", 0)) << "character " << chara.value("CharaId", 0);
    }
}

TEST(SampleContent, EveryWordTheClientLooksUpIsThereInBothLanguages) {
    const MasterSet& set = Sample();
    Problems problems;
    // The scan writes its own problems into the same list, so a failure to read the sources shows
    // up in the report beside the missing texts.
    std::set<std::string> keys = ScanWordKeys(SourceDir() / "src", SourceDir() / "assets" / "ui", problems);
    // The key list is one long string split at white space, so the pieces of the literal must keep
    // the space at their end. Without it, "deck_updated " and "first_desc" would fuse into one key
    // that has no text. Keys found by the scan as well merge in the set.
    std::istringstream screenWords(kScreenWords);
    for (std::string key; screenWords >> key;)
        keys.insert(key);
    for (const std::string& key : keys)
        for (const char* lang : {"ja", "en"}) {
            const json* text = WordText(set, key, lang);
            // The order matters: the pointer is null when there is no text, and get<std::string>()
            // throws on a value that is not a string. An empty text counts as missing.
            if (!text || !text->is_string() || text->get<std::string>().empty())
                problems.push_back(key + ": no " + lang + " text");
        }
    EXPECT_TRUE(problems.empty()) << Report(problems);

    // the language choice lists one row per language of this entry
    ASSERT_NE(WordText(set, "language_name", "ja"), nullptr);
    EXPECT_EQ(*WordText(set, "language_name", "ja"), "日本語");
    EXPECT_EQ(*WordText(set, "language_name", "en"), "English");
}

TEST(SampleContent, WordTextsCarryTheirPlaceholders) {
    const MasterSet& set = Sample();
    Problems problems;
    for (const json& w : set.Records("Word")) {
        // Collects the placeholders of one word by language. Comparing sets leaves the order free,
        // so "{0} / {1}" and "{1} of {0}" agree, as word order differs between the languages.
        std::map<std::string, std::set<std::string>> byLang;
        for (const json& t : w["Data"])
            byLang[t.value("Lang", "")] = Placeholders(t.value("Text", ""));
        // A language that is absent gives an empty set here, so the entry is reported only if the
        // other language has placeholders. That both texts exist is the concern of other checks.
        if (byLang["ja"] != byLang["en"])
            problems.push_back(w.value("Name", "") + ": ja and en differ in placeholders");
    }
    for (auto& [key, count] : kValuedWords)
        for (const char* lang : {"ja", "en"}) {
            const json* text = WordText(set, key, lang);
            // A count of 1 expects {0} alone and a count of 2 expects {0} and {1}. The match is
            // exact, so an extra {2} fails just like a missing {1}.
            std::set<std::string> expected = {"{0}"};
            if (count == 2) expected.insert("{1}");
            if (!text || Placeholders(text->get<std::string>()) != expected)
                problems.push_back(std::string(key) + " (" + lang + "): needs exactly " +
                                   std::to_string(count) + " placeholder(s)");
        }
    EXPECT_TRUE(problems.empty()) << Report(problems);
}

TEST(SampleContent, NewsAndHelpComeInBothLanguages) {
    const MasterSet& set = Sample();
    std::map<int, std::set<std::string>> newsLanguages;
    // News has one record per language, and the records of one item share a NewsId, so grouping by
    // it shows which languages the item has.
    for (const json& n : set.Records("News"))
        newsLanguages[n.value("NewsId", 0)].insert(n.value("Lang", ""));
    // Without this an empty news list would pass, since the loop below would have nothing to
    // check.
    ASSERT_FALSE(newsLanguages.empty());
    for (auto& [id, langs] : newsLanguages)
        EXPECT_EQ(langs, (std::set<std::string>{"ja", "en"})) << "news " << id;

    const json& ja = set.Records("Help_ja");
    const json& en = set.Records("Help_en");
    ASSERT_FALSE(ja.empty());
    // Sets of ids, so the two help documents may list their entries in different orders.
    auto ids = [](const json& list) {
        std::set<int> s;
        for (const json& h : list)
            s.insert(h.value("Id", 0));
        return s;
    };
    EXPECT_EQ(ids(ja), ids(en)) << "every help entry in both languages";
    for (const json* list : {&ja, &en}) {
        // Reset for each language, so both documents need a picture and a link of their own. The
        // two may sit in different entries.
        bool picture = false, link = false;
        for (const json& h : *list) {
            std::string desc = h.value("Description", ""), images = h.value("Images", "");
            picture = picture || Contains(desc, "<img>");
            // "{api}" stands for the API server's address, whatever its host and port.
            link = link || Contains(desc, "{api}/pages/");
            EXPECT_FALSE(h.value("Summary", "").empty()) << "help " << h.value("Id", 0);
            // Images holds paths separated by newlines. For "Images/Help/a.png\nImages/Help/b.png"
            // the first round takes characters 0 to 16, finds the newline at 17 and goes on at 18;
            // the second finds no newline and takes the rest. An empty string skips the loop, but
            // a trailing newline leaves an empty last name, which `<=` lets through so that it
            // fails the prefix test.
            for (size_t start = 0; !images.empty() && start <= images.size();) {
                size_t end = images.find('\n', start);
                std::string name =
                    images.substr(start, end == std::string::npos ? std::string::npos : end - start);
                // rfind with position 0 can match only at the start, so this is a test for the
                // prefix.
                EXPECT_EQ(name.rfind("Images/Help/", 0), 0u) << "help " << h.value("Id", 0) << ": " << name;
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        EXPECT_TRUE(picture) << "help needs pictures";
        EXPECT_TRUE(link) << "help needs links";
    }
}

TEST(SampleContent, WordScannerReadsLookupsInCodeAndLayouts) {
    // Besides plain lookups the cases fix what must be ignored: declarations, keys held in
    // variables, literals joined with something else, and longer names that merely contain
    // GetWordData. With a language in front, the second argument is the key, and escapes in the
    // literal are resolved, so say \"hi\" becomes a key with plain quotes.
    struct Case {
        const char* source;
        std::vector<std::string> keys;
    } cases[] = {
        {R"(Title->SetText(dm.GetWordData("scene_deck"));)", {"scene_deck"}},
        {R"(GetWordData ( "a" ) + GetWordData("b"))", {"a", "b"}},
        {R"(dm.GetWordData(user.Lang, "common_ok"))", {"common_ok"}},
        {R"(dm.GetWordData("ja", "common_ok"))", {"common_ok"}},
        {R"(GetWordDataWithValue("deck_err_gold", std::to_string(limit)))", {"deck_err_gold"}},
        {R"(GetWordDataWithValue("gacha_draw", Cost(f(1, 2)), "10"))", {"gacha_draw"}},
        {R"(std::string GetWordData(const std::string& Name);)", {}},
        {R"(GetWordData(key); GetWordData("x" + suffix); MyGetWordData("no"); GetWordDataCount("no"))", {}},
        {R"(GetWordData("say \"hi\""))", {"say \"hi\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordKeysInSource(c.source), c.keys) << c.source;

    // Covers nested children and mixed behaviours: the bare string "LocalizeText" has no Name and
    // gives no key, and the Name of another behaviour type is not taken for one.
    json layout = json::parse(R"({"name": "DeckScene", "children": [
        {"name": "Title", "kind": "Text", "behaviours": [{"type": "LocalizeText", "Name": "scene_deck"}]},
        {"name": "Box", "children": [{"name": "Ok", "behaviours": ["LocalizeText", {"type": "Other", "Name": "x"},
                                                                  {"type": "LocalizeText", "Name": "common_ok"}]}]}
    ]})");
    // Vectors are compared, so the order counts too: the key of the first child comes before the
    // one nested in the second.
    EXPECT_EQ(WordKeysInLayout(layout), (std::vector<std::string>{"scene_deck", "common_ok"}));
}

#ifdef TM_MASTERGEN
// Built only if TM_MASTERGEN is defined, which must be a string literal with the path of the
// generator program.
TEST(SampleContent, GeneratedBenchmarkSetHasTheSameFormsAndReferences) {
    // The generator runs twice into separate directories so that the two outputs can be compared
    // below.
    TempDir first, second;
    for (const TempDir* dir : {&first, &second}) {
        // Both paths are quoted because they may contain spaces. Only standard output is dropped,
        // so error messages of the generator still appear in the test log.
        std::string command =
            std::string("\"") + TM_MASTERGEN + "\" \"" + dir->Path().string() + "\" > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Only the first output is loaded and checked; the byte comparison below carries the result
    // over to the second.
    MasterSet set = Load(first.Path());
    EXPECT_TRUE(set.problems.empty()) << Report(set.problems);
    Problems forms = CheckForms(set), references = CheckReferences(set);
    EXPECT_TRUE(forms.empty()) << Report(forms);
    EXPECT_TRUE(references.empty()) << Report(references);
    EXPECT_EQ(set.Records("Cards").size(), 2000u);
    EXPECT_EQ(set.Records("CardWord").size(), 2000u);
    EXPECT_EQ(set.Records("Attacks").size(), 2000u);
    EXPECT_EQ(set.Records("Timelines").size(), 3000u);
    EXPECT_EQ(set.Records("Word").size(), 3000u);

    size_t total = 0;
    // The document names serve directly as file names in both directories.
    for (const auto& name : kDocumentNames) {
        bool okA = false, okB = false;
        std::string a = ReadFile(first / name, okA), b = ReadFile(second / name, okB);
        total += a.size();
        // Both reads must have succeeded, or two files that could not be read might pass as equal.
        EXPECT_TRUE(okA && okB && a == b) << name << " differs between two runs";
    }
    // `total` is the size in bytes of the first output alone. Together with the next line it keeps
    // the set between 3.5 and 5 million bytes, so a change to the generator that makes the records
    // much shorter or longer fails even when the record counts stay the same.
    EXPECT_GT(total, 3'500'000u);
    EXPECT_LT(total, 5'000'000u);
}
#endif
