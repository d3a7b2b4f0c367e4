/*
 * Makes the random values of a browser sign-in from the system's random generator and derives the
 * PKCE challenge by SHA-256.
 */
#include "cloud_engine/signin/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstdint>

namespace vev {

namespace {

QByteArray secure_random_bytes(int count)
{
    QByteArray bytes(count, '\0');
    std::uint32_t word = 0;
    for (int i = 0; i < count; ++i) {
        // Each 32-bit word yields four bytes, lowest first, so 32 bytes take eight calls and 16
        // bytes four.
        if (i % 4 == 0)
            word = QRandomGenerator::system()->generate();
        bytes[i] = static_cast<char>(word & 0xFFu);
        word >>= 8;
    }
    return bytes;
}

std::string base64url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

}  // namespace

PkcePair make_pkce_pair()
{
    PkcePair pair;
    pair.verifier = base64url(secure_random_bytes(32));
    pair.challenge = pkce_s256_challenge(pair.verifier);
    return pair;
}

std::string pkce_s256_challenge(std::string_view verifier)
{
    // Hashes the verifier's text, not the 32 bytes behind it, since the server recomputes the hash
    // from that text.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(verifier.data(), static_cast<int>(verifier.size())), QCryptographicHash::Sha256);
    return base64url(digest);
}

std::string make_oauth_state()
{
    return secure_random_bytes(16).toHex().toStdString();
}

}  // namespace vev
