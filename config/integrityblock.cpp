#include "config/integrityblock.h"

#include <cryptopp/hmac.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <algorithm>

namespace vx {

namespace {

constexpr qsizetype KeyDigits = 2 * IntegrityBlock::KeyBytes;
constexpr QStringView RootEnd = u"</vxcangw>";

const CryptoPP::byte *bytesOf(QByteArrayView data)
{
    return reinterpret_cast<const CryptoPP::byte *>(data.data());
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The block from the key digits and the MAC digits.
QString interleave(QStringView keyDigits, QStringView macDigits)
{
    QString block;
    block.reserve(IntegrityBlock::Length);
    for (qsizetype quarter = 0; quarter < 4; ++quarter) {
        block += keyDigits.mid(quarter * 8, 8);
        block += macDigits.mid(quarter * 16, 16);
    }
    return block;
}

// The key digits sit at the start of each quarter of the block.
QString keyDigitsOf(QStringView block)
{
    QString digits;
    digits.reserve(KeyDigits);
    for (qsizetype quarter = 0; quarter < 4; ++quarter)
        digits += block.mid(quarter * 24, 8);
    return digits;
}

// The MAC of the UTF-8 form of xml, converted a slice at a time: a whole copy of a large
// file costs more in fresh memory than the conversion itself.
QByteArray hmacSha256OfUtf8(QByteArrayView key, QStringView xml)
{
    constexpr qsizetype Slice = 64 * 1024;
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(bytesOf(key), size_t(key.size()));
    for (qsizetype from = 0; from < xml.size();) {
        qsizetype length = std::min(Slice, xml.size() - from);
        // A surrogate pair stays within one slice.
        if (xml[from + length - 1].isHighSurrogate() && from + length < xml.size())
            ++length;
        const QByteArray utf8 = xml.sliced(from, length).toUtf8();
        hmac.Update(bytesOf(utf8), size_t(utf8.size()));
        from += length;
    }
    QByteArray mac(int(hmac.DigestSize()), Qt::Uninitialized);
    hmac.Final(reinterpret_cast<CryptoPP::byte *>(mac.data()));
    return mac;
}

bool matches(QStringView block, QStringView keyDigits, QStringView xml)
{
    const QByteArray key = QByteArray::fromHex(keyDigits.toLatin1());
    const QString mac = QString::fromLatin1(hmacSha256OfUtf8(key, xml).toHex().toUpper());
    return interleave(keyDigits, mac) == block;
}

} // namespace

QByteArray IntegrityBlock::hmacSha256(QByteArrayView key, QByteArrayView data)
{
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(bytesOf(key), size_t(key.size()));
    hmac.Update(bytesOf(data), size_t(data.size()));
    QByteArray mac(int(hmac.DigestSize()), Qt::Uninitialized);
    hmac.Final(reinterpret_cast<CryptoPP::byte *>(mac.data()));
    return mac;
}

QByteArray IntegrityBlock::sha256(QByteArrayView data)
{
    CryptoPP::SHA256 hash;
    hash.Update(bytesOf(data), size_t(data.size()));
    QByteArray digest(int(hash.DigestSize()), Qt::Uninitialized);
    hash.Final(reinterpret_cast<CryptoPP::byte *>(digest.data()));
    return digest;
}

QString IntegrityBlock::compose(QStringView keyDigits, QByteArrayView xml)
{
    const QByteArray key = QByteArray::fromHex(keyDigits.toLatin1());
    return interleave(keyDigits, QString::fromLatin1(hmacSha256(key, xml).toHex().toUpper()));
}

bool IntegrityBlock::create(QByteArrayView xml, QString &block, QString &error)
{
    QByteArray key(KeyBytes, Qt::Uninitialized);
    try {
        CryptoPP::AutoSeededRandomPool pool;
        pool.GenerateBlock(reinterpret_cast<CryptoPP::byte *>(key.data()), size_t(key.size()));
    } catch (const CryptoPP::Exception &e) {
        // The pool throws only when the operating system's random source fails.
        error = QStringLiteral("Could not draw a key for the integrity block: %1")
                    .arg(QString::fromStdString(e.what()));
        return false;
    }
    block = compose(QString::fromLatin1(key.toHex().toUpper()), xml);
    return true;
}

IntegrityBlock::Check IntegrityBlock::check(QStringView text, qsizetype &xmlLength)
{
    xmlLength = text.size();
    if (text.size() < Length)
        return Check::Absent;
    const QStringView xml = text.first(text.size() - Length);
    if (xml.lastIndexOf(RootEnd) < 0)
        return Check::Absent;
    xmlLength = xml.size();
    const QStringView block = text.last(Length);
    const QString keyDigits = keyDigitsOf(block);
    for (QChar c : keyDigits) {
        if (!isHexDigit(c))
            return Check::Invalid;
    }
    if (matches(block, keyDigits, xml))
        return Check::Valid;
    // Files moved through other systems may come back with CRLF line ends; the
    // block was computed over the LF text that the program writes.
    if (!xml.contains(u'\r'))
        return Check::Invalid;
    QString lf = xml.toString();
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return matches(block, keyDigits, lf) ? Check::Valid : Check::Invalid;
}

} // namespace vx
