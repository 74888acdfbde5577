// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// An ALSA device that, like a sound card, one program at a time can have:
//   pcm_type.busy { lib "PATH/busy_alsa.so" }
//   pcm.card { type busy lock "FILE" slave "PCM" }
// A program that holds a POSIX write lock on FILE (F_SETLK) has the card.
// Another program's open then waits until it is free, as a card's does, or
// with SND_PCM_NONBLOCK fails at once with EBUSY. Once opened it is the
// slave PCM, and the card stays this process's until it ends.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(busy)
{
    (void)root;
    (void)name;
    const char *lock = nullptr;
    const char *slave = nullptr;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t *entry = snd_config_iterator_entry(i);
        const char *id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (std::strcmp(id, "lock") == 0)
            snd_config_get_string(entry, &lock);
        else if (std::strcmp(id, "slave") == 0)
            snd_config_get_string(entry, &slave);
    }
    if (!lock || !slave)
        return -EINVAL;
    const int fd = open(lock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -errno;
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (fcntl(fd, (mode & SND_PCM_NONBLOCK) ? F_SETLK : F_SETLKW, &whole) < 0) {
        if (errno == EINTR)
            continue;
        close(fd);
        return -EBUSY;
    }
    return snd_pcm_open(pcmp, slave, stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(busy)
