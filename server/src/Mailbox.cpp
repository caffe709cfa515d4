/*
 * Appends lines to one text file per address inside a folder. Deliver prepares the folder, asks
 * FileOf for the file name and writes the line, reporting failure through its result and the log.
 */
#include "Mailbox.h"

#include <fcntl.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tallowmere::Server {

std::filesystem::path Mailbox::FileOf(const std::string& address) const {
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : address) {
        if (std::isalnum(c) || c == '@' || c == '_' || c == '+' || c == '-' || (c == '.' && !name.empty())) {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('%');
            name.push_back(hex[c >> 4]);
            name.push_back(hex[c & 15]);
        }
    }
    // File names are short; a very long address keeps its start and gets a digest of the whole.
    if (name.size() > 180) {
        unsigned char digest[8];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(address.data()),
                           address.size(), nullptr, 0);
        name.resize(160);
        name += "~";
        for (unsigned char b : digest) {
            name.push_back(hex[b >> 4]);
            name.push_back(hex[b & 15]);
        }
    }
    return folder_ / (name + ".txt");
}

bool Mailbox::Deliver(const std::string& address, const std::string& line) const {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    ::chmod(folder_.c_str(), 0700);
    auto file = FileOf(address);
    // Appending keeps earlier lines; O_NOFOLLOW makes the open fail if the file name is a symbolic
    // link.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        spdlog::error("cannot write to the mailbox file {}", file.string());
        return false;
    }
    std::string text = line + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) spdlog::error("cannot write to the mailbox file {}", file.string());
    return ok;
}

} // namespace Tallowmere::Server
