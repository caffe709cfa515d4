#pragma once
// The sandbox's stand-in for mail and SMS: every message to an address is appended to a file of its own
// in the data folder, `mailbox/<address>.txt` (0600, in a 0700 folder), instead of being sent. The codes
// never go to the general log.
#include <filesystem>
#include <string>

namespace Tallowmere::Server {

class Mailbox {
public:
    explicit Mailbox(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The file of an address (a mail address or a phone number); characters other than letters, digits
    // and @ . _ + - are percent-encoded, so the name is always one plain file inside the folder.
    std::filesystem::path FileOf(const std::string& address) const;
    // Appends one line; false (and logs) when it cannot be written.
    bool Deliver(const std::string& address, const std::string& line) const;

private:
    std::filesystem::path folder_;
};

} // namespace Tallowmere::Server
