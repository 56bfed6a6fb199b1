/*
 * Computes SHA-256 digests through OpenSSL and returns them as lowercase hex text, either in one
 * call or piece by piece. Piecewise use calls update for the parts in order and then finishHex.
 */
#include "WexletCompanion/Sha256.hpp"

#include <stdexcept>

#include <openssl/evp.h>

namespace wexlet {

namespace {
std::string hex(const unsigned char* digest, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xA7 becomes "a7".
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0F]);
    }
    return out;
}
}  // namespace

// Owns the OpenSSL context, so it is freed even when the constructor throws after creating it.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable.");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(state_->context, data, size);
}

std::string Sha256::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(state_->context, digest, &length);
    // Starts a fresh digest, so the same object can hash another input.
    EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr);
    return hex(digest, length);
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hex(digest, length);
}

}  // namespace wexlet
