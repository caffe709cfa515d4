/*
 * Merges the command line and the JSON config file into one ClientOptions, or yields an outcome
 * that tells main to exit with a message. The arguments are parsed first, because they may name
 * the config file and because ApplyConfig asks the parser which options were given before it takes
 * a value from the file. Deployment settings go through ClientSettings instead, with the command
 * line laid over them afterwards. The merged values are checked last. The helpers return their
 * error as text, and an empty string means success.
 */
#include "app/ClientOptions.h"

#include "platform/Storage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere::Client {

namespace {

// main returns this as the exit status, and its own kUsageError has the same value.
constexpr int kUsageError = 2;

// True only when the whole text is one number that fits an int: "12a" stops at the a and fails the
// pointer test, while an empty or overflowing text sets the error code.
bool ParseInt(std::string_view s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" fails because "720x2"
// is not wholly a number. Each side must lie in 16 to 16384. The results go to w and h only after
// both sides pass, so a refused text leaves the old size in place.
std::string ParseScreen(const std::string& text, int& w, int& h) {
    auto x = text.find_first_of("xX");
    int pw = 0, ph = 0;
    if (x == std::string::npos || !ParseInt(std::string_view(text).substr(0, x), pw) ||
        !ParseInt(std::string_view(text).substr(x + 1), ph) || pw < 16 || ph < 16 || pw > 16384 || ph > 16384)
        return fmt::format("'{}' is not a screen size WIDTHxHEIGHT such as 1280x720", text);
    w = pw, h = ph;
    return {};
}

// An empty path passes, as it means the option was not set. The error_code form keeps the file
// system from throwing, so a path that cannot be examined is reported like a missing one.
std::string CheckFile(const std::string& what, const std::string& path) {
    std::error_code ec;
    if (!path.empty() && !std::filesystem::is_regular_file(path, ec))
        return fmt::format("{} '{}' does not exist", what, path);
    return {};
}

// The settings of the config file that the command line did not give.
std::string ApplyConfig(const std::filesystem::path& file, const CLI::App& cli, ClientOptions& o,
                        std::string& screen) {
    auto content = Platform::ReadFile(file);
    if (!content) return fmt::format("cannot read the config file {}", file.string());
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test turns into an error text.
    auto j = nlohmann::json::parse(*content, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return fmt::format("the config file {} is not a JSON object", file.string());
    // get_option throws for a name the parser does not know, so every key that reaches this call
    // must also be registered as an option in ParseClientOptions.
    auto given = [&](const std::string& name) { return cli.get_option("--" + name)->count() > 0; };
    // Text settings are written through these pointers. The screen size goes to the caller's
    // string rather than to the width and height, so it gets the same ParseScreen check as the
    // command line's.
    const std::pair<const char*, std::string*> texts[] = {
        {"font", &o.font},     {"data", &o.data},   {"lang", &o.lang},   {"ca-file", &o.caFile},
        {"script", &o.script}, {"start", &o.start}, {"screen", &screen},
    };
    // Read by ClientSettings.
    const char* deployment[] = {"api",
                                "store",
                                "relay",
                                "app-id",
                                "payment-client-key",
                                "require-password",
                                "access-password",
                                "http-timeout"};
    for (auto& [key, value] : j.items()) {
        // These keys must be skipped before the lookups below, or they would be refused as unknown
        // settings.
        if (std::find(std::begin(deployment), std::end(deployment), key) != std::end(deployment)) continue;
        auto text = std::find_if(std::begin(texts), std::end(texts), [&](auto& t) { return key == t.first; });
        if (text != std::end(texts)) {
            // The type is checked even when the command line overrides the key, so a wrong type in
            // the file stops the start either way.
            if (!value.is_string()) return fmt::format("config {}: \"{}\" takes a text", file.string(), key);
            if (!given(key)) *text->second = value.get<std::string>();
        } else if (key == "headless") {
            if (!value.is_boolean())
                return fmt::format("config {}: \"headless\" takes true or false", file.string());
            if (!given(key)) o.headless = value.get<bool>();
        } else if (key == "frames") {
            // Read as 64 bits first, so that a value such as 3000000000 is refused here instead of
            // being cut down by the conversion to int below.
            if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > INT32_MAX)
                return fmt::format("config {}: \"frames\" takes a whole number of 0 or more", file.string());
            if (!given(key)) o.frames = value.get<int>();
        } else {
            // A misspelt key ends the start instead of being ignored. A new option needs an entry
            // in one of the lists or branches above before the file may use it.
            return fmt::format("config {}: unknown setting \"{}\"", file.string(), key);
        }
    }
    return {};
}

} // namespace

bool IsStartUpScreen(const std::string& name) {
    // The battle log viewer is a developer screen that needs no sign-in.
    return name == "InitialScene" || name == "BootScene" || name == "RootScene" || name == "BattleLogScene";
}

// Many options are bound straight to fields of o, so after a failed outcome o may be partly filled
// and should not be used.
ParseOutcome ParseClientOptions(int argc, char** argv, ClientOptions& o) {
    CLI::App cli{"Tallowmere: the card battle game client"};
    std::string screen;
    // Held in locals because o.settings is replaced as a whole once the file is loaded; values
    // written there earlier would be lost.
    std::string api, store, relay, appId;
    double httpTimeout = 0;
    cli.add_option("--api", api, "address of the game's API server (default http://127.0.0.1:8480)");
    cli.add_option("--store", store, "address of the master-data file store (default: the API server's)");
    cli.add_option("--relay", relay, "the real-time relay, HOST:PORT (default 127.0.0.1:8490)");
    cli.add_option("--app-id", appId, "the relay's application id");
    cli.add_option("--http-timeout", httpTimeout,
                   "seconds a request may hear nothing from the server before it fails (default 30)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--font", o.font, "font file (default: \"Noto Sans CJK JP\" through fontconfig)");
    cli.add_option("--data", o.data, "folder of the preferences and the credential file");
    cli.add_option("--lang", o.lang,
                   "language of this run: ja or en (default: the one last chosen, else ja)");
    cli.add_option("--ca-file", o.caFile, "an extra certificate authority to trust (the sandbox server's)");
    cli.add_flag("--headless", o.headless, "run without a window");
    cli.add_option("--script", o.script, "run this automation script (a JSON list of steps) and exit");
    cli.add_option("--start", o.start,
                   "the screen to open first: InitialScene, or a content screen such as CardScene, opened "
                   "after sign-in; \"training\": a training battle after sign-in; \"free\" or \"ranked\": "
                   "enter that matchmaking after sign-in");
    cli.add_option("--frames", o.frames, "stop after this many frames (0: run until closed)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screen", screen, "logical screen size WIDTHxHEIGHT (default 1280x720)");
    cli.add_option("--config", o.config, "JSON config file with the same names as these options");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Help also stops the run, but with exit code 0, which makes main print it to standard
        // output instead of the error stream.
        return {false, 0, cli.help()};
    } catch (const CLI::ParseError& e) {
        return {false, kUsageError, fmt::format("{}\nRun with --help for the options.", e.what())};
    }

    // Settled before the config file is read, so a "data" key in the file changes o.data but not
    // the folder searched here.
    std::filesystem::path dataDir =
        o.data.empty() ? Platform::DefaultDataDir() : std::filesystem::path(o.data);
    std::filesystem::path config = o.config;
    // A file named with --config is kept even if it does not exist, so that loading can report it.
    // The one in the data folder is optional and is taken only when present.
    if (config.empty()) {
        auto candidate = dataDir / ClientSettings::cFileName;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) config = candidate;
    }
    auto settings = ClientSettings::Load(config.empty() ? std::nullopt : std::optional(config), dataDir);
    if (!settings) return {false, kUsageError, settings.Error()};
    o.settings = std::move(settings).Value();
    if (!config.empty()) {
        if (auto error = ApplyConfig(config, cli, o, screen); !error.empty())
            return {false, kUsageError, error};
        o.config = config.string();
    }
    // The command line wins over the file.
    nlohmann::json overrides = nlohmann::json::object();
    // Empty means not given, so only real arguments enter the overrides and the file's values
    // stand for the rest.
    if (!api.empty()) overrides["api"] = api;
    if (!store.empty()) overrides["store"] = store;
    if (!relay.empty()) overrides["relay"] = relay;
    if (!appId.empty()) overrides["app-id"] = appId;
    // Zero can only mean that the option was not given, since its PositiveNumber check refuses 0
    // on the command line.
    if (httpTimeout > 0) overrides["http-timeout"] = httpTimeout;
    // Without a store of its own, the master data comes from the API server's file store.
    if (!api.empty() && store.empty() && !o.settings.document.contains("store")) overrides["store"] = api;
    if (auto err = o.settings.Apply(overrides)) return {false, kUsageError, "--" + *err};

    std::string error;
    // From here each check runs only while error is empty, so the first problem found is the one
    // reported. The values may come from either source by now, and both are held to the same
    // rules.
    if (error.empty() && !o.lang.empty() && o.lang != "ja" && o.lang != "en")
        error = fmt::format("language '{}' is neither ja nor en", o.lang);
    // Without a screen text the width and height keep their defaults from ClientOptions.
    if (error.empty() && !screen.empty()) error = ParseScreen(screen, o.width, o.height);
    if (error.empty()) error = CheckFile("the font", o.font);
    if (error.empty()) error = CheckFile("the certificate file", o.caFile);
    if (error.empty()) error = CheckFile("the script", o.script);
    if (!error.empty()) return {false, kUsageError, error};
    return {};
}

} // namespace Tallowmere::Client
