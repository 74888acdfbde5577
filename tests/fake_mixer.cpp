// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A sound card's mixer, as ALSA's control plugins make one:
//   ctl_type.fake_mixer { lib "PATH/fake_mixer.so" }
//   ctl.card { type fake_mixer card "NAME" control "Master" switch 0 volume 0 writes "FILE" }
// One stereo control, "CONTROL Playback Switch" (on unless switch is 0) and
// "CONTROL Playback Volume" (0 to 100, at volume). It refuses every change,
// and notes each one tried in FILE.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Mixer
{
    snd_ctl_ext_t ext = {};
    std::string control = "Master";
    std::string writes;
    long on = 1;
    long volume = 100;
    int pipe[2] = {-1, -1};
};

constexpr snd_ctl_ext_key_t Switch = 0, Volume = 1;

Mixer *of(snd_ctl_ext_t *ext)
{
    return static_cast<Mixer *>(ext->private_data);
}

std::string elementName(const Mixer *mixer, snd_ctl_ext_key_t key)
{
    return mixer->control + (key == Switch ? " Playback Switch" : " Playback Volume");
}

const snd_ctl_ext_callback_t callbacks = [] {
    snd_ctl_ext_callback_t c = {};
    c.close = [](snd_ctl_ext_t *ext) {
        Mixer *mixer = of(ext);
        close(mixer->pipe[0]);
        close(mixer->pipe[1]);
        delete mixer;
    };
    c.elem_count = [](snd_ctl_ext_t *) { return 2; };
    c.elem_list = [](snd_ctl_ext_t *ext, unsigned int offset, snd_ctl_elem_id_t *id) {
        snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
        snd_ctl_elem_id_set_name(id, elementName(of(ext), offset).c_str());
        return 0;
    };
    c.find_elem = [](snd_ctl_ext_t *ext, const snd_ctl_elem_id_t *id) -> snd_ctl_ext_key_t {
        const std::string name = snd_ctl_elem_id_get_name(id);
        for (snd_ctl_ext_key_t key : {Switch, Volume})
            if (name == elementName(of(ext), key))
                return key;
        return SND_CTL_EXT_KEY_NOT_FOUND;
    };
    c.get_attribute = [](snd_ctl_ext_t *, snd_ctl_ext_key_t key, int *type, unsigned int *access,
                         unsigned int *count) {
        *type = key == Switch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
        *access = SND_CTL_EXT_ACCESS_READWRITE;
        *count = 2;
        return 0;
    };
    c.get_integer_info = [](snd_ctl_ext_t *, snd_ctl_ext_key_t, long *least, long *most, long *step) {
        *least = 0;
        *most = 100;
        *step = 1;
        return 0;
    };
    c.read_integer = [](snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *value) {
        value[0] = value[1] = key == Switch ? of(ext)->on : of(ext)->volume;
        return 0;
    };
    c.write_integer = [](snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *value) {
        if (FILE *log = std::fopen(of(ext)->writes.c_str(), "a")) {
            std::fprintf(log, "%s %ld %ld\n", elementName(of(ext), key).c_str(), value[0], value[1]);
            std::fclose(log);
        }
        return -EPERM;
    };
    c.subscribe_events = [](snd_ctl_ext_t *, int) {};
    c.read_event = [](snd_ctl_ext_t *, snd_ctl_elem_id_t *, unsigned int *) { return -EAGAIN; };
    return c;
}();

} // namespace

extern "C" SND_CTL_PLUGIN_DEFINE_FUNC(fake_mixer)
{
    (void)root;
    auto *mixer = new Mixer;
    const char *card = "Fake card";
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t *entry = snd_config_iterator_entry(i);
        const char *id = nullptr;
        const char *text = nullptr;
        long number = 0;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (std::strcmp(id, "card") == 0)
            snd_config_get_string(entry, &card);
        else if (std::strcmp(id, "control") == 0 && snd_config_get_string(entry, &text) >= 0)
            mixer->control = text;
        else if (std::strcmp(id, "writes") == 0 && snd_config_get_string(entry, &text) >= 0)
            mixer->writes = text;
        else if (std::strcmp(id, "switch") == 0 && snd_config_get_integer(entry, &number) >= 0)
            mixer->on = number != 0;
        else if (std::strcmp(id, "volume") == 0 && snd_config_get_integer(entry, &number) >= 0)
            mixer->volume = number;
    }
    if (::pipe(mixer->pipe) < 0) {
        delete mixer;
        return -errno;
    }
    snd_ctl_ext_t &ext = mixer->ext;
    ext.version = SND_CTL_EXT_VERSION;
    ext.card_idx = 0;
    std::snprintf(ext.id, sizeof ext.id, "Fake");
    std::snprintf(ext.driver, sizeof ext.driver, "fake_mixer");
    std::snprintf(ext.name, sizeof ext.name, "%s", card);
    std::snprintf(ext.longname, sizeof ext.longname, "%s", card);
    std::snprintf(ext.mixername, sizeof ext.mixername, "%s", card);
    ext.poll_fd = mixer->pipe[0];
    ext.callback = &callbacks;
    ext.private_data = mixer;
    if (const int error = snd_ctl_ext_create(&ext, name, mode); error < 0) {
        close(mixer->pipe[0]);
        close(mixer->pipe[1]);
        delete mixer;
        return error;
    }
    *handlep = ext.handle;
    return 0;
}

SND_CTL_PLUGIN_SYMBOL(fake_mixer)
