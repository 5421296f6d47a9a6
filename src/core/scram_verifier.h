#pragma once
// The SCRAM-SHA-256 verifier of a password, as the server stores it
// ("SCRAM-SHA-256$4096:<salt>$<StoredKey>:<ServerKey>"), made on the workstation so that the
// password itself never travels in a statement.
#include <QByteArray>
#include <QString>

// The password as the server and libpq prepare it before hashing (SASLprep, RFC 4013, with the
// Unicode 3.2 tables): ASCII as it stands; otherwise non-ASCII spaces become spaces, invisible
// characters drop out and the text is NFKC normalised; a text SASLprep refuses (a character
// unassigned in Unicode 3.2 such as "₽", a prohibited one, mixed directions, nothing left) is
// taken as its plain UTF-8 bytes, as they do.
QByteArray saslPrepared(const QString &password);

// PBKDF2-HMAC-SHA-256 of one 32-byte block.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations);

// The verifier with a random 16-byte salt (or the one given, for tests).
QString scramVerifier(const QString &password, const QByteArray &salt = {}, int iterations = 4096);
