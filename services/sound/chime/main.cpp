// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// budilnik-chime [--driver DRIVER] FILE
//
// Plays one sound file once through libcanberra and exits. The alarm clock
// runs it for each sound, so that a sound library that blocks, crashes or
// aborts takes only this process with it. It writes lines to standard
// output as it goes:
//   driver NAME     the driver libcanberra opened ("alsa", "pulse", ...)
//   server TYPE     ALSA was the driver, and its device leads into a sound
//                   server (TYPE "pulse" or "pipewire"), not to the card
//   playing         the sound has started
//   output muted NAME, output zero NAME
//                   it plays to an output that is muted, or at volume 0
// and one last line, with the exit code:
//   played          0: the whole sound was played
//   file REASON     1: the file cannot be played, whatever the device
//   device REASON   2: the sound system failed
//   library REASON  3: libcanberra cannot be loaded
// With --driver alsa, a "default" device that leads into a sound server is
// passed by for the card itself ("sysdefault"): a server that hangs would
// take ALSA with it, while the card it leaves idle is free.
// Its standard error is libcanberra's and the sound system's, for whoever
// reads it. It writes no file of its own.
#include "output.h"

#include <canberra.h>

#include <dlfcn.h>
#include <link.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unistd.h>

namespace {

enum Exit { Played = 0, FileFault = 1, DeviceFault = 2, LibraryFault = 3, Usage = 64 };

void say(const std::string &line)
{
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void end(Exit code, const char *word, const std::string &reason = {})
{
    say(reason.empty() ? std::string(word) : std::string(word) + ' ' + reason);
    // Not exit(): libcanberra's and libpulse's threads may still run, and
    // their destructors have nothing to save.
    _exit(code);
}

// libcanberra, loaded here rather than linked, so that a missing or broken
// library is a line like any other fault.
struct Canberra
{
    void *library = nullptr;
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_set_driver) setDriver = nullptr;
    decltype(&ca_context_change_device) changeDevice = nullptr;
    decltype(&ca_context_change_props_full) changeProps = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_play_full) play = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_strerror) strerror = nullptr;

    void load()
    {
        library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        auto resolve = [this](auto &function, const char *symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            return function != nullptr;
        };
        if (library && resolve(create, "ca_context_create") && resolve(setDriver, "ca_context_set_driver")
            && resolve(changeDevice, "ca_context_change_device")
            && resolve(changeProps, "ca_context_change_props_full") && resolve(open, "ca_context_open")
            && resolve(play, "ca_context_play_full") && resolve(proplistCreate, "ca_proplist_create")
            && resolve(proplistSets, "ca_proplist_sets") && resolve(proplistDestroy, "ca_proplist_destroy")
            && resolve(strerror, "ca_strerror"))
            return;
        const char *error = dlerror();
        end(LibraryFault, "library", error ? error : "unknown error");
    }

    std::string reason(int error) const { return std::string("libcanberra: ") + strerror(error); }
};

Canberra canberra;

// Faults of the file itself, which another device would not mend. Not
// "not found" or "access denied": libcanberra says those of a device too.
bool isFileFault(int error)
{
    return error == CA_ERROR_CORRUPT || error == CA_ERROR_NOTSUPPORTED || error == CA_ERROR_TOOBIG;
}

[[noreturn]] void fail(int error)
{
    if (isFileFault(error))
        end(FileFault, "file", canberra.reason(error));
    end(DeviceFault, "device", canberra.reason(error));
}

// The driver whose module libcanberra loaded last for the context: the one
// that opened, drivers tried before it having failed. Where no module tells
// (a libcanberra with its drivers built in), the one asked for.
std::string openedDriver(const char *asked)
{
    std::string found;
    // Objects come in the order they were loaded.
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            std::string_view file = info->dlpi_name ? info->dlpi_name : "";
            file = file.substr(file.rfind('/') + 1);
            constexpr std::string_view prefix = "libcanberra-", suffix = ".so";
            if (file.starts_with(prefix) && file.ends_with(suffix))
                *static_cast<std::string *>(data) =
                    file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
            return 0;
        },
        &found);
    if (!found.empty())
        return found;
    const std::string_view named = asked ? asked : std::getenv("CANBERRA_DRIVER") ? std::getenv("CANBERRA_DRIVER") : "";
    if (!named.empty() && named.find_first_of(",:") == std::string_view::npos)
        return std::string(named);
    return "unknown";
}

std::mutex mutex;
std::condition_variable wake;
bool done = false;
int result = CA_SUCCESS;

void finished(ca_context *, std::uint32_t, int error, void *)
{
    {
        std::lock_guard lock(mutex);
        done = true;
        result = error;
    }
    wake.notify_one();
}

} // namespace

int main(int argc, char *argv[])
{
    const char *driver = nullptr;
    int first = 1;
    if (argc == 4 && std::strcmp(argv[1], "--driver") == 0) {
        driver = argv[2];
        first = 3;
    }
    if (argc != first + 1) {
        std::fputs("usage: budilnik-chime [--driver DRIVER] FILE\n", stderr);
        return Usage;
    }
    const char *file = argv[first];
    // The alarm clock ignores SIGPIPE, and that would carry over: a pipe the
    // sound goes to that closes ends this process, and says so.
    std::signal(SIGPIPE, SIG_DFL);

    canberra.load();
    ca_context *context = nullptr;
    if (const int error = canberra.create(&context); error != CA_SUCCESS)
        end(DeviceFault, "device", canberra.reason(error));
    if (driver)
        canberra.setDriver(context, driver);
    // The ALSA device, where it is ours to choose: one named in
    // CANBERRA_DEVICE is the person's.
    const char *named = std::getenv("CANBERRA_DEVICE");
    std::string device = named && *named ? named : "default";
    const bool alsaAsked = driver && std::strcmp(driver, "alsa") == 0;
    if (alsaAsked && !(named && *named) && !output::alsaDefaultServer().empty()) {
        device = "sysdefault";
        canberra.changeDevice(context, device.c_str());
    }
    ca_proplist *properties = nullptr;
    canberra.proplistCreate(&properties);
    canberra.proplistSets(properties, CA_PROP_APPLICATION_NAME, "budilnik");
    canberra.proplistSets(properties, CA_PROP_APPLICATION_ID, BUDILNIK_APP_ID);
    canberra.changeProps(context, properties);
    canberra.proplistDestroy(properties);
    if (const int error = canberra.open(context); error != CA_SUCCESS)
        fail(error);
    const std::string opened = openedDriver(driver);
    say("driver " + opened);
    std::string server;
    if (opened == "alsa") {
        if (device == "default")
            server = output::alsaDefaultServer();
        if (!server.empty())
            say("server " + server);
        // A card another program holds would keep libcanberra's open
        // waiting, until the watchdog ends it with nothing said of why.
        else if (const std::string reason = output::alsaUnavailable(device.c_str()); !reason.empty())
            end(DeviceFault, "device", reason);
    }

    canberra.proplistCreate(&properties);
    canberra.proplistSets(properties, CA_PROP_MEDIA_FILENAME, file);
    // An alarm, not an event sound: the desktop's often muted system-sounds
    // volume must not silence it.
    canberra.proplistSets(properties, CA_PROP_MEDIA_ROLE, "alarm");
    // Nothing kept in the sound server either.
    canberra.proplistSets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    const int error = canberra.play(context, 1, properties, &finished, nullptr);
    canberra.proplistDestroy(properties);
    if (error != CA_SUCCESS)
        fail(error);
    say("playing");
    // Said, never mended: the output's volume is the person's.
    const std::string silence = opened == "pulse" || !server.empty() ? output::serverSilence()
        : opened == "alsa"                                         ? output::alsaSilence(device.c_str())
                                                                   : std::string();
    if (!silence.empty())
        say("output " + silence);

    std::unique_lock lock(mutex);
    wake.wait(lock, [] { return done; });
    if (result != CA_SUCCESS)
        fail(result);
    end(Played, "played");
}
