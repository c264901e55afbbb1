#include "engines/access/crypto/OpenSslCrypto.h"

#include "engines/access/file/ByteWriter.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tw::access {

namespace {

[[noreturn]] void openSslFailed(const char* what) {
    throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

void check(int result, const char* what) {
    if (result != 1)
        openSslFailed(what);
}

} // namespace

struct Digest::Impl {
    EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
    ~Impl() {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
};

Digest::Digest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Digest::~Digest() = default;

std::unique_ptr<Digest> Digest::named(const char* name) {
    auto impl = std::make_unique<Impl>();
    impl->md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!impl->md)
        return nullptr;
    impl->ctx = EVP_MD_CTX_new();
    if (!impl->ctx)
        openSslFailed("EVP_MD_CTX_new");
    return std::unique_ptr<Digest>(new Digest(std::move(impl)));
}

std::size_t Digest::size() const {
    return std::size_t(EVP_MD_get_size(impl_->md));
}

Bytes Digest::hash(std::initializer_list<ByteSpan> parts) {
    begin();
    for (ByteSpan part : parts)
        add(part);
    return finish();
}

void Digest::begin() {
    check(EVP_DigestInit_ex2(impl_->ctx, impl_->md, nullptr), "digest init");
}

void Digest::add(ByteSpan part) {
    check(EVP_DigestUpdate(impl_->ctx, part.data(), part.size()), "digest update");
}

Bytes Digest::finish() {
    Bytes out(size());
    check(EVP_DigestFinal_ex(impl_->ctx, out.data(), nullptr), "digest final");
    return out;
}

void Digest::iterate(Bytes& h, std::uint32_t count) {
    const std::size_t length = size();
    h.resize(length);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t counter[4];
        ByteWriter(counter, sizeof counter).u32(0, i);
        check(EVP_DigestInit_ex2(impl_->ctx, impl_->md, nullptr), "digest init");
        check(EVP_DigestUpdate(impl_->ctx, counter, sizeof counter), "digest update");
        check(EVP_DigestUpdate(impl_->ctx, h.data(), length), "digest update");
        check(EVP_DigestFinal_ex(impl_->ctx, h.data(), nullptr), "digest final");
    }
}

struct BlockCipher::Impl {
    EVP_CIPHER* cipher = nullptr;
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Impl() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
};

BlockCipher::BlockCipher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BlockCipher::~BlockCipher() = default;

std::unique_ptr<BlockCipher> BlockCipher::named(const char* name) {
    auto impl = std::make_unique<Impl>();
    impl->cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!impl->cipher)
        return nullptr;
    impl->ctx = EVP_CIPHER_CTX_new();
    if (!impl->ctx)
        openSslFailed("EVP_CIPHER_CTX_new");
    return std::unique_ptr<BlockCipher>(new BlockCipher(std::move(impl)));
}

std::size_t BlockCipher::keyLength() const {
    return std::size_t(EVP_CIPHER_get_key_length(impl_->cipher));
}

std::size_t BlockCipher::blockSize() const {
    return std::size_t(EVP_CIPHER_get_block_size(impl_->cipher));
}

void BlockCipher::decrypt(ByteSpan key, ByteSpan iv, std::span<std::uint8_t> data) {
    apply(false, key, iv, data);
}

void BlockCipher::encrypt(ByteSpan key, ByteSpan iv, std::span<std::uint8_t> data) {
    apply(true, key, iv, data);
}

void BlockCipher::apply(bool encrypt, ByteSpan key, ByteSpan iv, std::span<std::uint8_t> data) {
    const auto ivLength = std::size_t(EVP_CIPHER_get_iv_length(impl_->cipher));
    if (key.size() != keyLength() || (ivLength > 0 && iv.size() != ivLength) ||
        data.size() % blockSize() != 0)
        throw std::invalid_argument("cipher key, IV or data of the wrong size");
    check(EVP_CipherInit_ex2(impl_->ctx, impl_->cipher, key.data(),
                             ivLength > 0 ? iv.data() : nullptr, encrypt ? 1 : 0, nullptr),
          "cipher init");
    // Pages and verifiers are whole blocks; padding would add or strip one.
    check(EVP_CIPHER_CTX_set_padding(impl_->ctx, 0), "cipher padding");
    int written = 0;
    check(EVP_CipherUpdate(impl_->ctx, data.data(), &written, data.data(), int(data.size())),
          "cipher update");
    int tail = 0;
    check(EVP_CipherFinal_ex(impl_->ctx, data.data() + written, &tail), "cipher final");
    if (std::size_t(written + tail) != data.size())
        openSslFailed("cipher length");
}

} // namespace tw::access
