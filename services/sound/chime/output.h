// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where the sound goes, and whether it can be heard there, as alsa-lib and
// libpulse tell. Both are loaded at run time, like libcanberra: where one is
// missing, nothing is known and nothing is said.

#include <string>

namespace output {

// The sound server ALSA's "default" device leads into: its PCM type
// ("pulse", "pipewire"), or empty where it is anything else (a card, a
// person's own device) or cannot be told. Read from the configuration
// alone: nothing is opened.
std::string alsaDefaultServer();

// Where the sound is played, one open of the device to see that it can be
// had now, without waiting: empty where it can, else the reason. A card
// that another program holds makes libcanberra's own open wait for it.
std::string alsaUnavailable(const char *device);

// What keeps a playing sound from being heard, as the protocol's line
// ("muted NAME", "zero NAME"), or empty where nothing does or it cannot be
// told. Through a sound server: the sink this process's stream plays on (or
// the default sink), asked within a second. Through ALSA: the card's
// playback mixer that the device names, Master or else PCM.
std::string serverSilence();
std::string alsaSilence(const char *device);

} // namespace output
