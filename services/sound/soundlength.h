// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// How long a WAV or Ogg Vorbis file plays, in ms, from its headers alone (a
// few KB, never the whole file); none where they do not tell. A header that
// claims more than the file can hold is bounded by what it can: a WAV plays
// no longer than its size at WavMinBytesPerSecond, and an Ogg Vorbis file
// no more than VorbisMaxFramesPerByte frames for each of its bytes.
std::optional<qint64> soundLengthMs(const QString &path);

// PCM as slow as 1000 Hz, 8-bit mono; no alarm sound is slower.
inline constexpr qint64 WavMinBytesPerSecond = 1000;
// A Vorbis packet gives at most 4096 frames, half the largest block of 8192,
// and costs at least one byte of its page's segment table. Not a byte rate:
// Vorbis takes under 100 bytes a second for silence.
inline constexpr qint64 VorbisMaxFramesPerByte = 4096;
