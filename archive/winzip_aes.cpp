/*
 * Encrypts, decrypts and authenticates one zip entry. start derives the AES key, HMAC key and
 * verifier by PBKDF2. AES in ECB without padding turns counter blocks into a keystream that is
 * XORed over the data. Objects come only from forWriting or forReading, which both run start. Then
 * encrypt or decrypt are called on the bytes in stream order, and mac() once at the end. The
 * OpenSSL state lives in Keys behind a unique_ptr, which keeps OpenSSL types out of the header and
 * makes the cipher movable.
 */
#include "archive/winzip_aes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace dyx::archive {

namespace {

constexpr int kRounds = 1000;
constexpr std::size_t kKeySize = 32; // AES-256
constexpr std::size_t kBlock = 16;
// Keystream made at once: enough blocks for AES-NI to run at its pace.
constexpr std::size_t kKeystreamBlocks = 4096;

} // namespace

struct AesEntryCipher::Keys {
    EVP_CIPHER_CTX* aes = nullptr;
    EVP_MAC* hmac = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    // Pre-incremented before each block, so the first block uses counter 1.
    std::uint64_t counter = 0;
    // Zero-initialised: only bytes 0..7 of each block are ever rewritten, so bytes 8..15 stay
    // zero.
    std::unique_ptr<unsigned char[]> counters{new unsigned char[kKeystreamBlocks * kBlock]()};
    std::unique_ptr<unsigned char[]> keystream{new unsigned char[kKeystreamBlocks * kBlock]};
    std::size_t made = 0, used = 0; ///< keystream bytes made, and used of them

    ~Keys() {
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(hmac);
        EVP_CIPHER_CTX_free(aes);
    }
};

// Private: forWriting and forReading are the only ways to get a cipher.
AesEntryCipher::AesEntryCipher() : keys_(std::make_unique<Keys>()) {}
AesEntryCipher::AesEntryCipher(AesEntryCipher&&) noexcept = default;
AesEntryCipher& AesEntryCipher::operator=(AesEntryCipher&&) noexcept = default;
AesEntryCipher::~AesEntryCipher() = default;

std::optional<AesEntryCipher> AesEntryCipher::forWriting(const std::string& password) {
    AesEntryCipher cipher;
    if (RAND_bytes(cipher.salt_.data(), static_cast<int>(cipher.salt_.size())) != 1 ||
        !cipher.start(password))
        return std::nullopt;
    return cipher;
}

std::optional<AesEntryCipher> AesEntryCipher::forReading(const std::string& password, const Salt& salt,
                                                         const Verifier& verifier) {
    AesEntryCipher cipher;
    cipher.salt_ = salt;
    // With a 2-byte verifier, a wrong password passes this test about once in 65536 tries.
    if (!cipher.start(password) || cipher.verifier_ != verifier)
        return std::nullopt;
    return cipher;
}

// The encryption key, the authentication key and the verifier, from the password and salt.
bool AesEntryCipher::start(const std::string& password) {
    // 66 bytes: 0..31 the AES key, 32..63 the HMAC key, 64..65 the verifier.
    unsigned char derived[2 * kKeySize + kAesVerifierSize];
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt_.data(),
                               static_cast<int>(salt_.size()), kRounds, sizeof derived, derived) != 1)
        return false;
    std::memcpy(verifier_.data(), derived + 2 * kKeySize, kAesVerifierSize);
    Keys& k = *keys_;
    k.aes = EVP_CIPHER_CTX_new();
    k.hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    k.mac = k.hmac ? EVP_MAC_CTX_new(k.hmac) : nullptr;
    // A non-const array because OSSL_PARAM_construct_utf8_string takes char*; the length 0 lets
    // OpenSSL measure the string.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    const bool ok = k.aes && k.mac &&
                    EVP_EncryptInit_ex(k.aes, EVP_aes_256_ecb(), nullptr, derived, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(k.aes, 0) == 1 &&
                    EVP_MAC_init(k.mac, derived + kKeySize, kKeySize, params) == 1;
    // Wiped whether or not setup succeeded. Contexts made before a failure stay in Keys and are
    // freed by its destructor.
    OPENSSL_cleanse(derived, sizeof derived);
    return ok;
}

// XORs the next bytes of the keystream into `data`: the counter block (the counter's
// little-endian bytes, then zeros) encrypted, one block after another.
void AesEntryCipher::applyKeystream(unsigned char* data, std::size_t n) {
    Keys& k = *keys_;
    while (n > 0) {
        if (k.used == k.made) {
            // Refills only when the keystream is used up, with at most 4096 blocks. For n = 100 it
            // makes 7 blocks (112 bytes), and the 12 bytes left over serve the next call, so calls
            // of any size continue one stream.
            const std::size_t blocks = std::min(kKeystreamBlocks, (n + kBlock - 1) / kBlock);
            for (std::size_t b = 0; b < blocks; ++b) {
                const std::uint64_t counter = ++k.counter;
                for (std::size_t i = 0; i < 8; ++i)
                    k.counters[b * kBlock + i] = static_cast<unsigned char>(counter >> (8 * i));
            }
            int out = 0;
            EVP_EncryptUpdate(k.aes, k.keystream.get(), &out, k.counters.get(),
                              static_cast<int>(blocks * kBlock));
            k.made = blocks * kBlock;
            k.used = 0;
        }
        const std::size_t take = std::min(n, k.made - k.used);
        const unsigned char* key = k.keystream.get() + k.used;
        std::size_t i = 0;
        // Eight bytes at a time through memcpy, which stays valid at any alignment; the byte loop
        // below handles the rest.
        for (; i + 8 <= take; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, data + i, 8);
            std::memcpy(&b, key + i, 8);
            a ^= b;
            std::memcpy(data + i, &a, 8);
        }
        for (; i < take; ++i)
            data[i] ^= key[i];
        k.used += take;
        data += take;
        n -= take;
    }
}

void AesEntryCipher::encrypt(unsigned char* data, std::size_t n) {
    applyKeystream(data, n);
    // The MAC is taken after encrypting, so it covers the ciphertext.
    EVP_MAC_update(keys_->mac, data, n);
}

void AesEntryCipher::decrypt(unsigned char* data, std::size_t n) {
    // The MAC is taken before decrypting, while `data` is still the ciphertext, so both directions
    // authenticate the same bytes.
    EVP_MAC_update(keys_->mac, data, n);
    applyKeystream(data, n);
}

AesEntryCipher::Mac AesEntryCipher::mac() {
    unsigned char full[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    Mac out{};
    // This finalises the HMAC context. Of the 20-byte SHA-1 result, only the first 10 bytes are
    // kept; on failure the code stays all zeros.
    if (EVP_MAC_final(keys_->mac, full, &length, sizeof full) == 1 && length >= out.size())
        std::memcpy(out.data(), full, out.size());
    return out;
}

} // namespace dyx::archive
