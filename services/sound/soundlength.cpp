// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundlength.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// frames * 1000 / rate, saturating instead of overflowing.
qint64 framesToMs(quint64 frames, quint32 rate)
{
    constexpr quint64 most = std::numeric_limits<qint64>::max();
    const quint64 whole = frames / rate;
    if (whole > most / 1000)
        return qint64(most);
    return qint64(whole * 1000 + frames % rate * 1000 / rate);
}

// The data chunk's bytes over the rate the samples play at (not the
// header's byte-rate field, which the player does not read). The chunks
// are walked by seeking: only their headers are read.
std::optional<qint64> wavLength(QFile &file)
{
    quint64 bytesPerSecond = 0;
    // The data chunk comes early; a file of countless tiny chunks is not
    // walked to its end.
    int chunks = 0;
    for (qint64 at = 12; at + 8 <= file.size() && ++chunks <= 64;) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return std::nullopt;
        const qint64 size = u32(header, 4);
        if (header.startsWith("fmt ") && size >= 16) {
            const QByteArray format = file.read(16);
            if (format.size() < 16)
                return std::nullopt;
            const quint32 rate = u32(format, 4);
            const quint16 blockAlign = qFromLittleEndian<quint16>(format.constData() + 12);
            bytesPerSecond = quint64(rate) * blockAlign;
        }
        if (header.startsWith("data")) {
            const qint64 bytes = std::min<qint64>(size, file.size() - at - 8);
            if (!bytesPerSecond || bytes <= 0)
                return std::nullopt;
            const qint64 ms = qint64(quint64(bytes) * 1000 / bytesPerSecond);
            return std::min(ms, file.size() * 1000 / WavMinBytesPerSecond);
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The identification header ("\x01vorbis", version, channels, rate) is in
// the first page; the last page's granule position is the length in
// frames. A page is at most 65307 bytes, so the last one starts within the
// file's last 64 KiB; most are a few KB.
std::optional<qint64> oggLength(QFile &file, const QByteArray &head)
{
    const qsizetype id = head.indexOf("\x01vorbis");
    if (id < 0 || id + 16 > head.size())
        return std::nullopt;
    const quint32 rate = u32(head, id + 12);
    if (!rate)
        return std::nullopt;
    for (const qint64 tail : {qint64(8192), qint64(65536)}) {
        const qint64 from = std::max<qint64>(0, file.size() - tail);
        if (!file.seek(from))
            return std::nullopt;
        const QByteArray end = file.read(tail);
        for (qsizetype last = end.size() - 14; last >= 0; --last) {
            last = end.lastIndexOf("OggS", last);
            if (last < 0)
                break;
            const qint64 granule = qFromLittleEndian<qint64>(end.constData() + last + 6);
            // -1: no packet ends on that page; look at the one before.
            if (granule > 0) {
                const quint64 most = quint64(file.size()) * VorbisMaxFramesPerByte;
                return framesToMs(std::min(quint64(granule), most), rate);
            }
            if (granule == 0)
                return std::nullopt;
        }
        if (from == 0)
            break;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> soundLengthMs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(4096);
    if (head.startsWith("RIFF") && head.size() >= 12 && head.mid(8, 4) == "WAVE")
        return wavLength(file);
    if (head.startsWith("OggS"))
        return oggLength(file, head);
    return std::nullopt;
}
