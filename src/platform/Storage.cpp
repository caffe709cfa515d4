/*
 * Resolves the per-user data folder, reads and writes whole files, and builds two stores on top of
 * that. Preferences are loaded into a map by the constructor, changed in memory by the setters,
 * and reach disk when Save finds the dirty flag set. Credentials go either to a JSON file,
 * rewritten on each change, or straight to the desktop's secret service with no copy kept here;
 * CredentialStore::Open picks one of the two when it is called. Both JSON files are written
 * through WriteFileAtomically, and failures are reported by return value and log rather than by
 * exception.
 */
#include "platform/Storage.h"

#include "net/Log.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <libsecret/secret.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Tallowmere::Platform {

std::filesystem::path DefaultDataDir() {
    // A variable that is set but empty counts as unset, otherwise the folder would become a path
    // relative to the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "tallowmere";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "tallowmere";
    return std::filesystem::temp_directory_path() / "tallowmere";
}

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& content, bool privateToUser) {
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the open below fails and
    // reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    auto tmp = file;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privateToUser ? 0600 : 0644);
    if (fd < 0) {
        Log::Errorf("cannot write {}", tmp.string());
        return false;
    }
    // The mode given to open applies just to a newly created file. A temporary left by an
    // interrupted run keeps its old mode, so it is narrowed here before any content is written.
    if (privateToUser) ::fchmod(fd, 0600);
    size_t done = 0;
    while (done < content.size()) {
        // write may take fewer bytes than asked. With 10000 bytes and a first call that takes
        // 4096, the next one starts at offset 4096 and asks for 5904.
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            Log::Errorf("cannot write {}", tmp.string());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    // The rename swaps the name in one step, so a concurrent reader sees the old content or the
    // new, not a mixture.
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        Log::Errorf("cannot replace {}", file.string());
        return false;
    }
    return true;
}

// nullopt means the file could not be opened; an empty file gives an empty string, which the JSON
// readers below then treat as corrupt.
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- Prefs ----

Prefs::Prefs(std::filesystem::path dir) : file_(std::move(dir) / "prefs.json") {
    auto text = ReadFile(file_);
    // A first run has no file: the store starts empty and not dirty, so nothing is written until a
    // value is set.
    if (!text) return;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warningf("preferences file {} is corrupt; starting with defaults", file_.string());
        std::error_code ec;
        auto aside = file_;
        aside += ".corrupt";
        std::filesystem::rename(file_, aside, ec);
        // Dirty although nothing was set, so the next Save puts a valid file in place of the
        // corrupt one even if moving it aside failed.
        dirty_ = true;
        return;
    }
    // A number no int holds is kept as a float, and one no float holds is left out like the other
    // values of no kind the store has (it could not be written back).
    for (auto& [k, v] : j.items()) {
        // 3000000000 is above the int limit of 2147483647, so it falls through to the next branch
        // and is stored as the float 3e9.
        if (v.is_number_integer() && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max()) {
            values_[k] = v.get<int>();
        } else if (v.is_number()) {
            // The range test comes before the cast because converting a double beyond the float
            // range is undefined; 1e39 is dropped here.
            if (double d = v.get<double>(); std::fabs(d) <= std::numeric_limits<float>::max())
                values_[k] = static_cast<float>(d);
        } else if (v.is_string()) {
            values_[k] = v.get<std::string>();
        }
    }
}

// The stored kind must match the getter: a key holding the float 2.0 gives the fallback here, not
// 2. GetFloat and GetString are equally strict.
int Prefs::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

float Prefs::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return fallback;
}

// The setters replace the value together with its kind, so SetInt on a key that held a text makes
// GetString return its fallback from then on.
void Prefs::SetInt(const std::string& key, int v) {
    values_[key] = v, dirty_ = true;
}
void Prefs::SetFloat(const std::string& key, float v) {
    values_[key] = v, dirty_ = true;
}
void Prefs::SetString(const std::string& key, const std::string& v) {
    values_[key] = v, dirty_ = true;
}
bool Prefs::HasKey(const std::string& key) const {
    return values_.count(key) > 0;
}
void Prefs::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves the flag alone, which spares a pointless rewrite of the file.
    if (values_.erase(key)) dirty_ = true;
}
void Prefs::DeleteAll() {
    values_.clear();
    dirty_ = true;
}

bool Prefs::Save() {
    if (!dirty_) return true;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto& [key, value] : values_) {
        auto& slot = j[key]; // clang 14 lets no lambda capture a structured binding
        std::visit([&](auto&& x) { slot = x; }, value);
    }
    // On failure the store stays dirty, so the next call tries again.
    if (!WriteFileAtomically(file_, j.dump(1, '\t'))) return false;
    dirty_ = false;
    return true;
}

// ---- credentials ----

FileCredentialStore::FileCredentialStore(std::filesystem::path dir)
    : file_(std::move(dir) / "credentials.json") {
    auto text = ReadFile(file_);
    if (!text) return;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warningf("credential file {} is unreadable; it will be replaced", file_.string());
        return;
    }
    // Entries that are not texts are skipped, and so disappear from the file at the next Write.
    for (auto& [k, v] : j.items())
        if (v.is_string()) values_[k] = v.get<std::string>();
}

std::string FileCredentialStore::Get(const std::string& name) {
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
}

// Rewrites the whole file from the map, with the private flag so that its mode is 0600.
bool FileCredentialStore::Write() {
    nlohmann::json j = values_;
    return WriteFileAtomically(file_, j.dump(), true);
}

bool FileCredentialStore::Set(const std::string& name, const std::string& value) {
    // The map changes before the file does. When Write fails, the caller gets false but Get
    // already returns the new value, and the next successful Write stores it.
    values_[name] = value;
    return Write();
}

bool FileCredentialStore::Delete(const std::string& name) {
    values_.erase(name);
    return Write();
}

namespace {

// Static, so the returned pointer stays valid across calls. The attribute names here must match
// those passed to the lookup, store and clear calls below; the entry with a null name ends the
// list.
const SecretSchema* Schema() {
    static const SecretSchema schema = {"org.tallowmere.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Whether a secret service owns its bus name right now. Asking the bus directly never starts one, so
// this cannot hang on a machine without a keyring.
bool SecretServiceRunning() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address GLib may look for a bus, or launch one, by itself; that is avoided by
    // answering no at once.
    if (!bus || !*bus) return false;
    GError* error = nullptr;
    GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!conn) {
        if (error) g_error_free(error);
        return false;
    }
    // The question goes to the bus daemon itself, with a timeout of 2000 ms. A timeout or error
    // leaves owned false, and Open then uses the file.
    GVariant* reply = g_dbus_connection_call_sync(
        conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, &error);
    bool owned = false;
    if (reply) {
        // g_variant_get writes a gboolean, which is an int, so a bool variable would be too small
        // for it.
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    g_object_unref(conn);
    return owned;
}

class SecretServiceStore : public CredentialStore {
public:
    explicit SecretServiceStore(std::string profile) : profile_(std::move(profile)) {}
    std::string Get(const std::string& name) override {
        GError* error = nullptr;
        // The attributes are name and value pairs ended by a null pointer. An entry that does not
        // exist gives null without an error, so just real failures are logged.
        gchar* v = secret_password_lookup_sync(Schema(), nullptr, &error, "name", name.c_str(), "profile",
                                               profile_.c_str(), nullptr);
        if (error) {
            Log::Warningf("secret service lookup failed: {}", error->message);
            g_error_free(error);
        }
        std::string out = v ? v : "";
        if (v) secret_password_free(v);
        return out;
    }
    bool Set(const std::string& name, const std::string& value) override {
        GError* error = nullptr;
        std::string label = "Tallowmere " + name;
        gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 value.c_str(), nullptr, &error, "name", name.c_str(),
                                                 "profile", profile_.c_str(), nullptr);
        if (error) {
            Log::Warningf("secret service store failed: {}", error->message);
            g_error_free(error);
        }
        return ok;
    }
    bool Delete(const std::string& name) override {
        GError* error = nullptr;
        // The return value tells whether something was removed and is ignored: as in the file
        // store, deleting a name that is not there succeeds.
        secret_password_clear_sync(Schema(), nullptr, &error, "name", name.c_str(), "profile",
                                   profile_.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    }
    std::string Kind() const override { return "secret-service"; }

private:
    std::string profile_;
};

} // namespace

std::unique_ptr<CredentialStore> CredentialStore::Open(const std::filesystem::path& dir,
                                                       bool allowSecretService) {
    if (allowSecretService && SecretServiceRunning()) {
        std::error_code ec;
        // The absolute path of the data folder keeps the entries of different folders apart within
        // one keyring. It is not normalised, so another spelling of the same folder, such as one
        // through a symbolic link, is another profile. Deriving it differently would leave
        // existing entries unfound.
        auto profile = std::filesystem::absolute(dir, ec).string();
        return std::make_unique<SecretServiceStore>(profile);
    }
    return std::make_unique<FileCredentialStore>(dir);
}

} // namespace Tallowmere::Platform
