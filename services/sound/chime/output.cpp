// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "output.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <type_traits>

namespace output {
namespace {

// A library loaded at run time and never unloaded: its threads may outlive
// any scope here.
class Library
{
public:
    explicit Library(const char *file)
        : m_handle(dlopen(file, RTLD_NOW | RTLD_LOCAL))
    {
    }

protected:
    template<typename Function>
    bool resolve(Function &function, const char *symbol)
    {
        if (!m_handle)
            return false;
        function = reinterpret_cast<std::remove_reference_t<Function>>(dlsym(m_handle, symbol));
        return function != nullptr;
    }

private:
    void *m_handle;
};

struct Alsa : Library
{
    snd_config_t **config = nullptr;
    decltype(&snd_config_update) update = nullptr;
    decltype(&snd_config_search_definition) searchDefinition = nullptr;
    decltype(&snd_config_search) search = nullptr;
    decltype(&snd_config_get_string) getString = nullptr;
    decltype(&snd_config_delete) remove = nullptr;
    decltype(&snd_pcm_open) pcmOpen = nullptr;
    decltype(&snd_pcm_close) pcmClose = nullptr;
    decltype(&snd_mixer_open) mixerOpen = nullptr;
    decltype(&snd_mixer_attach) mixerAttach = nullptr;
    decltype(&snd_mixer_selem_register) mixerRegister = nullptr;
    decltype(&snd_mixer_load) mixerLoad = nullptr;
    decltype(&snd_mixer_close) mixerClose = nullptr;
    decltype(&snd_mixer_first_elem) firstElement = nullptr;
    decltype(&snd_mixer_elem_next) nextElement = nullptr;
    decltype(&snd_mixer_selem_get_name) elementName = nullptr;
    decltype(&snd_mixer_selem_get_index) elementIndex = nullptr;
    decltype(&snd_mixer_selem_has_playback_channel) hasChannel = nullptr;
    decltype(&snd_mixer_selem_has_playback_switch) hasSwitch = nullptr;
    decltype(&snd_mixer_selem_get_playback_switch) getSwitch = nullptr;
    decltype(&snd_mixer_selem_has_playback_volume) hasVolume = nullptr;
    decltype(&snd_mixer_selem_get_playback_volume_range) volumeRange = nullptr;
    decltype(&snd_mixer_selem_get_playback_volume) getVolume = nullptr;
    decltype(&snd_ctl_open) ctlOpen = nullptr;
    decltype(&snd_ctl_close) ctlClose = nullptr;
    decltype(&snd_ctl_card_info_malloc) cardInfoNew = nullptr;
    decltype(&snd_ctl_card_info_free) cardInfoFree = nullptr;
    decltype(&snd_ctl_card_info) cardInfo = nullptr;
    decltype(&snd_ctl_card_info_get_name) cardName = nullptr;
    bool loaded = false;

    Alsa()
        : Library("libasound.so.2")
    {
        loaded = resolve(config, "snd_config") && resolve(update, "snd_config_update")
            && resolve(searchDefinition, "snd_config_search_definition") && resolve(search, "snd_config_search")
            && resolve(getString, "snd_config_get_string") && resolve(remove, "snd_config_delete")
            && resolve(pcmOpen, "snd_pcm_open") && resolve(pcmClose, "snd_pcm_close")
            && resolve(mixerOpen, "snd_mixer_open") && resolve(mixerAttach, "snd_mixer_attach")
            && resolve(mixerRegister, "snd_mixer_selem_register") && resolve(mixerLoad, "snd_mixer_load")
            && resolve(mixerClose, "snd_mixer_close") && resolve(firstElement, "snd_mixer_first_elem")
            && resolve(nextElement, "snd_mixer_elem_next") && resolve(elementName, "snd_mixer_selem_get_name")
            && resolve(elementIndex, "snd_mixer_selem_get_index")
            && resolve(hasChannel, "snd_mixer_selem_has_playback_channel")
            && resolve(hasSwitch, "snd_mixer_selem_has_playback_switch")
            && resolve(getSwitch, "snd_mixer_selem_get_playback_switch")
            && resolve(hasVolume, "snd_mixer_selem_has_playback_volume")
            && resolve(volumeRange, "snd_mixer_selem_get_playback_volume_range")
            && resolve(getVolume, "snd_mixer_selem_get_playback_volume") && resolve(ctlOpen, "snd_ctl_open")
            && resolve(ctlClose, "snd_ctl_close") && resolve(cardInfoNew, "snd_ctl_card_info_malloc")
            && resolve(cardInfoFree, "snd_ctl_card_info_free") && resolve(cardInfo, "snd_ctl_card_info")
            && resolve(cardName, "snd_ctl_card_info_get_name");
    }
};

struct Pulse : Library
{
    decltype(&pa_mainloop_new) loopNew = nullptr;
    decltype(&pa_mainloop_get_api) loopApi = nullptr;
    decltype(&pa_mainloop_prepare) prepare = nullptr;
    decltype(&pa_mainloop_poll) poll = nullptr;
    decltype(&pa_mainloop_dispatch) dispatch = nullptr;
    decltype(&pa_mainloop_free) loopFree = nullptr;
    decltype(&pa_context_new) contextNew = nullptr;
    decltype(&pa_context_connect) connect = nullptr;
    decltype(&pa_context_get_state) state = nullptr;
    decltype(&pa_context_disconnect) disconnect = nullptr;
    decltype(&pa_context_unref) contextUnref = nullptr;
    decltype(&pa_context_get_sink_input_info_list) sinkInputs = nullptr;
    decltype(&pa_context_get_sink_info_by_index) sinkByIndex = nullptr;
    decltype(&pa_context_get_sink_info_by_name) sinkByName = nullptr;
    decltype(&pa_context_get_server_info) serverInfo = nullptr;
    decltype(&pa_operation_unref) operationUnref = nullptr;
    decltype(&pa_proplist_gets) property = nullptr;
    decltype(&pa_cvolume_max) loudest = nullptr;
    bool loaded = false;

    Pulse()
        : Library("libpulse.so.0")
    {
        loaded = resolve(loopNew, "pa_mainloop_new") && resolve(loopApi, "pa_mainloop_get_api")
            && resolve(prepare, "pa_mainloop_prepare") && resolve(poll, "pa_mainloop_poll")
            && resolve(dispatch, "pa_mainloop_dispatch") && resolve(loopFree, "pa_mainloop_free")
            && resolve(contextNew, "pa_context_new") && resolve(connect, "pa_context_connect")
            && resolve(state, "pa_context_get_state") && resolve(disconnect, "pa_context_disconnect")
            && resolve(contextUnref, "pa_context_unref")
            && resolve(sinkInputs, "pa_context_get_sink_input_info_list")
            && resolve(sinkByIndex, "pa_context_get_sink_info_by_index")
            && resolve(sinkByName, "pa_context_get_sink_info_by_name")
            && resolve(serverInfo, "pa_context_get_server_info") && resolve(operationUnref, "pa_operation_unref")
            && resolve(property, "pa_proplist_gets") && resolve(loudest, "pa_cvolume_max");
    }
};

Alsa &alsa()
{
    static Alsa library;
    return library;
}

Pulse &pulse()
{
    static Pulse library;
    return library;
}

bool isServer(std::string_view type)
{
    return type == "pulse" || type == "pipewire";
}

// The type of an ALSA device ("pcm" or "ctl") as its definition says, with
// its aliases, arguments and functions worked out, as an open would.
std::string definitionType(const char *kind, const char *name)
{
    Alsa &library = alsa();
    if (!library.loaded || library.update() < 0 || !*library.config)
        return {};
    snd_config_t *definition = nullptr;
    if (library.searchDefinition(*library.config, kind, name, &definition) < 0)
        return {};
    snd_config_t *type = nullptr;
    const char *text = nullptr;
    std::string found;
    if (library.search(definition, "type", &type) >= 0 && library.getString(type, &text) >= 0 && text)
        found = text;
    library.remove(definition);
    return found;
}

// The libpulse side of serverSilence(): one question after another, each
// answered in a callback.
struct SinkQuestion
{
    Pulse *library = nullptr;
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    bool asked = false;
    bool done = false;
    bool streamFound = false;
    uint32_t sink = PA_INVALID_INDEX;
    std::string answer;

    void follow(pa_operation *operation)
    {
        if (!operation) {
            done = true;
            return;
        }
        library->operationUnref(operation);
    }

    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *data)
    {
        auto *self = static_cast<SinkQuestion *>(data);
        if (eol || !info) {
            self->done = true;
            return;
        }
        const std::string name = info->description && *info->description ? info->description : info->name;
        if (info->mute)
            self->answer = "muted " + name;
        else if (self->library->loudest(&info->volume) == PA_VOLUME_MUTED)
            self->answer = "zero " + name;
    }

    static void onServer(pa_context *context, const pa_server_info *info, void *data)
    {
        auto *self = static_cast<SinkQuestion *>(data);
        if (!info || !info->default_sink_name) {
            self->done = true;
            return;
        }
        self->follow(self->library->sinkByName(context, info->default_sink_name, &onSink, self));
    }

    static void onStream(pa_context *context, const pa_sink_input_info *info, int eol, void *data)
    {
        auto *self = static_cast<SinkQuestion *>(data);
        if (eol) {
            if (self->sink != PA_INVALID_INDEX)
                self->follow(self->library->sinkByIndex(context, self->sink, &onSink, self));
            else
                self->follow(self->library->serverInfo(context, &onServer, self));
            return;
        }
        const char *pid = info ? self->library->property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
        if (pid && std::to_string(getpid()) == pid && self->sink == PA_INVALID_INDEX)
            self->sink = info->sink;
    }
};

} // namespace

std::string alsaDefaultServer()
{
    const std::string type = definitionType("pcm", "default");
    return isServer(type) ? type : std::string();
}

std::string alsaUnavailable(const char *device)
{
    Alsa &library = alsa();
    if (!library.loaded)
        return {};
    snd_pcm_t *pcm = nullptr;
    const int error = library.pcmOpen(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error >= 0) {
        library.pcmClose(pcm);
        return {};
    }
    if (error == -EBUSY || error == -EAGAIN)
        return "the sound card is in use by another program";
    // Any other fault libcanberra's own open meets too, and says.
    return {};
}

std::string serverSilence()
{
    Pulse &library = pulse();
    if (!library.loaded)
        return {};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    SinkQuestion question;
    question.library = &library;
    question.loop = library.loopNew();
    if (!question.loop)
        return {};
    question.context = library.contextNew(library.loopApi(question.loop), "budilnik");
    if (question.context && library.connect(question.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (!question.done) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0 || library.prepare(question.loop, int(left)) < 0 || library.poll(question.loop) < 0
                || library.dispatch(question.loop) < 0)
                break;
            const pa_context_state_t state = library.state(question.context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !question.asked) {
                question.asked = true;
                question.follow(library.sinkInputs(question.context, &SinkQuestion::onStream, &question));
            }
        }
        library.disconnect(question.context);
    }
    if (question.context)
        library.contextUnref(question.context);
    library.loopFree(question.loop);
    return question.done ? question.answer : std::string();
}

std::string alsaSilence(const char *device)
{
    if (isServer(definitionType("ctl", device)))
        return serverSilence();
    Alsa &library = alsa();
    if (!library.loaded)
        return {};
    snd_mixer_t *mixer = nullptr;
    if (library.mixerOpen(&mixer, 0) < 0)
        return {};
    std::string answer;
    if (library.mixerAttach(mixer, device) >= 0 && library.mixerRegister(mixer, nullptr, nullptr) >= 0
        && library.mixerLoad(mixer) >= 0) {
        snd_mixer_elem_t *control = nullptr;
        for (const std::string_view wanted : {"Master", "PCM"}) {
            for (snd_mixer_elem_t *element = library.firstElement(mixer); element && !control;
                 element = library.nextElement(element)) {
                if (library.elementIndex(element) == 0 && library.elementName(element) == wanted
                    && (library.hasSwitch(element) || library.hasVolume(element)))
                    control = element;
            }
            if (control)
                break;
        }
        if (control) {
            bool anyChannel = false, allOff = library.hasSwitch(control), allZero = library.hasVolume(control);
            long least = 0, most = 0;
            if (allZero)
                library.volumeRange(control, &least, &most);
            for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
                const auto id = snd_mixer_selem_channel_id_t(channel);
                if (!library.hasChannel(control, id))
                    continue;
                anyChannel = true;
                int on = 1;
                long volume = least;
                if (allOff && (library.getSwitch(control, id, &on) < 0 || on))
                    allOff = false;
                if (allZero && (library.getVolume(control, id, &volume) < 0 || volume > least))
                    allZero = false;
            }
            std::string name = library.elementName(control);
            snd_ctl_t *ctl = nullptr;
            snd_ctl_card_info_t *info = nullptr;
            if (library.ctlOpen(&ctl, device, SND_CTL_NONBLOCK) >= 0) {
                if (library.cardInfoNew(&info) >= 0 && library.cardInfo(ctl, info) >= 0 && *library.cardName(info))
                    name = std::string(library.cardName(info)) + ": " + name;
                if (info)
                    library.cardInfoFree(info);
                library.ctlClose(ctl);
            }
            if (anyChannel && allOff)
                answer = "muted " + name;
            else if (anyChannel && allZero)
                answer = "zero " + name;
        }
    }
    library.mixerClose(mixer);
    return answer;
}

} // namespace output
