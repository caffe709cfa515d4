// The card, deck and character request families against a real HTTP server on 127.0.0.1: the method,
// path and body of every operation, what reaches the success handler, the numeric-text leniency, answers
// that cannot be read (the error handler, never silence), and the local conversions and containers.
#include "api/CharacterRequest.h"
#include "api/UserCardRequest.h"
#include "masterdata/DataManager.h"
#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TestHttpServer;

namespace {

// Drives the card, deck and character operations and checks what they send and what they hand
// back. The first tests need no server: they compare conversions and containers with literal
// lists, for which Copies builds one deck entry per id. The HTTP tests share a server that gives
// every path the same reply, so a wrong path shows up in the recorded request and not as a 404.
// Such a test sets the reply with Answer, starts an operation whose handlers set a flag, and calls
// Await, which steps frames and returns the last request. Status, reply and recorded bodies are
// shared with the server's thread under the mutex.
std::vector<st_SingleDeckCard> Copies(std::initializer_list<int32_t> ids) {
    std::vector<st_SingleDeckCard> out;
    for (int32_t id : ids)
        out.push_back({id});
    return out;
}

TEST(CardConversionsTest, CopiesGroupByCardInFirstAppearanceOrderAndComeBackGrouped) {
    struct Case {
        const char* what;
        std::vector<st_SingleDeckCard> copies;
        std::vector<st_SingleCard> cards;
        // Differs from copies when equal ids were not adjacent: 5, 5, 7, 5 becomes three of 5 and
        // one of 7, which expands to 5, 5, 5, 7. The counts survive the round trip, the
        // interleaving does not.
        std::vector<st_SingleDeckCard> back;
    } cases[] = {
        {"5, 5, 7, 5", Copies({5, 5, 7, 5}), {{5, 3, false}, {7, 1, false}}, Copies({5, 5, 5, 7})},
        {"no copies", {}, {}, {}},
        {"one copy", Copies({9}), {{9, 1, false}}, Copies({9})},
        {"first seen decides the order",
         Copies({7, 5, 7}),
         {{7, 2, false}, {5, 1, false}},
         Copies({7, 7, 5})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertSingleDeckCardToSingleCard(c.copies), c.cards) << c.what;
        // Starts from the expected cards, not from the result of the line above, so a failure in
        // one direction does not hide or cause one in the other.
        EXPECT_EQ(ConvertSingleCardToSingleDeckCard(c.cards), c.back) << c.what;
    }
    // A card entry of quantity 0 gives no copy.
    EXPECT_TRUE(ConvertSingleCardToSingleDeckCard({{4, 0, true}}).empty());
}

TEST(CardContainersTest, SerialsOfOneCardKeepListOrder) {
    CardSerialNumbers serials;
    // The second number is the serial and the third the card id. Card 5 gets serial 30 before 20,
    // so a result sorted by serial would fail the checks below.
    serials.Add({1, 30, 5});
    serials.Add({2, 10, 7});
    serials.Add({3, 20, 5});
    std::vector<st_singleSerial> five = serials.GetSerials(5);
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(five[0].serial_number, 30);
    EXPECT_EQ(five[1].serial_number, 20);
    // An id without copies gives an empty list, not an error.
    EXPECT_TRUE(serials.GetSerials(8).empty());
}

// No server is involved here; HeadlessTest is the base because the test expects a log line.
class CharacterContainerTest : public HeadlessTest {};

TEST_F(CharacterContainerTest, AMissingCharacterIsTheMinusOneRecordAndALogLine) {
    CharacterContainer c;
    c.SetSingleCharacter({2, 150, 2});
    // A second entry with the same id does not replace the first: the lookup below still finds
    // 150, not 999.
    c.SetSingleCharacter({2, 999, 9});
    EXPECT_EQ(c.GetCharacter(2).experience, 150); // the first entry with that id
    // Announced before the lookup, because GetCharacter logs during the call itself.
    ExpectError("キャラクターIDが見つかりません");
    SingleCharacter none = c.GetCharacter(4);
    // Callers can recognise a failed lookup only by this id; experience 0 and level 0 alone could
    // also be read as a beginner's values.
    EXPECT_EQ(none.character_id, -1);
    EXPECT_EQ(none.experience, 0);
    EXPECT_EQ(none.level, 0);
}

// ---- over HTTP ----

class CardRequestsTest : public HeadlessTest {
protected:
    void SetUp() override {
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            bodies.push_back(req.body); // read after routing: the recorder before it sees none
            res.status = status;
            res.set_content(body, "application/json");
        };
        auto& s = server.Server();
        // The pattern matches every path for each of the four methods, so the tests have to assert
        // method and path themselves.
        s.Get(".*", answer);
        s.Post(".*", answer);
        s.Put(".*", answer);
        s.Delete(".*", answer);
        server.Start();
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        // The manager is made to exist before an operation can hand it a task.
        GameManager::Ensure();
        App().Credentials().Set(GameManager::tokenName, "token-1");
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    // The reply stays in force until the next call, so one Answer can serve several requests. The
    // lock is needed because the server's handler reads both values on its own thread.
    void Answer(int s, std::string b) {
        std::lock_guard<std::mutex> lock(mutex);
        status = s;
        body = std::move(b);
    }
    // Steps frames until the handler has run (hard limit), then returns the last request seen.
    TestHttpServer::Seen Await(const bool& done) {
        // done is taken by reference, so the change made by the handler is seen while frames run.
        // The check is EXPECT because the ASSERT macros need a function returning void; after a
        // timeout the caller carries on with whatever was recorded.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        auto seen = server.Requests();
        if (seen.empty()) return {};
        TestHttpServer::Seen last = seen.back();
        std::lock_guard<std::mutex> lock(mutex);
        // The server's own record was made before the body was read, so the body is filled in from
        // the handler's list. The two last entries belong together as long as a test sends one
        // request at a time.
        if (!bodies.empty()) last.body = bodies.back();
        return last;
    }
    // Text that is no JSON gives a discarded value, which the is_object check of the deck test
    // turns into a readable failure.
    static nlohmann::json Body(const TestHttpServer::Seen& s) {
        return nlohmann::json::parse(s.body, nullptr, false);
    }

    TestHttpServer server;
    std::mutex mutex;
    int status = 200;
    std::string body = "{}";
    std::vector<std::string> bodies;
};

TEST_F(CardRequestsTest, TheCardListReadsNumericTextsAndKeepsAnswerOrder) {
    // The ids come as 12, then 4, so a list sorted by id would fail the comparison at the end. The
    // first entry writes its numbers as texts, the second as plain numbers.
    Answer(200, R"([{"card_id": "12", "quantity": "3", "item_new": true},
                    {"card_id": 4, "quantity": 1, "item_new": false}])");
    bool done = false;
    std::vector<st_SingleCard> got;
    UserCardRequest::GetCardListFromApi(
        [&](std::vector<st_SingleCard> cards) {
            got = std::move(cards);
            done = true;
        },
        [&](const std::string&) { done = true; });
    auto seen = Await(done);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/cards");
    EXPECT_EQ(seen.headers.find("Authorization")->second, "Bearer token-1");
    EXPECT_EQ(got, (std::vector<st_SingleCard>{{12, 3, true}, {4, 1, false}}));
}

TEST_F(CardRequestsTest, AnswersOfTheWrongShapeReachTheErrorHandler) {
    struct Case {
        const char* what;
        std::string answer;
    } cases[] = {
        {"not a list", R"({"card_id": 1})"},
        {"a missing quantity", R"([{"card_id": 1, "item_new": false}])"},
        {"item_new as a text", R"([{"card_id": 1, "quantity": 1, "item_new": "true"}])"},
        {"a card id that is no number", R"([{"card_id": "five", "quantity": 1, "item_new": false}])"},
        {"not JSON", "<html>"},
    };
    // Each reply has status 200, so the transfer succeeds and the failure can come only from
    // decoding.
    for (const Case& c : cases) {
        Answer(200, c.answer);
        ExpectError("応答を読み取れません");
        bool done = false, succeeded = false;
        std::string message;
        // Success sets done as well, so a wrongly accepted answer ends the wait and is then caught
        // through succeeded.
        UserCardRequest::GetCardListFromApi([&](std::vector<st_SingleCard>) { done = succeeded = true; },
                                            [&](const std::string& m) {
                                                message = m;
                                                done = true;
                                            });
        Await(done);
        EXPECT_FALSE(succeeded) << c.what;
        // The handler's sentence is longer than the logged text expected above, so this check
        // cannot be met by the log wording alone.
        EXPECT_NE(message.find("応答を読み取れませんでした"), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(CardRequestsTest, CollectionAndDeckErrorsHandOverOnlyTheServersMessage) {
    // 409 is an ordinary refusal. By WebRequest's contract a 401 would start a token renewal and a
    // 403 would also raise the maintenance popup.
    Answer(409, R"({"message": "選択中のデッキは削除できません。"})");
    ExpectError("409");
    bool done = false;
    std::string message;
    UserCardRequest::DeleteDeck(
        3, [&] { done = true; },
        [&](const std::string& m) {
            message = m;
            done = true;
        });
    auto seen = Await(done);
    EXPECT_EQ(seen.method, "DELETE");
    EXPECT_EQ(seen.path, "/decks/3");
    // Full equality shows that neither the status code nor any prefix is added to the server's
    // text.
    EXPECT_EQ(message, "選択中のデッキは削除できません。");
}

TEST_F(CardRequestsTest, DeckWritesSendTheirBodies) {
    // The fields are deck id, name, character id and the attack, support and special counts; 20 +
    // 6 + 4 matches the 30 cards built below. The id 77 is set on purpose: creating a deck must
    // leave it out, updating one must put it into the path.
    st_SingleDeck deck{77, "炎のデッキ", 2, 20, 6, 4};
    std::vector<st_SingleDeckCard> thirty;
    // The ids run from 1001 to 1010 three times over, so position 0 holds 1001 and position 29
    // holds 1001 + 9 = 1010.
    for (int i = 0; i < 30; ++i)
        thirty.push_back({1001 + i % 10});

    // A new deck: 30 card ids in deck order, the types, and no deck id.
    bool done = false;
    UserCardRequest::SendNewDeck(
        deck, thirty, [&] { done = true; }, [&](const std::string&) { done = true; });
    auto seen = Await(done);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/decks");
    nlohmann::json b = Body(seen);
    ASSERT_TRUE(b.is_object()) << seen.body;
    EXPECT_EQ(b["cards"].size(), 30u);
    EXPECT_EQ(b["cards"][0], 1001);
    EXPECT_EQ(b["cards"][29], 1010);
    EXPECT_EQ(b["character_id"], 2);
    EXPECT_EQ(b["deck_name"], "炎のデッキ");
    EXPECT_EQ(b["types"], (nlohmann::json{{"attack", 20}, {"support", 6}, {"special", 4}}));
    EXPECT_FALSE(b.contains("deck_id"));
    // The search in the raw text covers nested objects too, where contains looks only at the top
    // level.
    EXPECT_EQ(seen.body.find("deck_id"), std::string::npos);
    // Keys in the order the server documents.
    EXPECT_LT(seen.body.find("character_id"), seen.body.find("deck_name"));
    // Order is checked on the text because nlohmann::json sorts the keys of an object, so the
    // parsed body no longer shows how they were sent.
    EXPECT_LT(seen.body.find("cards"), seen.body.find("types"));

    // A changed deck goes to its own path.
    done = false;
    UserCardRequest::SendUpdateDeck(
        deck, Copies({5, 5, 7}), [&] { done = true; }, [&](const std::string&) { done = true; });
    seen = Await(done);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.path, "/decks/77");
    // The list goes out one id per copy: the two 5s are not merged into a quantity.
    EXPECT_EQ(Body(seen)["cards"], (nlohmann::json{5, 5, 7}));
}

TEST_F(CardRequestsTest, TheSelectedDeckHandsTheSentIdOverWithoutReadingTheAnswer) {
    // If the operation tried to decode this text, the error handler would run and got would stay
    // 0.
    Answer(200, "this is not JSON");
    bool done = false;
    int32_t got = 0;
    UserCardRequest::SendSelectedDeck(
        12,
        [&](int32_t id) {
            got = id;
            done = true;
        },
        [&](const std::string&) { done = true; });
    auto seen = Await(done);
    EXPECT_EQ(got, 12);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.path, "/users/me/settings");
    // The exact text shows that default_deck is the only setting sent and that it is a number, not
    // a text.
    EXPECT_EQ(seen.body, R"({"default_deck":12})");
}

TEST_F(CardRequestsTest, TheDeckListKeepsAnswerOrderAndReadsNumericTexts) {
    // Deck 10 stands before deck 2, so an order by numeric id would fail the checks below. Either
    // notation of a number must give the same record: "18" is read as 18, just like the plain 8.
    Answer(200, R"({"10": {"deck_id": 10, "deck_name": "B", "character_id": "3",
                           "types": {"attack": "18", "support": 8, "special": 4}},
                    "2": {"deck_id": "2", "deck_name": "A", "character_id": 1,
                          "types": {"attack": 20, "support": 6, "special": 4}}})");
    bool done = false;
    std::vector<st_SingleDeck> decks;
    UserCardRequest::GetDeckListFromApi(
        [&](std::vector<st_SingleDeck> d) {
            decks = std::move(d);
            done = true;
        },
        [&](const std::string&) { done = true; });
    Await(done);
    ASSERT_EQ(decks.size(), 2u);
    EXPECT_EQ(decks[0], (st_SingleDeck{10, "B", 3, 18, 8, 4}));
    EXPECT_EQ(decks[1], (st_SingleDeck{2, "A", 1, 20, 6, 4}));

    // A deck without its types cannot be read.
    Answer(200, R"({"1": {"deck_id": 1, "deck_name": "A", "character_id": 1}})");
    ExpectError("応答を読み取れません");
    done = false;
    std::string message;
    UserCardRequest::GetDeckListFromApi([&](std::vector<st_SingleDeck>) { done = true; },
                                        [&](const std::string& m) {
                                            message = m;
                                            done = true;
                                        });
    Await(done);
    // The message has to name the missing field, so that a broken answer can be traced from the
    // message alone.
    EXPECT_NE(message.find("types"), std::string::npos) << message;
}

TEST_F(CardRequestsTest, ADecksCardsArriveOneEntryPerCopy) {
    Answer(200, R"([{"card_id": 5}, {"card_id": 5}, {"card_id": "7"}])");
    bool done = false;
    std::vector<st_SingleDeckCard> cards;
    UserCardRequest::GetDeckCardListFromApi(
        4,
        [&](std::vector<st_SingleDeckCard> c) {
            cards = std::move(c);
            done = true;
        },
        [&](const std::string&) { done = true; });
    auto seen = Await(done);
    EXPECT_EQ(seen.path, "/decks/4");
    // The answer carries no quantity; two entries with id 5 stay two copies, and the text "7"
    // becomes 7.
    EXPECT_EQ(cards, Copies({5, 5, 7}));
}

TEST_F(CardRequestsTest, SeeingACardTellsTheServerEvenWithoutHandlers) {
    UserCardRequest::SendCardCheck(1003);
    // There is no handler to wait for. The request is recorded before its answer is back, so the
    // second condition keeps the test going until the transfer has ended.
    ASSERT_TRUE(RunUntil([&] { return !server.Requests().empty() && App().Network().InFlight() == 0; }));
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.path, "/cards/1003");
}

TEST_F(CardRequestsTest, SendingOperationsUseTheirPathsAndHandOverTheWholeAnswer) {
    // The sendable copies.
    Answer(200, R"([{"unique_id": 31, "serial_number": 7, "card_id": 1003},
                    {"unique_id": 32, "serial_number": 123456, "card_id": 1004}])");
    bool done = false;
    CardSerialNumbers serials;
    UserCardRequest::GetCardSerialNumberList(
        [&](CardSerialNumbers s) {
            serials = std::move(s);
            done = true;
        },
        [&](const ResponseData&) { done = true; });
    auto seen = Await(done);
    EXPECT_EQ(seen.path, "/cards/send");
    ASSERT_EQ(serials.Count(), 2u);
    EXPECT_EQ(serials.All()[1].serial_number, 123456);

    // The fee, with and without the receiver.
    const char* feeAnswer =
        R"({"card_data": {"card_id": 1003, "paid_ark": 10.5, "free_ark": 200, "send_fee": 30},
                               "user": {"user_id": 9, "display_name": "カイ", "icon_uri": "http://x/icon"}})";
    Answer(200, feeAnswer);
    done = false;
    GetSendCardResponse fee;
    // Only the copy's id 31 goes into the path here; GetSendCardData below adds the receiver 9 as
    // a further part and reads the same kind of answer.
    UserCardRequest::GetSendCardFee(
        31,
        [&](GetSendCardResponse r) {
            fee = r;
            done = true;
        },
        [&](const ResponseData&) { done = true; });
    seen = Await(done);
    EXPECT_EQ(seen.path, "/cards/send/31");
    // 10.5 would become 10 if the amount passed through an integer.
    EXPECT_DOUBLE_EQ(fee.card_data.paid_ark, 10.5);
    EXPECT_DOUBLE_EQ(fee.card_data.send_fee, 30);
    EXPECT_EQ(fee.user.display_name, "カイ");

    done = false;
    UserCardRequest::GetSendCardData(
        31, 9, [&](GetSendCardResponse) { done = true; }, [&](const ResponseData&) { done = true; });
    EXPECT_EQ(Await(done).path, "/cards/send/31/9");

    done = false;
    // The fee answer is still in force: the success handler takes no value, so the reply's content
    // does not matter here.
    UserCardRequest::PostSendCard(
        31, 9, [&] { done = true; }, [&](const ResponseData&) { done = true; });
    seen = Await(done);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/cards/send/31/9");
    // The receiver is sent twice, as the last part of the path and as target_id in the body.
    EXPECT_EQ(seen.body, R"({"target_id":9})");

    // A refusal reaches the handler whole.
    Answer(409, R"({"message": "デッキで使っているカードは送れません。"})");
    ExpectError("409");
    done = false;
    ResponseData error;
    UserCardRequest::PostSendCard(
        31, 9, [&] { done = true; },
        [&](const ResponseData& r) {
            error = r;
            done = true;
        });
    Await(done);
    EXPECT_TRUE(error.Error);
    // The sending operations pass on the ResponseData with its code and error flag, where
    // DeleteDeck hands over the message text only.
    EXPECT_EQ(error.ResponseCode, 409);
    EXPECT_EQ(error.Response, "デッキで使っているカードは送れません。");
}

TEST_F(CardRequestsTest, HistoriesReadTheirDatesAndAnUnknownCategorySendsNothing) {
    Answer(200, R"([{"history_id": "41", "user_id": 3, "card_id": 1003, "created_at": "2026-04-01T03:00:00Z",
                     "target": {"user_id": "9", "icon_uri": "https://x/9.png", "display_name": "カイ"}}])");
    struct Case {
        HistoryCategory category;
        const char* path;
    } cases[] = {{HistoryCategory::SEND_HISTORY, "/cards/history/send"},
                 {HistoryCategory::RECEIVE_HISTORY, "/cards/history/receive"}};
    for (const Case& c : cases) {
        bool done = false;
        std::vector<st_CardHistroy> list;
        UserCardRequest::SendCardHistory(
            c.category,
            [&](std::vector<st_CardHistroy> l) {
                list = std::move(l);
                done = true;
            },
            [&](const ResponseData&) { done = true; });
        EXPECT_EQ(Await(done).path, c.path);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].history_id, 41);
        EXPECT_EQ(list[0].target.user_id, 9);
        EXPECT_EQ(list[0].target.display_name, "カイ");
        // 2026-04-01 is day 20544 after 1970-01-01; 20544 * 86400 = 1775001600, and three hours
        // add 10800, which gives 1775012400.
        EXPECT_EQ(TimeUtil::GetUnixTime(list[0].created_at), 1775012400.0);
    }

    bool called = false;
    UserCardRequest::SendCardHistory(
        static_cast<HistoryCategory>(2), [&](std::vector<st_CardHistroy>) { called = true; },
        [&](const ResponseData&) { called = true; });
    // This catches a request started within the call; the three frames that follow give a deferred
    // one time to appear.
    EXPECT_EQ(App().Network().InFlight(), 0u);
    Frames(3);
    EXPECT_FALSE(called);
    // The two requests are those of the loop above.
    EXPECT_EQ(server.Requests().size(), 2u);

    // A date that is no date cannot be read.
    Answer(200, R"([{"history_id": 1, "user_id": 3, "card_id": 1, "created_at": "yesterday",
                     "target": {"user_id": 9, "icon_uri": "", "display_name": ""}}])");
    ExpectError("応答を読み取れません");
    bool failed = false;
    UserCardRequest::SendCardHistory(
        HistoryCategory::SEND_HISTORY, [&](std::vector<st_CardHistroy>) {},
        [&](const ResponseData& r) { failed = r.Error; });
    EXPECT_TRUE(RunUntil([&] { return failed; }));
}

TEST_F(CardRequestsTest, CharactersGetTheirLevelsFromTheLevelTable) {
    DataManager& data = DataManager::Ensure();
    ASSERT_TRUE(data.SetCharacterMasterFromJson(Testing::ReadMaster("Character")));
    const CharacterDetail first = data.Characters().front();
    // With at least three rows the second level is not the highest, so finding it cannot be the
    // result of merely running to the end of the table.
    ASSERT_GE(first.Params.size(), 3u);
    int32_t exp = first.Params[1].Exp; // exactly the second level's threshold
    // The level 99 is a decoy, and the second entry has no level at all, so decoding must not
    // depend on that field. Both entries carry the same character id and both stay in the
    // container.
    Answer(200, nlohmann::json::array({{{"character_id", first.CharaId}, {"experience", exp}, {"level", 99}},
                                       {{"character_id", first.CharaId}, {"experience", 0}}})
                    .dump());
    bool done = false;
    CharacterContainer got;
    CharacterRequest::GetCharacters(
        [&](CharacterContainer c) {
            got = std::move(c);
            done = true;
        },
        [&](const ResponseData&) { done = true; });
    auto seen = Await(done);
    EXPECT_EQ(seen.path, "/characters");
    ASSERT_EQ(got.Count(), 2u);
    // Experience equal to a threshold already counts as that level; with 0 experience the next
    // check expects the first row's level.
    EXPECT_EQ(got.All()[0].level, first.Params[1].Lv); // computed, the answer's "level" is not read
    EXPECT_EQ(got.All()[1].level, first.Params[0].Lv);

    Answer(500, R"({"message": "boom"})");
    ExpectError("500");
    done = false;
    ResponseData error;
    CharacterRequest::GetCharacters([&](CharacterContainer) { done = true; },
                                    [&](const ResponseData& r) {
                                        error = r;
                                        done = true;
                                    });
    Await(done);
    EXPECT_EQ(error.ResponseCode, 500);
    EXPECT_EQ(error.Response, "boom");
}

} // namespace
