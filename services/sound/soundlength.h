// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// How long a WAV or Ogg Vorbis file plays, in ms, from its headers alone (a
// few KB, never the whole file); none where they do not tell. No sound
// plays longer than its file's size at MinBytesPerSecond, so a header that
// claims more is bounded by that.
std::optional<qint64> soundLengthMs(const QString &path);

inline constexpr qint64 MinBytesPerSecond = 1000;
