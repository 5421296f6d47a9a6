#include "core/scram_verifier.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {
// RFC 3454 C.1.2: spaces other than the ASCII one, mapped to it.
bool nonAsciiSpace(char32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// RFC 3454 B.1: characters mapped to nothing.
bool mappedToNothing(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) ||
           (c >= 0x200B && c <= 0x200D) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// What SASLprep refuses (RFC 4013 section 2.3 and the tables it names, approximated by the Unicode
// categories Qt knows): control and private-use characters, surrogates, unassigned code points,
// non-characters, the direction controls and the tags.
bool prohibited(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Other_Control || cat == QChar::Other_PrivateUse || cat == QChar::Other_Surrogate ||
        cat == QChar::Other_NotAssigned)
        return true;
    if (nonAsciiSpace(c) || QChar::isNonCharacter(c))
        return true;
    if (c == 0x0340 || c == 0x0341 || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x206A && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFD) || (c >= 0x2FF0 && c <= 0x2FFB))
        return true;
    return c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

bool rightToLeft(char32_t c) {
    const QChar::Direction d = QChar::direction(c);
    return d == QChar::DirR || d == QChar::DirAL;
}
} // namespace

QByteArray saslPrepared(const QString &password) {
    const QByteArray raw = password.toUtf8();
    bool ascii = true;
    for (const char ch : raw)
        ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii)
        return raw;
    QString mapped;
    for (const char32_t c : password.toUcs4()) {
        if (mappedToNothing(c))
            continue;
        const char32_t m = nonAsciiSpace(c) ? U' ' : c;
        mapped.append(QString::fromUcs4(&m, 1));
    }
    const QList<uint> prepared = mapped.normalized(QString::NormalizationForm_KC).toUcs4();
    bool anyRtl = false, anyLtr = false;
    for (const uint c : prepared) {
        if (prohibited(c))
            return raw;
        anyRtl = anyRtl || rightToLeft(c);
        anyLtr = anyLtr || QChar::direction(c) == QChar::DirL;
    }
    // Right-to-left text: no left-to-right character, and right-to-left at both ends.
    if (anyRtl && (anyLtr || !rightToLeft(prepared.first()) || !rightToLeft(prepared.last())))
        return raw;
    if (prepared.isEmpty())
        return raw;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(prepared.constData()), prepared.size())
        .toUtf8();
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray u = mac.result();
    QByteArray out = u;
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
