// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The sound request the program makes: play a named sound once.
inline constexpr unsigned SND_ASYNC = 0x0001; // return at once, play in the background

// Looks the name up in the program's sound folder and plays it; a name not
// found there, or a file that cannot be played, plays the desktop's alarm
// sound instead. Returns whether the request was taken; the sound itself may
// still fail to play, which is reported on standard error. (Tests replace it
// through soundtesting.h.)
bool PlaySoundA(const char *name, void *module, unsigned flags);
