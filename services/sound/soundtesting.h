// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Test seams of the sound: only the tests include this header. The program
// never calls them, and with none called the real player plays.

#include <QString>

#include <functional>

// Tests see the requests PlaySoundA gets instead of hearing them; an empty
// hook restores the real player.
using PlaySoundHook = std::function<bool(const char *name, void *module, unsigned flags)>;
void setPlaySoundHook(PlaySoundHook hook);

// The player runs this program in budilnik-chime's place (empty: the real
// one), with these watchdog bounds in ms (0: the player's own).
void setChimeProgramForTests(const QString &program);
void setWatchdogBoundsForTests(int startMs, int finishMarginMs);
// The sound folder the player looks in (empty: the program's own).
void setSoundFolderForTests(const QString &folder);
