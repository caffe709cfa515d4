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

constexpr int kUsageError = 2;

std::string CheckUrl(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos ||
        (url.substr(0, scheme) != "http" && url.substr(0, scheme) != "https") || url.size() == scheme + 3)
        return fmt::format("'{}' is not an http:// or https:// address", url);
    return {};
}

bool ParseInt(std::string_view s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string CheckRelay(const std::string& relay) {
    auto colon = relay.rfind(':');
    int port = 0;
    if (colon == std::string::npos || colon == 0 ||
        !ParseInt(std::string_view(relay).substr(colon + 1), port) || port < 1 || port > 65535)
        return fmt::format("'{}' is not HOST:PORT", relay);
    return {};
}

std::string ParseScreen(const std::string& text, int& w, int& h) {
    auto x = text.find_first_of("xX");
    int pw = 0, ph = 0;
    if (x == std::string::npos || !ParseInt(std::string_view(text).substr(0, x), pw) ||
        !ParseInt(std::string_view(text).substr(x + 1), ph) || pw < 16 || ph < 16 || pw > 16384 || ph > 16384)
        return fmt::format("'{}' is not a screen size WIDTHxHEIGHT such as 1280x720", text);
    w = pw, h = ph;
    return {};
}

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
    auto j = nlohmann::json::parse(*content, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return fmt::format("the config file {} is not a JSON object", file.string());
    auto given = [&](const std::string& name) { return cli.get_option("--" + name)->count() > 0; };
    const std::pair<const char*, std::string*> texts[] = {
        {"api", &o.api},       {"store", &o.store}, {"relay", &o.relay}, {"app-id", &o.appId},
        {"font", &o.font},     {"data", &o.data},   {"lang", &o.lang},   {"ca-file", &o.caFile},
        {"script", &o.script}, {"start", &o.start}, {"screen", &screen},
    };
    for (auto& [key, value] : j.items()) {
        auto text = std::find_if(std::begin(texts), std::end(texts), [&](auto& t) { return key == t.first; });
        if (text != std::end(texts)) {
            if (!value.is_string()) return fmt::format("config {}: \"{}\" takes a text", file.string(), key);
            if (!given(key)) *text->second = value.get<std::string>();
        } else if (key == "headless") {
            if (!value.is_boolean())
                return fmt::format("config {}: \"headless\" takes true or false", file.string());
            if (!given(key)) o.headless = value.get<bool>();
        } else if (key == "frames") {
            if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > INT32_MAX)
                return fmt::format("config {}: \"frames\" takes a whole number of 0 or more", file.string());
            if (!given(key)) o.frames = value.get<int>();
        } else {
            return fmt::format("config {}: unknown setting \"{}\"", file.string(), key);
        }
    }
    return {};
}

} // namespace

ParseOutcome ParseClientOptions(int argc, char** argv, ClientOptions& o) {
    CLI::App cli{"Tallowmere: the card battle game client"};
    std::string screen;
    cli.add_option("--api", o.api, "address of the game's API server")->capture_default_str();
    cli.add_option("--store", o.store, "address of the master-data file store")->capture_default_str();
    cli.add_option("--relay", o.relay, "the real-time relay, HOST:PORT")->capture_default_str();
    cli.add_option("--app-id", o.appId, "the relay's application id")->capture_default_str();
    cli.add_option("--font", o.font, "font file (default: \"Noto Sans CJK JP\" through fontconfig)");
    cli.add_option("--data", o.data, "folder of the preferences and the credential file");
    cli.add_option("--lang", o.lang, "language at first start: ja or en");
    cli.add_option("--ca-file", o.caFile, "an extra certificate authority to trust (the sandbox server's)");
    cli.add_flag("--headless", o.headless, "run without a window");
    cli.add_option("--script", o.script, "run this automation script (a JSON list of steps) and exit");
    cli.add_option("--start", o.start, "the screen to open first");
    cli.add_option("--frames", o.frames, "stop after this many frames (0: run until closed)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screen", screen, "logical screen size WIDTHxHEIGHT (default 1280x720)");
    cli.add_option("--config", o.config, "JSON config file with the same names as these options");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {false, 0, cli.help()};
    } catch (const CLI::ParseError& e) {
        return {false, kUsageError, fmt::format("{}\nRun with --help for the options.", e.what())};
    }

    std::filesystem::path config = o.config;
    if (config.empty()) {
        auto candidate =
            (o.data.empty() ? Platform::DefaultDataDir() : std::filesystem::path(o.data)) / "config.json";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) config = candidate;
    }
    if (!config.empty()) {
        if (auto error = ApplyConfig(config, cli, o, screen); !error.empty())
            return {false, kUsageError, error};
        o.config = config.string();
    }

    std::string error;
    if (error.empty()) error = CheckUrl(o.api);
    if (error.empty()) error = CheckUrl(o.store);
    if (error.empty()) error = CheckRelay(o.relay);
    if (error.empty() && o.appId.empty()) error = "the application id is empty";
    if (error.empty() && !o.lang.empty() && o.lang != "ja" && o.lang != "en")
        error = fmt::format("language '{}' is neither ja nor en", o.lang);
    if (error.empty() && !screen.empty()) error = ParseScreen(screen, o.width, o.height);
    if (error.empty()) error = CheckFile("the font", o.font);
    if (error.empty()) error = CheckFile("the certificate file", o.caFile);
    if (error.empty()) error = CheckFile("the script", o.script);
    if (!error.empty()) return {false, kUsageError, error};
    return {};
}

} // namespace Tallowmere::Client
