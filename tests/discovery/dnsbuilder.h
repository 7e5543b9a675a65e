#pragma once

#include "link/dnswire.h"
#include "link/ipv6address.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

// Builds multicast DNS datagrams for the tests, byte by byte, so that malformed ones
// are as easy to write as good ones.
namespace vx::test::dns {

inline QByteArray u16(int value)
{
    QByteArray out;
    vx::dns::appendU16(out, quint16(value));
    return out;
}

inline QByteArray header(
    int questions, int answers, int authority = 0, int additional = 0, int flags = 0x8400)
{
    return u16(0) + u16(flags) + u16(questions) + u16(answers) + u16(authority) + u16(additional);
}

using vx::dns::A;
using vx::dns::AAAA;
using vx::dns::PTR;
using vx::dns::SRV;
using vx::dns::TXT;

// "a.b.c" as length-prefixed labels with the final zero byte.
inline QByteArray name(const QByteArray &dotted)
{
    return vx::dns::encodeName(QString::fromLatin1(dotted));
}

inline QByteArray pointer(int offset)
{
    return QByteArray(1, char(0xC0 | (offset >> 8))) + char(offset & 0xFF);
}

// A record: owner name bytes, type, class IN, time to live 120, data; length defaults to the
// data's size.
inline QByteArray record(const QByteArray &owner, int type, const QByteArray &data, int length = -1)
{
    return owner + u16(type) + u16(vx::dns::ClassIN) + u16(0) + u16(120)
        + u16(length < 0 ? int(data.size()) : length) + data;
}

inline QByteArray question(const QByteArray &owner, int type = PTR, int klass = vx::dns::ClassIN)
{
    return owner + u16(type) + u16(klass);
}

inline QByteArray txtData(const QList<QByteArray> &strings)
{
    QByteArray out;
    for (const QByteArray &s : strings)
        out += char(s.size()) + s;
    return out;
}

inline QByteArray srvData(int port, const QByteArray &target)
{
    return u16(0) + u16(0) + u16(port) + name(target);
}

inline QByteArray aaaaData(const char *address)
{
    return vx::ipv6Bytes(QHostAddress(QLatin1String(address)));
}

// A complete answer as a gateway sends it: PTR, SRV, TXT and AAAA, in the answer section.
inline QByteArray answer(const QByteArray &service, const QByteArray &host, int port,
    const QList<QByteArray> &txt, const char *address = "fd10::2")
{
    const QByteArray instance = "gw." + service;
    QByteArray out = header(0, txt.isEmpty() ? 3 : 4);
    out += record(name(service), PTR, name(instance));
    out += record(name(instance), SRV, srvData(port, host));
    if (!txt.isEmpty())
        out += record(name(instance), TXT, txtData(txt));
    out += record(name(host), AAAA, aaaaData(address));
    return out;
}

} // namespace vx::test::dns
