#pragma once

#include <string>
#include <string_view>

namespace vev {

// Proof key of an authorization-code sign-in (RFC 7636, method S256).
struct PkcePair {
    std::string verifier;   // 43 characters of base64url from 32 secure random bytes
    std::string challenge;  // base64url(SHA-256(verifier)), no padding
};

PkcePair make_pkce_pair();
std::string pkce_s256_challenge(std::string_view verifier);

// The OAuth `state`: 16 secure random bytes as 32 lowercase hex characters.
std::string make_oauth_state();

}  // namespace vev
