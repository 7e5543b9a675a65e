#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vx {

// The 96-character block that follows the XML text of a configuration file.
//
// With K the 32 upper-case hexadecimal digits of a 16-byte key and M the 64
// upper-case hexadecimal digits of the HMAC-SHA-256 of the UTF-8 XML text under
// that key, the block interleaves them in quarters:
//
//   offset  0  8 chars  K[0..8)      offset 48  8 chars  K[16..24)
//   offset  8 16 chars  M[0..16)     offset 56 16 chars  M[32..48)
//   offset 24  8 chars  K[8..16)     offset 72  8 chars  K[24..32)
//   offset 32 16 chars  M[16..32)    offset 80 16 chars  M[48..64)
//
// A new key is drawn for every block. The block only shows that the text was not
// edited by hand; the key travels with it.
class IntegrityBlock
{
public:
    static constexpr int Length = 96;
    static constexpr int KeyBytes = 16;

    enum class Check { Absent, Valid, Invalid };

    // The block for xml under a fresh random key; false with error set when no key
    // can be drawn.
    static bool create(QByteArrayView xml, QString &block, QString &error);

    // The block for xml under the given key digits (32 hexadecimal characters, used
    // as they are).
    static QString compose(QStringView keyDigits, QByteArrayView xml);

    // Checks text, the XML followed by its block. A text whose part before the last
    // 96 characters lacks the closing root tag has no block. xmlLength receives the
    // length of the XML part (all of the text when it has no block).
    static Check check(QStringView text, qsizetype &xmlLength);

    static QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
    static QByteArray sha256(QByteArrayView data);
};

} // namespace vx
