/*
 * Builds a self-signed ECDSA certificate in memory with GnuTLS and hands it, together with its
 * key, to GIO as PEM text. GnuTLS steps that can fail go through Check, which fills the caller's
 * error, and the first failure ends the build with null. The key is generated before it is set on
 * the certificate, and signing comes after the fields are set, because the signature covers them.
 */
#include "standin/webkit/ui/run_certificate.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <ctime>
#include <memory>

namespace webkit_ui {
namespace {

// Long enough for any run, short enough that a copy is worthless soon after.
constexpr std::time_t kValiditySeconds = 7 * 24 * 60 * 60;
// Clocks of the processes agree, but a certificate "not yet valid" by a second fails a load.
constexpr std::time_t kBackdateSeconds = 60 * 60;

// One deleter serves both handle types: the overload is picked by the pointer that the unique_ptr
// holds.
struct GnutlsFree {
  void operator()(gnutls_x509_privkey_t key) const { gnutls_x509_privkey_deinit(key); }
  void operator()(gnutls_x509_crt_t certificate) const { gnutls_x509_crt_deinit(certificate); }
};

// Takes over the datum: GnuTLS allocated its bytes, so they are copied and then freed here. Call
// it once for a datum.
std::string Pem(const gnutls_datum_t& datum) {
  std::string text(reinterpret_cast<const char*>(datum.data), datum.size);
  gnutls_free(datum.data);
  return text;
}

// GnuTLS reports failure as a negative number, so zero and above pass. `error` may be null, in
// which case only the result tells of the failure.
bool Check(int result, const char* step, std::string* error) {
  if (result >= 0) return true;
  if (error)
    *error =
        std::string("cannot make the run's certificate (") + step + "): " + gnutls_strerror(result);
  return false;
}

}  // namespace

GTlsCertificate* MakeRunCertificate(std::string* error) {
  gnutls_x509_privkey_t rawKey = nullptr;
  gnutls_x509_crt_t rawCertificate = nullptr;
  if (!Check(gnutls_x509_privkey_init(&rawKey), "key", error)) return nullptr;
  std::unique_ptr<gnutls_x509_privkey_int, GnutlsFree> key(rawKey);
  if (!Check(gnutls_x509_crt_init(&rawCertificate), "certificate", error)) return nullptr;
  std::unique_ptr<gnutls_x509_crt_int, GnutlsFree> certificate(rawCertificate);

  // Random bytes of a DER integer, whose top bit is its sign: a first byte of 0xF3 becomes 0x73
  // below.
  unsigned char serial[16];
  // Read once so that both ends of the validity rest on the same moment: 1 hour back and 168 hours
  // on, 169 in all.
  const std::time_t now = std::time(nullptr);
  // Used as subject and as issuer, which have to match in a self-signed certificate; `sizeof kName
  // - 1` leaves out the ending NUL.
  static constexpr char kName[] = "tessaly-webkit run";
  if (!Check(gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA,
                                          GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
             "key", error) ||
      !Check(gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial), "serial", error)) {
    return nullptr;
  }
  // A positive serial: its first bit clear.
  serial[0] &= 0x7F;
  // The chain stops at the first step that fails. The constraints (0, -1) say that this is no
  // authority and set no path length.
  if (!Check(gnutls_x509_crt_set_version(certificate.get(), 3), "version", error) ||
      !Check(gnutls_x509_crt_set_serial(certificate.get(), serial, sizeof serial), "serial",
             error) ||
      !Check(gnutls_x509_crt_set_activation_time(certificate.get(), now - kBackdateSeconds),
             "validity", error) ||
      !Check(gnutls_x509_crt_set_expiration_time(certificate.get(), now + kValiditySeconds),
             "validity", error) ||
      !Check(gnutls_x509_crt_set_dn_by_oid(certificate.get(), GNUTLS_OID_X520_COMMON_NAME, 0, kName,
                                           sizeof kName - 1),
             "name", error) ||
      !Check(gnutls_x509_crt_set_issuer_dn_by_oid(certificate.get(), GNUTLS_OID_X520_COMMON_NAME, 0,
                                                  kName, sizeof kName - 1),
             "name", error) ||
      !Check(gnutls_x509_crt_set_basic_constraints(certificate.get(), 0, -1), "constraints",
             error) ||
      !Check(gnutls_x509_crt_set_key_usage(certificate.get(), GNUTLS_KEY_DIGITAL_SIGNATURE),
             "key usage", error) ||
      !Check(gnutls_x509_crt_set_key_purpose_oid(certificate.get(), GNUTLS_KP_TLS_WWW_SERVER, 0),
             "purpose", error) ||
      !Check(gnutls_x509_crt_set_key(certificate.get(), key.get()), "key", error) ||
      !Check(gnutls_x509_crt_sign2(certificate.get(), certificate.get(), key.get(),
                                   GNUTLS_DIG_SHA256, 0),
             "signature", error)) {
    return nullptr;
  }

  gnutls_datum_t certificatePem{};
  gnutls_datum_t keyPem{};
  if (!Check(gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_PEM, &certificatePem),
             "export", error)) {
    return nullptr;
  }
  std::string pem = Pem(certificatePem);
  // Written unencrypted, with no password, since the text goes straight to GIO's parser, which is
  // given none.
  if (!Check(gnutls_x509_privkey_export2_pkcs8(key.get(), GNUTLS_X509_FMT_PEM, nullptr,
                                               GNUTLS_PKCS_PLAIN, &keyPem),
             "export", error)) {
    return nullptr;
  }
  pem += Pem(keyPem);
  GError* failure = nullptr;
  // GIO finds certificate and key in the one string; -1 means that it ends at its NUL.
  GTlsCertificate* made = g_tls_certificate_new_from_pem(pem.c_str(), -1, &failure);
  if (!made) {
    if (error) *error = std::string("cannot take the run's certificate: ") + failure->message;
    g_error_free(failure);
  }
  return made;
}

}  // namespace webkit_ui
