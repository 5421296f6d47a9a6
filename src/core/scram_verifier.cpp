/*
 * Turns a password into the text a PostgreSQL server stores for SCRAM-SHA-256 logins. saslPrepared
 * normalises the password, pbkdf2Sha256 stretches it with the salt, and scramVerifier derives the
 * stored and server keys from that result. The verifier carries the iteration count and the Base64
 * salt alongside those keys. The helper in answers membership in the sorted range tables by binary
 * search, and SASLPREP_IN pairs each table with its size.
 */
#include "core/scram_verifier.h"

#include "core/saslprep_tables.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {
// upper_bound finds the first range starting after c, so c is in the table only when it does not
// pass the end of the range before it: with {5,9},{20,30}, c=7 is in and c=12 is not.
bool in(const saslprep::CodeRange *table, int size, char32_t c) {
    const saslprep::CodeRange *end = table + size;
    const saslprep::CodeRange *r =
        std::upper_bound(table, end, c, [](char32_t v, const saslprep::CodeRange &x) { return v < x.first; });
    return r != table && c <= (r - 1)->last;
}
#define SASLPREP_IN(table, c) in(saslprep::table, saslprep::table##Size, c)
} // namespace

QByteArray saslPrepared(const QString &password) {
    // Step by step as the server's and libpq's SASLprep: a text it refuses is hashed as its bytes.
    const QByteArray raw = password.toUtf8();
    // Pure ASCII needs no mapping or normalisation, so its UTF-8 bytes are already the prepared
    // form.
    bool ascii = true;
    for (const char ch : raw)
        ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii)
        return raw;
    // Map: a non-ASCII space to the space (this first: U+200B is in both tables), then the
    // characters mapped to nothing.
    QList<uint> mapped;
    for (const char32_t c : password.toUcs4()) {
        if (SASLPREP_IN(kNonAsciiSpace, c))
            mapped << U' ';
        else if (!SASLPREP_IN(kMappedToNothing, c))
            mapped << c;
    }
    if (mapped.isEmpty())
        return raw; // nothing left: refused
    const QList<uint> prepared =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(mapped.constData()), mapped.size())
            .normalized(QString::NormalizationForm_KC)
            .toUcs4();
    // The prohibited, unassigned and direction checks run on the mapped and normalised text.
    bool anyRtl = false, anyLtr = false;
    for (const uint c : prepared) {
        if (SASLPREP_IN(kProhibited, c) || SASLPREP_IN(kUnassigned, c))
            return raw;
        anyRtl = anyRtl || SASLPREP_IN(kRandALCat, c);
        anyLtr = anyLtr || SASLPREP_IN(kLCat, c);
    }
    // Right-to-left text: no left-to-right character, and right-to-left at both ends.
    if (anyRtl &&
        (anyLtr || !SASLPREP_IN(kRandALCat, prepared.first()) || !SASLPREP_IN(kRandALCat, prepared.last())))
        return raw;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(prepared.constData()), prepared.size())
        .toUtf8();
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // The salt is followed by the big-endian block index 1; one block is enough because SHA-256
    // output already gives the 32 bytes wanted.
    mac.addData(salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray u = mac.result();
    QByteArray out = u;
    // Each round feeds the previous HMAC output back and XORs it into the result, so with one
    // iteration the result is the first HMAC alone.
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < out.size(); ++k)
            out[k] = char(out[k] ^ u[k]);
    }
    return out;
}

QString scramVerifier(const QString &password, const QByteArray &salt, int iterations) {
    QByteArray s = salt;
    // An empty salt means a fresh one: four random 32-bit words fill the 16 bytes.
    if (s.isEmpty()) {
        s.resize(16);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(s.data()), 4);
    }
    const QByteArray salted = pbkdf2Sha256(saslPrepared(password), s, iterations);
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey =
        QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(s.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}
