// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// The one sound of a player; a new request cancels it first.
constexpr std::uint32_t SoundId = 1;

// One whole line a call: stderr's lock keeps it apart from Qt's own
// messages. Not qWarning: a message pattern would reword it, and
// QT_FATAL_WARNINGS would end the program over a missing sound.
void warn(const std::string &text)
{
    const std::string line = "budilnik: " + text + '\n';
    std::fputs(line.c_str(), stderr);
}

std::string quoted(const QByteArray &text)
{
    return '"' + text.toStdString() + '"';
}

const std::string Fallback = quoted(SoundPlayer::FallbackEvent);

// The theme's fallback as a file, looked up as libcanberra does for the
// default theme (each data folder in XDG order, the stereo profile). Left to
// libcanberra, that lookup writes a cache file into ~/.cache, which no
// property turns off; played by file name, nothing is stored.
QString themeSound()
{
    const QString base = QStringLiteral("/sounds/freedesktop/stereo/") + QLatin1String(SoundPlayer::FallbackEvent);
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char *extension : {".oga", ".ogg", ".wav"}) {
            const QFileInfo file(folder + base + QLatin1String(extension));
            if (file.isFile())
                return file.absoluteFilePath();
        }
    }
    return {};
}

// Faults of the file itself, which another device would not mend: an empty
// or damaged file, or a format libcanberra cannot read (it takes 8- and
// 16-bit PCM WAV and Vorbis).
bool isFileFault(int error)
{
    return error == CA_ERROR_CORRUPT || error == CA_ERROR_NOTSUPPORTED;
}

// Whether libcanberra plays through its ALSA driver, named in
// CANBERRA_DRIVER or chosen by itself: a context loads its driver's module
// and keeps it while it lives. A failure there is not mended by asking for
// ALSA again.
bool alsaModuleLoaded()
{
    return dl_iterate_phdr(
               [](dl_phdr_info *info, std::size_t, void *) {
                   const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
                   return int(path.substr(path.rfind('/') + 1) == "libcanberra-alsa.so");
               },
               nullptr)
        != 0;
}

// One request, resolved on the caller's side.
struct Request
{
    QByteArray name;   // as asked for, for the messages
    QByteArray chime;  // the file in the sound folder; empty when it is not there
    QByteArray folder; // the sound folder
    QByteArray theme;  // the theme's alarm sound; empty when the theme has none
};

// libcanberra, loaded on first use.
struct Canberra
{
    void *library = nullptr;
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_set_driver) setDriver = nullptr;
    decltype(&ca_context_change_props_full) changeProps = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play_full) play = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_strerror) strerror = nullptr;

    // Empty once loaded, else the loader's reason. A failed load leaves
    // nothing behind, so the next request loads afresh.
    std::string load()
    {
        if (library)
            return {};
        library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return loaderError();
        auto resolve = [this](auto &function, const char *symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            return function != nullptr;
        };
        if (resolve(create, "ca_context_create") && resolve(destroy, "ca_context_destroy")
            && resolve(setDriver, "ca_context_set_driver") && resolve(changeProps, "ca_context_change_props_full")
            && resolve(cancel, "ca_context_cancel") && resolve(play, "ca_context_play_full")
            && resolve(proplistCreate, "ca_proplist_create") && resolve(proplistSets, "ca_proplist_sets")
            && resolve(proplistDestroy, "ca_proplist_destroy") && resolve(strerror, "ca_strerror"))
            return {};
        const std::string error = loaderError();
        dlclose(library);
        library = nullptr;
        return error;
    }

    static std::string loaderError()
    {
        const char *error = dlerror();
        return error ? error : "unknown error";
    }
};

} // namespace

// Owns the thread's side, which runs to the end of the program: libcanberra
// may call back at any time, so the worker is never destroyed.
//
// A request walks these steps, and says one line only where it ends in a
// fault or plays something else than was asked for:
// - the chime, with the driver libcanberra chooses;
// - a device fault with a driver other than ALSA: once more, through ALSA
//   (with no sound server, libcanberra's PulseAudio driver fails and ALSA is
//   never tried, though it would play);
// - a chime missing, or there but not playable: the theme's alarm sound.
struct SoundPlayer::Worker
{
    // Each play is an attempt of its own; the finish callback names it, so
    // a late callback of one replaced or retried is told apart.
    struct Ended
    {
        std::uint64_t attempt;
        int error;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> pending;
    std::deque<Ended> ended;

    // The worker thread's own.
    SoundPlayer *owner;
    Canberra canberra;
    ca_context *context = nullptr;
    bool throughAlsa = false;       // the context was asked for ALSA
    std::uint64_t attempt = 0;      // of the play in progress
    std::optional<Request> current; // the request in progress
    bool onTheme = false;           // playing the theme's sound in the chime's place
    bool saidTheme = false;         // and said so
    std::string chimeFault;         // why the chime gave way to the theme's sound
    int chosenDriverError = 0;      // how libcanberra's own driver failed, before ALSA

    inline static Worker *running = nullptr;

    explicit Worker(SoundPlayer *player)
        : owner(player)
    {
        running = this;
    }

    void finish(int error)
    {
        QMetaObject::invokeMethod(owner, [player = owner, error] { emit player->finished(error); },
                                  Qt::QueuedConnection);
    }

    // On libcanberra's thread, or inside a play on the worker's.
    static void done(ca_context *, std::uint32_t, int error, void *data)
    {
        Worker *worker = running;
        {
            std::lock_guard lock(worker->mutex);
            worker->ended.push_back({reinterpret_cast<std::uintptr_t>(data), error});
        }
        worker->wake.notify_one();
    }

    void run()
    {
        for (;;) {
            std::optional<Request> request;
            Ended end{};
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return pending.has_value() || !ended.empty(); });
                if (pending) {
                    request = std::exchange(pending, std::nullopt);
                } else {
                    end = ended.front();
                    ended.pop_front();
                }
            }
            if (request)
                begin(std::move(*request));
            else if (current && end.attempt == attempt)
                end.error == CA_SUCCESS ? conclude(CA_SUCCESS) : failed(end.error);
        }
    }

    void begin(Request request)
    {
        if (current) {
            if (context)
                canberra.cancel(context, SoundId);
            conclude(CA_ERROR_CANCELED);
        }
        current = std::move(request);
        onTheme = current->chime.isEmpty();
        saidTheme = false;
        chosenDriverError = 0;
        chimeFault.clear();
        if (onTheme) {
            chimeFault = "it is not in " + current->folder.toStdString();
            if (current->theme.isEmpty()) {
                noTheme();
                conclude(CA_ERROR_NOTFOUND);
                return;
            }
        }
        start();
    }

    // Plays the request's present file; a fault is handled at once.
    void start()
    {
        ++attempt;
        if (!context) {
            if (const std::string error = canberra.load(); !error.empty()) {
                say("cannot load libcanberra: " + error);
                conclude(CA_ERROR_NOTAVAILABLE);
                return;
            }
            if (const int error = open(); error != CA_SUCCESS) {
                say(canberraError(error));
                conclude(error);
                return;
            }
        }
        canberra.cancel(context, SoundId);
        ca_proplist *properties = nullptr;
        canberra.proplistCreate(&properties);
        canberra.proplistSets(properties, CA_PROP_MEDIA_FILENAME,
                              (onTheme ? current->theme : current->chime).constData());
        // An alarm, not an event sound: the desktop's often muted
        // system-sounds volume must not silence it.
        canberra.proplistSets(properties, CA_PROP_MEDIA_ROLE, "alarm");
        // Nothing kept in the sound server either.
        canberra.proplistSets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
        const int error = canberra.play(context, SoundId, properties, &Worker::done,
                                        reinterpret_cast<void *>(std::uintptr_t(attempt)));
        canberra.proplistDestroy(properties);
        if (error != CA_SUCCESS) {
            ++attempt; // whatever the callback says of it now is answered here
            failed(error);
        } else if (onTheme && !saidTheme) {
            saidTheme = true;
            if (current->chime.isEmpty())
                warn("no " + quoted(current->name) + " in " + current->folder.toStdString()
                     + ", playing the sound theme's " + Fallback + " instead");
            else
                warn("cannot play " + quoted(current->name) + ": " + chimeFault
                     + "; playing the sound theme's " + Fallback + " instead");
        }
    }

    void failed(int error)
    {
        if (error == CA_ERROR_CANCELED) {
            conclude(error);
            return;
        }
        const std::string reason = canberraError(error);
        if (isFileFault(error)) {
            if (onTheme) {
                say(reason);
                conclude(error);
            } else if (chimeFault = reason; current->theme.isEmpty()) {
                noTheme();
                conclude(error);
            } else {
                onTheme = true;
                start();
            }
            return;
        }
        // The device: open the sound system afresh, through ALSA if it was
        // not ALSA that failed.
        const bool wasAlsa = throughAlsa || alsaModuleLoaded();
        close();
        if (!wasAlsa) {
            chosenDriverError = error;
            throughAlsa = true;
            start();
            return;
        }
        throughAlsa = false;
        say(chosenDriverError == CA_SUCCESS
                ? reason
                : canberraError(chosenDriverError) + ", and through ALSA: " + canberra.strerror(error));
        conclude(error);
    }

    std::string canberraError(int error) const
    {
        return std::string("libcanberra: ") + canberra.strerror(error);
    }

    // The one line of a request that ends in a fault.
    void say(const std::string &reason)
    {
        if (onTheme)
            warn("cannot play " + quoted(current->name) + " (" + chimeFault + "), nor the sound theme's "
                 + Fallback + ": " + reason);
        else
            warn("cannot play " + quoted(current->name) + ": " + reason);
    }

    void noTheme()
    {
        warn("cannot play " + quoted(current->name) + ": " + chimeFault + ", and the sound theme has no " + Fallback
             + " either");
    }

    void conclude(int error)
    {
        current.reset();
        finish(error);
    }

    int open()
    {
        if (const int error = canberra.create(&context); error != CA_SUCCESS) {
            context = nullptr;
            return error;
        }
        if (throughAlsa)
            canberra.setDriver(context, "alsa");
        ca_proplist *properties = nullptr;
        canberra.proplistCreate(&properties);
        canberra.proplistSets(properties, CA_PROP_APPLICATION_NAME, "budilnik");
        canberra.proplistSets(properties, CA_PROP_APPLICATION_ID, BUDILNIK_APP_ID);
        canberra.changeProps(context, properties);
        canberra.proplistDestroy(properties);
        return CA_SUCCESS;
    }

    void close()
    {
        if (context)
            canberra.destroy(context);
        context = nullptr;
    }
};

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer() = default;

SoundPlayer &SoundPlayer::instance()
{
    // Never destroyed: a sound may still be playing as the program ends.
    static auto *player = new SoundPlayer;
    return *player;
}

QString SoundPlayer::soundFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/" BUDILNIK_DATADIR_FROM_BINDIR "/budilnik/sounds"));
}

QString SoundPlayer::resolve(const QString &name)
{
    // A sound's name, not a path: it cannot reach out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QFileInfo file(QDir(soundFolder()), name);
    return file.isFile() ? file.absoluteFilePath() : QString();
}

void SoundPlayer::play(const QString &name)
{
    Request request;
    request.name = name.toLocal8Bit();
    request.chime = QFile::encodeName(resolve(name));
    request.folder = QFile::encodeName(soundFolder());
    request.theme = QFile::encodeName(themeSound());
    // Never throws into the caller: the alert shows whatever the sound does.
    if (!m_worker) {
        try {
            auto worker = std::make_shared<Worker>(this);
            std::thread([worker] { worker->run(); }).detach();
            m_worker = std::move(worker);
        } catch (const std::exception &error) {
            warn("cannot play " + quoted(request.name) + ": cannot start the sound thread: " + error.what());
            return;
        }
    }
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->pending = std::move(request);
    }
    m_worker->wake.notify_one();
}
