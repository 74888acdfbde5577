// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mmsystem.h"

#include "soundplayer.h"
#include "soundtesting.h"

namespace {
PlaySoundHook &hook()
{
    static PlaySoundHook instance;
    return instance;
}
} // namespace

void setPlaySoundHook(PlaySoundHook h)
{
    hook() = std::move(h);
}

bool PlaySoundA(const char *name, void *module, unsigned flags)
{
    if (hook())
        return hook()(name, module, flags);
    if (!name)
        return false;
    // Every request plays in the background, so SND_ASYNC needs no branch.
    (void)module;
    (void)flags;
    SoundPlayer::instance().play(QString::fromLocal8Bit(name));
    return true;
}
