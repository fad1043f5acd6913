#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dyx::archive {

// WinZip's AES encryption of one zip entry, as 7-Zip, WinZip and libzip read it: a salt
// and a password verifier before the data, the data in AES-256 counter mode (a
// little-endian block counter from 1, keys from the password by PBKDF2-HMAC-SHA1 over
// 1000 rounds), and the first 10 bytes of an HMAC-SHA1 of the encrypted data after it.

constexpr std::size_t kAesSaltSize = 16;
constexpr std::size_t kAesVerifierSize = 2;
constexpr std::size_t kAesMacSize = 10;
/// What the encryption adds to an entry's stored bytes.
constexpr std::size_t kAesOverhead = kAesSaltSize + kAesVerifierSize + kAesMacSize;

/// The field that marks an entry so encrypted and names its real method.
constexpr std::uint16_t kAesExtraId = 0x9901;

class AesEntryCipher {
public:
    using Salt = std::array<unsigned char, kAesSaltSize>;
    using Verifier = std::array<unsigned char, kAesVerifierSize>;
    using Mac = std::array<unsigned char, kAesMacSize>;

    /// A cipher for a new entry, with a salt of its own. Nothing when the system has no
    /// random bytes or no AES to give.
    static std::optional<AesEntryCipher> forWriting(const std::string& password);
    /// The cipher of an entry written with `salt`; nothing when `verifier` says the
    /// password is not the one it was written with.
    static std::optional<AesEntryCipher> forReading(const std::string& password, const Salt& salt,
                                                    const Verifier& verifier);

    AesEntryCipher(AesEntryCipher&&) noexcept;
    AesEntryCipher& operator=(AesEntryCipher&&) noexcept;
    ~AesEntryCipher();

    const Salt& salt() const { return salt_; }
    const Verifier& verifier() const { return verifier_; }

    /// Encrypts the next `n` bytes of the entry in place.
    void encrypt(unsigned char* data, std::size_t n);
    /// Decrypts the next `n` bytes of the entry in place.
    void decrypt(unsigned char* data, std::size_t n);
    /// The authentication code of everything encrypted or decrypted so far.
    Mac mac();

private:
    struct Keys;
    AesEntryCipher();
    bool start(const std::string& password);
    void applyKeystream(unsigned char* data, std::size_t n);

    Salt salt_{};
    Verifier verifier_{};
    std::unique_ptr<Keys> keys_;
};

} // namespace dyx::archive
