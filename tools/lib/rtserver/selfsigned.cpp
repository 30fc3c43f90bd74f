// Self-signed certificates for the TLS stand-in server.
#include "tools/lib/rtserver/rtserver.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include <fmt/core.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Takes the earliest entry off OpenSSL's error queue, so the message names the first cause and not
// a later follow-up error.
[[noreturn]] void lf_fail(const char* what)
{
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    ERR_error_string_n(e, buf, sizeof buf);
    throw std::runtime_error(fmt::format("self-signed certificate: {} failed: {}", what, buf));
}

// The certificate serves as both issuer and subject in the context. The "hash" value is computed
// from its public key, so the key must be set before this is called.
void lf_addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        lf_fail("extension");
    // X509_add_ext stores a copy (-1 appends it), so the extension made here is still ours to
    // free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// Builds and signs the certificate in memory before touching the disk. The key file is written
// first, so a failure on the certificate file leaves a new key behind.
void gf_makeSelfSignedCert(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                           const std::string& commonName)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        lf_fail("key generation");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!cert)
        lf_fail("X509_new");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    // The mask keeps the serial non-negative where long has 32 bits. Certificates made within the
    // same second get the same serial.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::time(nullptr) & 0x7fffffff));
    // Starting an hour back lets a peer whose clock runs slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    // Issuer equal to subject makes it self-issued. The name is copied, so the CN must already be
    // in it.
    X509_set_issuer_name(cert.get(), name);
    lf_addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    lf_addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    lf_addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    lf_addExtension(cert.get(), NID_subject_key_identifier, "hash");
    // The signature covers all fields and extensions, so nothing may change after this. The result
    // is the signature's length, 0 on failure.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        lf_fail("signing");

    std::unique_ptr<FILE, FileCloser> kf(std::fopen(keyFile.c_str(), "wb"));
    if (!kf || !PEM_write_PrivateKey(kf.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        throw std::runtime_error(fmt::format("self-signed certificate: cannot write '{}'", keyFile.string()));
    std::unique_ptr<FILE, FileCloser> cf(std::fopen(certFile.c_str(), "wb"));
    if (!cf || !PEM_write_X509(cf.get(), cert.get()))
        throw std::runtime_error(fmt::format("self-signed certificate: cannot write '{}'", certFile.string()));
}
