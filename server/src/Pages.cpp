/*
 * Builds the server's non-API answers and registers their routes. The bilingual page texts are
 * assembled once from the game rules and the rank ladder and kept in a shared map; a request for a
 * page looks its name up there and is rendered to HTML on the spot. The banner is likewise drawn
 * once and copied into each answer. Master documents take the other path: their file is opened and
 * read anew on each request. The two status routes read the context's clock when they are called.
 * The handlers outlive the registering function, so they hold shared pointers or a reference to
 * the context.
 */
#include "Pages.h"

#include "Pictures.h"
#include "Ranks.h"
#include "Schema.h"

#include <fstream>
#include <map>

namespace Tallowmere::Server {

namespace {

// One page in both languages. The titles point at string literals, while the bodies are strings
// because some are put together with numbers and tables. Both go into the page as they stand, so
// they must already be valid HTML.
struct PageText {
    const char* titleJa;
    const char* titleEn;
    std::string bodyJa;
    std::string bodyEn;
};

// Replaces characters in a single pass over the input, so the ampersand of an entity just written
// is not escaped again: "A<B" becomes "A&lt;B". Bytes of multi-byte UTF-8 characters never equal
// these ASCII characters and pass through whole. The single quote is left as it is, so an
// attribute filled with the result needs double quotes.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Puts both languages into one document, Japanese first, each in a section with its own lang
// attribute, so no language has to be chosen per request. Nothing is escaped here; text that comes
// from data has to go through Escape before it reaches a body, as RankTable does.
std::string Html(const PageText& p) {
    // The explicit std::string at the front makes the whole chain of + a string concatenation; the
    // titles are plain character pointers and could not be added to a literal.
    return std::string("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>") +
           p.titleJa + " / " + p.titleEn +
           " - Tallowmere</title><style>"
           "body{font-family:'Noto Sans CJK JP',sans-serif;max-width:46em;margin:2em auto;padding:0 1em;"
           "line-height:1.7;color:#2b2233;background:#fbf7ef}"
           "h1{color:#7a3e12;border-bottom:2px solid #e3b35b}h2{color:#7a3e12;margin-top:2em}"
           "section{margin-bottom:2.5em}table{border-collapse:collapse}td,th{border:1px solid #d9c9a8;"
           "padding:.2em .6em}footer{color:#8a7d6b;font-size:.85em;margin-top:3em}</style></head><body>"
           "<section lang=\"ja\"><h1>" +
           p.titleJa + "</h1>" + p.bodyJa + "</section><section lang=\"en\"><h1>" + p.titleEn + "</h1>" +
           p.bodyEn + "</section><footer>Tallowmere sandbox server</footer></body></html>\n";
}

// Makes one row per entry of Ladder(), in its order. The highest rank shows "-" for promotion and
// rank 1 shows "-" for relegation, since there is no rank beyond them to move to.
std::string RankTable(bool en) {
    std::string t = en ? "<table><tr><th>Rank</th><th>Promotion at</th><th>Relegation at or below</th></tr>"
                       : "<table><tr><th>ランク</th><th>昇格ポイント</th><th>降格ポイント（以下）</th></tr>";
    for (const RankInfo& r : Ladder())
        t += "<tr><td>" + Escape(en ? r.nameEn : r.nameJa) + "</td><td>" +
             (r.id == HighestRank() ? std::string("-") : std::to_string(r.promotionPoints)) + "</td><td>" +
             (r.id == 1 ? std::string("-") : std::to_string(r.relegationPoints)) + "</td></tr>";
    return t + "</table>";
}

// The keys are the last part of the address under /pages/, so a new key may hold only lowercase
// letters and hyphens, or the route's pattern cannot capture it. Numbers from the rules are
// written into the text here, once; a later change of the rules does not show until the pages are
// built again.
std::map<std::string, PageText> MakePages(const ServerContext& ctx) {
    const GameRules& g = ctx.rules;
    std::map<std::string, PageText> pages;
    // Neighbouring literals join into one string, so a tag may be split across two of them, "</"
    // at the end of one and "p>" at the start of the next. Keep the pieces in order when
    // rewrapping the text.
    pages["terms"] = {
        "利用規約", "Terms of use",
        "<p>"
        "Tallowmere（以下「本ゲーム」）をご利用いただく前に、この規約をお読みください。本ゲームを利用した時点"
        "で、"
        "この規約に同意したものとみなします。</"
        "p><ol><li>アカウントは一人一つまでです。第三者への譲渡や売買はできません。</li>"
        "<li>不正なツールの使用、対戦の妨害、他のプレイヤーへの迷惑行為を禁止します。</li>"
        "<li>ゲーム内のカード、アイテム、ARK は本ゲームの中でのみ使えるもので、換金はできません。</li>"
        "<li>このサーバーは試験用の環境です。データは予告なく初期化されることがあります。</li></ol>",
        "<p>Please read these terms before you play Tallowmere (\"the game\"). By playing, you agree to "
        "them.</p><ol>"
        "<li>One account per person. Accounts may not be handed over or sold.</li>"
        "<li>Cheating tools, disrupting battles and harassing other players are forbidden.</li>"
        "<li>Cards, items and ARK exist only inside the game and cannot be exchanged for money.</li>"
        "<li>This server is a sandbox: its data may be reset without notice.</li></ol>"};
    pages["privacy"] = {"プライバシーポリシー", "Privacy policy",
                        "<p>"
                        "本ゲームが保存するのは、メールアドレス、表示名、アイコン、認証済みの電話番号、対戦の"
                        "記録と所持品だけです。</p>"
                        "<ul><li>パスワードは復元できない形（argon2id）でのみ保存します。</"
                        "li><li>ログイン用のトークンや認証コードは"
                        "ハッシュとしてのみ保存します。</"
                        "li><li>保存した情報は本ゲームの運営にのみ使い、第三者に提供しません。</li></ul>",
                        "<p>The game keeps only your mail address, display name, icon, verified phone "
                        "number, battle records and what "
                        "you own.</p><ul><li>Passwords are stored only as one-way argon2id "
                        "hashes.</li><li>Sign-in tokens and codes "
                        "are stored only as hashes.</li><li>What we keep serves only to run the game and is "
                        "never passed on.</li></ul>"};
    pages["company"] = {
        "運営会社", "About us",
        "<p>Tallowmere "
        "開発チーム</p><p>ろうそくの灯る街タロウメアを舞台にしたカードバトルを作っています。</p>",
        "<p>The Tallowmere team</p><p>We make card battles set in Tallowmere, the city of candles.</p>"};
    pages["law"] = {"特定商取引法に基づく表記", "Legal notice",
                    "<table><tr><th>販売事業者</th><td>Tallowmere "
                    "開発チーム</td></tr><tr><th>販売価格</th><td>ARK ショップの各商品に表示"
                    "</td></tr><tr><th>支払方法</th><td>外部決済サービス</td></tr><tr><th>提供時期</"
                    "th><td>決済完了後ただちに</td></tr>"
                    "<tr><th>返品</th><td>デジタル商品の性質上、返品には応じられません。</td></tr></table>",
                    "<table><tr><th>Seller</th><td>The Tallowmere team</td></tr><tr><th>Prices</th><td>Shown "
                    "with each pack of "
                    "the ARK shop</td></tr><tr><th>Payment</th><td>An outside payment "
                    "service</td></tr><tr><th>Delivery</th>"
                    "<td>At once after payment</td></tr><tr><th>Returns</th><td>Digital goods cannot be "
                    "returned.</td></tr>"
                    "</table>"};
    pages["auction-rules"] = {
        "オークションのルール", "Auction rules",
        "<ul><li>オークションの価格は開始価格から一定時間ごとに下がっていきます。</"
        "li><li>入札は現在の価格以下で行えます。"
        "終了時に、高い入札から順に落札となります。</li><li>落札できなかった分の ARK は返却されます。</li>"
        "<li>開始前の入札は取り消せます。</li></ul>",
        "<ul><li>An auction's price starts high and falls step by step over time.</li><li>You may bid at or "
        "below the "
        "current price; at the end the highest bids win first.</li><li>ARK of bids that do not win comes "
        "back.</li>"
        "<li>A bid can be cancelled before the auction starts.</li></ul>"};
    // The limits come from the game rules, so the text follows the values the server plays by. The
    // division by 60 is a whole-number one: 600 seconds read as 10 minutes, 90 seconds as 1.
    pages["rank-battle"] = {
        "ランクマッチについて", "About ranked battles",
        "<p>ランクマッチはバトルポイントを1つ使って始めます。バトルポイントは最大" +
            std::to_string(g.maxBattlePoints) + "まで、" + std::to_string(g.battlePointSeconds / 60) +
            "分ごとに1つ回復します。</"
            "p><p>勝つとランクポイントが増え、負けると減ります。昇格ポイントに達すると"
            "次のランクに上がり、降格ポイント以下になると一つ下がります。シーズン中に初めて到達したランクでは"
            "報酬がもらえます。"
            "</"
            "p><p>"
            "シーズンが終わると順位に応じた報酬が配られ、ランクは最大4つ下がって次のシーズンが始まります。</"
            "p>" +
            RankTable(false),
        "<p>A ranked battle costs one battle point. You hold at most " + std::to_string(g.maxBattlePoints) +
            " and one comes back every " + std::to_string(g.battlePointSeconds / 60) +
            " minutes.</p><p>A win raises your rank points and a loss lowers them. Reaching a rank's "
            "promotion points "
            "takes you up a rank; falling to its relegation points takes you down one. The first time in a "
            "season "
            "that you reach a rank, you get its reward.</p><p>When a season ends, rewards go out by final "
            "ranking, and "
            "the next season starts up to four ranks lower.</p>" +
            RankTable(true)};
    // The picture address in both bodies must stay the same as the banner route registered in
    // RegisterPageRoutes.
    pages["banner"] = {
        "ランクマッチ開催中", "Ranked season now on",
        "<p><img src=\"/pages/banner.png\" alt=\"\" "
        "style=\"max-width:100%\"></p><p>今シーズンのランクマッチで上位を"
        "目指しましょう。順位に応じてガチャポイントや ARK がもらえます。</p>",
        "<p><img src=\"/pages/banner.png\" alt=\"\" style=\"max-width:100%\"></p><p>Climb the ranking "
        "of this season: the best players win gacha points and ARK.</p>"};
    pages["store"] = {
        "アプリの更新", "Update the game",
        "<p>新しいバージョンの Tallowmere が出ています。開発版ではソースから組み立て直してください"
        "（<code>./tm build</code>）。</p>",
        "<p>A new version of Tallowmere is out. In the developer edition, build it again from the "
        "sources (<code>./tm build</code>).</p>"};
    pages["chat"] = {
        "プレイヤーチャット", "Players' chat",
        "<p>プレイヤー同士の交流の場です。デッキの相談や対戦相手探しにどうぞ。</"
        "p><ul><li>ほかのプレイヤーを尊重しましょう。"
        "</li><li>アカウントやパスワードの情報は絶対に書き込まないでください。</li></ul>",
        "<p>The place where players meet: talk about decks and find opponents.</p><ul><li>Respect the "
        "other players.</li><li>Never post account or password details.</li></ul>"};
    return pages;
}

} // namespace

// Handlers that capture ctx hold a reference, so the context must live as long as the router can
// call them.
void RegisterPageRoutes(Router& router, ServerContext& ctx) {
    // Shared by the documents, the pages and the banner: open to anyone and marked as not part of
    // the API.
    RouteOptions files;
    files.access = Access::Anyone;
    files.api = false;

    // The captured name can hold only letters and underscores, so neither a dot nor a slash
    // reaches DocumentFile. The form "<name>.json" that DocumentFile also knows cannot be captured
    // here.
    router.Add("GET", R"(/public/([A-Za-z_]+))", files, [&ctx](Call& call) {
        auto file = ctx.master.DocumentFile(call.http.matches[1]);
        // The next line dereferences the optional, so the code relies on Fail leaving the handler.
        if (!file) Fail(404, {"そのマスターデータはありません。", "No such master document."});
        // Binary mode passes the bytes on unchanged. As the file is opened per request, a document
        // replaced on disk is served without a restart, although the rules read from it at start
        // stay as they were.
        std::ifstream in(*file, std::ios::binary);
        // A known name whose file cannot be opened gets the same answer as an unknown name.
        if (!in) Fail(404, {"そのマスターデータはありません。", "No such master document."});
        Reply r;
        r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    });

    // The map is built now, while the shared pointer captured by the handler keeps it alive after
    // this function returns; copies of the handler share the one map.
    auto pages = std::make_shared<std::map<std::string, PageText>>(MakePages(ctx));
    router.Add("GET", R"(/pages/([a-z\-]+))", files, [pages](Call& call) {
        // find leaves the map untouched for an unknown name, whereas operator[] would insert an
        // empty page into data shared by all requests.
        auto it = pages->find(call.http.matches[1]);
        if (it == pages->end()) Fail(404, {"ページが見つかりません。", "No such page."});
        Reply r;
        r.body = Html(it->second);
        r.contentType = "text/html; charset=utf-8";
        return r;
    });

    // Drawing and encoding happen once, at registration; a request only copies the finished bytes.
    auto banner = std::make_shared<std::string>(BannerPng());
    // The character set of the page pattern above has no dot, so its group cannot hold
    // "banner.png", and the page "banner" and this picture stay apart.
    router.Add("GET", "/pages/banner.png", files, [banner](Call&) {
        Reply r;
        r.body = *banner;
        r.contentType = "image/png";
        return r;
    });

    // Unlike the options above, api keeps its default here.
    RouteOptions status;
    status.access = Access::Anyone; // the client checks the connection before anyone signs in
    router.Add("GET", "/", status, [&ctx](Call&) {
        return JsonReply({{"status", "ok"},
                          {"server", "tallowmere-server"},
                          {"time", IsoTime(ctx.clock.Now())},
                          {"schema_version", LatestSchemaVersion()}});
    });
    // The same clock and format as the "time" field of "/", but as bare text, so a caller needs no
    // JSON parser to read it.
    router.Add("GET", "/time", status, [&ctx](Call&) {
        Reply r;
        r.body = IsoTime(ctx.clock.Now());
        r.contentType = "text/plain; charset=utf-8";
        return r;
    });
}

} // namespace Tallowmere::Server
