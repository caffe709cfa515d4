/*
 * Keeps a self-signed certificate and its private key in a folder, reusing the pair while it still
 * serves. EnsureCertificate sets both paths, asks Usable about the files there, and calls Make
 * when the answer is no. Usable treats a missing, unreadable, mismatched, expired or wrongly named
 * pair alike, so each of these leads to a new pair. Most OpenSSL objects and both files sit in
 * unique_ptr, so early returns release them.
 */
#include "Tls.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

namespace Tallowmere::Server {

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsIp(const std::string& host) {
    // Parses IPv4 and IPv6 literals and gives null for anything else; the allocated result serves
    // just as a yes or no and is freed at once.
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
    if (!ip) return false;
    ASN1_OCTET_STRING_free(ip);
    return true;
}

bool Covers(X509* cert, const std::string& host) {
    // Certificates list addresses and DNS names as different kinds of entry, so each needs its own
    // check. Comparing with 1 matters because errors come back as negative numbers, which would
    // count as true.
    if (IsIp(host)) return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
    return X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

bool Usable(const TlsFiles& files, const std::string& host) {
    File cf(std::fopen(files.certificate.c_str(), "rb"));
    File kf(std::fopen(files.key.c_str(), "rb"));
    if (!cf || !kf) return false;
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(cf.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_PrivateKey(kf.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The key must belong to this certificate; two readable files from different pairs are refused
    // here.
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) return false;
    // The comparison gives a negative number for a time already past and 0 for one it cannot read,
    // so both make the pair unusable.
    if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0) return false;
    return Covers(cert.get(), "127.0.0.1") && Covers(cert.get(), host);
}

bool AddExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both subject and issuer. The "hash" key identifier is computed from the
    // subject's public key, so that key must be set before the extensions are added.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    // The certificate takes its own copy of the extension, so this one is freed whether or not
    // adding it worked.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool Make(const TlsFiles& files, const std::string& host, std::string& error) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) {
        error = "cannot make a key";
        return false;
    }
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    // Setting the lowest bit keeps the serial number from being zero.
    BN_set_bit(bn, 0);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting a day in the past lets clients whose clock runs somewhat behind accept a
    // certificate just made.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tallowmere sandbox"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    std::string san = "DNS:localhost,IP:127.0.0.1,IP:::1";
    // The three local names are already listed, so they are not repeated. A host such as game.lan
    // adds ",DNS:game.lan", while an address adds an ",IP:" entry, matching the split in Covers.
    if (host != "localhost" && host != "127.0.0.1" && host != "::1")
        san += (IsIp(host) ? ",IP:" : ",DNS:") + host;
    // It signs itself, so it is its own authority: clients list it as the one certificate they trust.
    bool ok = AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
              AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
              AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
              AddExtension(cert.get(), NID_subject_alt_name, san) &&
              AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names, dates and extensions set above; a
    // change after it would make the signature invalid.
    if (!ok || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = "cannot sign the certificate";
        return false;
    }
    std::error_code ec;
    // An existing file would keep its old permissions when opened for writing, so it is removed
    // first to let the umask below apply. The error code is ignored, since there may be no file
    // yet.
    std::filesystem::remove(files.key, ec);
    // With 077 the new key file gets mode 0600, readable by its owner alone. The umask belongs to
    // the whole process, so it is restored right after this one open, before the certificate file
    // is created.
    mode_t old = umask(077);
    File kf(std::fopen(files.key.c_str(), "wb"));
    umask(old);
    File cf(std::fopen(files.certificate.c_str(), "wb"));
    if (!kf || !cf || PEM_write_PrivateKey(kf.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_X509(cf.get(), cert.get()) != 1) {
        error = "cannot write " + files.certificate.string() + " and " + files.key.string();
        return false;
    }
    return true;
}

} // namespace

bool EnsureCertificate(const std::filesystem::path& dir, const std::string& host, TlsFiles& files,
                       std::string& error) {
    files.certificate = dir / "server.crt";
    files.key = dir / "server.key";
    // Both paths are filled in by now, so the caller has them whether the pair is reused or made.
    if (Usable(files, host)) return true;
    if (!Make(files, host, error)) return false;
    spdlog::info("made a self-signed certificate for {} in {} (clients trust it as their CA file)", host,
                 files.certificate.string());
    return true;
}

} // namespace Tallowmere::Server
