#pragma once
// Per-user storage: Prefs (integers, floats and texts in a JSON file in the data folder, written
// atomically), and CredentialStore (secrets in the desktop's secret service when one answers, else in a
// file only the user can read).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Tallowmere::Platform {

// The per-user data folder: the --data setting, else $XDG_DATA_HOME/tallowmere, else
// ~/.local/share/tallowmere.
std::filesystem::path DefaultDataDir();
// Writes a file by writing a temporary beside it and renaming it over, so a crash never leaves half a file.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& content,
                         bool privateToUser = false);
std::optional<std::string> ReadFile(const std::filesystem::path& file);

class Prefs {
public:
    // Loads <dir>/prefs.json; a corrupt file is logged, kept aside as prefs.json.corrupt and replaced.
    explicit Prefs(std::filesystem::path dir);

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = {}) const;
    void SetInt(const std::string& key, int v);
    void SetFloat(const std::string& key, float v);
    void SetString(const std::string& key, const std::string& v);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the file if anything changed (the frame loop calls it at the end of each frame).
    bool Save();
    bool Dirty() const { return dirty_; }
    const std::filesystem::path& File() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;
    std::filesystem::path file_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::string Get(const std::string& name) = 0;
    virtual bool Set(const std::string& name, const std::string& value) = 0;
    virtual bool Delete(const std::string& name) = 0;
    virtual std::string Kind() const = 0;

    // The secret service when one runs on the session bus, else the 0600 file <dir>/credentials.json.
    static std::unique_ptr<CredentialStore> Open(const std::filesystem::path& dir,
                                                 bool allowSecretService = true);
};

class FileCredentialStore : public CredentialStore {
public:
    explicit FileCredentialStore(std::filesystem::path dir);
    std::string Get(const std::string& name) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Delete(const std::string& name) override;
    std::string Kind() const override { return "file"; }
    const std::filesystem::path& File() const { return file_; }

private:
    bool Write();
    std::filesystem::path file_;
    std::map<std::string, std::string> values_;
};

} // namespace Tallowmere::Platform
