#include "station/people/pin_hash.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// The interactive limits: a verify takes a fraction of a second at a
// station, while each guess at a stolen hash costs as much.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

constexpr char kArgon2idPrefix[] = "$argon2id$";
constexpr char kArgon2iPrefix[] = "$argon2i$";

bool SodiumReady() {
    // sodium_init is safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string PinProblem(const std::string& pin) {
    if (pin.size() < kMinPinDigits || pin.size() > kMaxPinDigits)
        return "a PIN has " + std::to_string(kMinPinDigits) + " to " +
               std::to_string(kMaxPinDigits) + " digits";
    if (!std::all_of(pin.begin(), pin.end(), [](unsigned char c) { return std::isdigit(c); }))
        return "a PIN holds decimal digits only";
    return {};
}

std::string HashPin(const std::string& pin) {
    if (!SodiumReady())
        return {};
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, pin.data(), pin.size(), kOpsLimit, kMemLimit) != 0)
        return {};
    return hash;
}

bool IsPinHash(const std::string& hash) {
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    if (hash.rfind(kArgon2idPrefix, 0) != 0 && hash.rfind(kArgon2iPrefix, 0) != 0)
        return false;
    // The library reads the text's parameters; -1 for a text it can't read.
    return SodiumReady() &&
           crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) != -1;
}

bool VerifyPin(const std::string& pin, const std::string& hash) {
    if (!IsPinHash(hash))
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), pin.data(), pin.size()) == 0;
}
