#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What discovery, the simulator's responder and the tests' datagram builder share of
// the DNS wire format (all numbers big-endian).
namespace vx::dns {

// The record types discovery reads (and the question type it asks with).
enum RecordType : quint16 { A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33 };

constexpr quint16 ClassIN = 1;

// Numbers go big-endian; read them with qFromBigEndian.
void appendU16(QByteArray &out, quint16 value);
void appendU32(QByteArray &out, quint32 value);

// "a.b.c" as length-prefixed labels ending in a zero byte (empty labels left out, so
// "" is the root name, the zero byte alone). Labels are not checked against the 63-byte
// limit: the caller's names are its own.
QByteArray encodeName(const QString &dotted);

} // namespace vx::dns
