#pragma once
// The settings of the client, from the command line and from a JSON config file with the same names
// ({"api": "...", "relay": "127.0.0.1:8490", "app-id": "...", "font": "...", ...}); the command line wins.
// The config file is --config FILE, else tallowmere.json in the data folder when there is one. The
// deployment settings of the file (API, store, relay, application id, payment key, access password) are
// read by ClientSettings; the keys below are the client's own.
#include "shell/core/ClientSettings.h"

#include <string>

namespace Tallowmere::Client {

struct ClientOptions {
    ClientSettings settings; // API server, master-data store, relay, application id, ...
    std::string font;        // font file; empty: "Noto Sans CJK JP" through fontconfig
    std::string data;        // preferences and credentials; empty: the per-user folder
    std::string lang;        // "ja" or "en" at first start; empty: the default
    std::string caFile;      // an extra certificate authority to trust
    bool headless = false;
    std::string script; // automation script to run
    std::string start;  // the first screen (IsStartUpScreen), a content screen opened after sign-in,
                        // "training", or "free" / "ranked" (that matchmaking after sign-in); empty:
                        // "InitialScene"
    int frames = 0;     // stop after this many frames (0: run until closed)
    int width = 1280, height = 720; // the logical screen
    std::string config;             // the config file read
};

struct ParseOutcome {
    bool run = true; // false: exit with exitCode, printing message (help, or an error)
    int exitCode = 0;
    std::string message;
};

// The screens --start opens directly; any other name is a content screen that the root screen opens
// after sign-in.
bool IsStartUpScreen(const std::string& name);

// Reads the command line and the config file into options.
ParseOutcome ParseClientOptions(int argc, char** argv, ClientOptions& options);

} // namespace Tallowmere::Client
