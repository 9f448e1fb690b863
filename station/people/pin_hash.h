#pragma once
// PIN hashes for the roster: argon2id through libsodium's password hash, in
// its self-describing text form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"),
// so a roster keeps hashes only and a hash made with other limits still
// verifies. Any thread may call these.

#include <string>

// A PIN is this many decimal digits, no fewer and no more.
inline constexpr std::size_t kMinPinDigits = 4;
inline constexpr std::size_t kMaxPinDigits = 12;

// Why `pin` can't be a PIN (not 4 to 12 decimal digits), or empty.
std::string PinProblem(const std::string& pin);

// The hash text of `pin`; empty when the library could not make one (out of
// memory).
std::string HashPin(const std::string& pin);

// Whether `hash` is a hash text this library verifies (an argon2 text of
// libsodium's form); a roster refuses anything else.
bool IsPinHash(const std::string& hash);

// Whether `pin` matches `hash`; false for a hash that is no hash text.
bool VerifyPin(const std::string& pin, const std::string& hash);
