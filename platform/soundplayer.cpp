// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "soundplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <canberra.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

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

void cannotPlay(const QByteArray &name, const std::string &reason)
{
    warn("cannot play " + quoted(name) + ": " + reason);
}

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

// One request, resolved on the caller's side.
struct Request
{
    QByteArray name;        // as asked for, for the messages
    QByteArray file;        // what to play; empty when there is nothing
    QByteArray missingFrom; // the sound folder, when the name is not in it
};

// libcanberra, loaded on first use.
struct Canberra
{
    void *library = nullptr;
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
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
            && resolve(changeProps, "ca_context_change_props_full") && resolve(cancel, "ca_context_cancel")
            && resolve(play, "ca_context_play_full") && resolve(proplistCreate, "ca_proplist_create")
            && resolve(proplistSets, "ca_proplist_sets") && resolve(proplistDestroy, "ca_proplist_destroy")
            && resolve(strerror, "ca_strerror"))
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
struct SoundPlayer::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> pending;
    QByteArray playing; // the name of the sound last started
    bool failed = false; // it failed on its way: open the sound system afresh
    bool reported = true; // the sound last started has told how it ended
    SoundPlayer *owner;
    Canberra canberra;
    ca_context *context = nullptr;

    explicit Worker(SoundPlayer *player)
        : owner(player)
    {
    }

    void finish(int error)
    {
        QMetaObject::invokeMethod(owner, [player = owner, error] { emit player->finished(error); },
                                  Qt::QueuedConnection);
    }

    // On libcanberra's thread.
    static void done(ca_context *, std::uint32_t, int error, void *data)
    {
        auto *worker = static_cast<Worker *>(data);
        const bool failed = error != CA_SUCCESS && error != CA_ERROR_CANCELED;
        QByteArray name;
        {
            std::lock_guard lock(worker->mutex);
            // Once only: libcanberra's ALSA driver tells a sound has ended
            // before it forgets it, and the next request's cancel, coming
            // in between, has it told again, as cancelled.
            if (std::exchange(worker->reported, true))
                return;
            if (failed) {
                worker->failed = true;
                name = worker->playing;
            }
        }
        if (failed)
            cannotPlay(name, std::string("libcanberra: ") + worker->canberra.strerror(error));
        worker->finish(error);
    }

    void run()
    {
        for (;;) {
            Request request;
            bool reopen = false;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return pending.has_value(); });
                request = *std::exchange(pending, std::nullopt);
                playing = request.name;
                reopen = std::exchange(failed, false);
            }
            if (!request.missingFrom.isEmpty())
                warn("no " + quoted(request.name) + " in " + request.missingFrom.toStdString()
                     + ", playing the sound theme's " + quoted(FallbackEvent) + " instead");
            if (request.file.isEmpty()) {
                cannotPlay(request.name, "the sound theme has no " + quoted(FallbackEvent) + " either");
                finish(CA_ERROR_NOTFOUND);
                continue;
            }
            if (reopen)
                close();
            const int error = play(request);
            if (error != CA_SUCCESS)
                finish(error);
        }
    }

    int play(const Request &request)
    {
        if (!context) {
            if (const std::string error = canberra.load(); !error.empty()) {
                cannotPlay(request.name, "cannot load libcanberra: " + error);
                return CA_ERROR_NOTAVAILABLE;
            }
            if (const int error = open(); error != CA_SUCCESS) {
                cannotPlay(request.name, std::string("libcanberra: ") + canberra.strerror(error));
                return error;
            }
        }
        canberra.cancel(context, SoundId);
        ca_proplist *properties = nullptr;
        canberra.proplistCreate(&properties);
        canberra.proplistSets(properties, CA_PROP_MEDIA_FILENAME, request.file.constData());
        // An alarm, not an event sound: the desktop's often muted
        // system-sounds volume must not silence it.
        canberra.proplistSets(properties, CA_PROP_MEDIA_ROLE, "alarm");
        // Nothing kept in the sound server either.
        canberra.proplistSets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
        {
            std::lock_guard lock(mutex);
            reported = false;
        }
        const int error = canberra.play(context, SoundId, properties, &Worker::done, this);
        canberra.proplistDestroy(properties);
        if (error != CA_SUCCESS) {
            cannotPlay(request.name, std::string("libcanberra: ") + canberra.strerror(error));
            close();
        }
        return error;
    }

    int open()
    {
        if (const int error = canberra.create(&context); error != CA_SUCCESS) {
            context = nullptr;
            return error;
        }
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
    request.file = QFile::encodeName(resolve(name));
    if (request.file.isEmpty()) {
        request.missingFrom = QFile::encodeName(soundFolder());
        request.file = QFile::encodeName(themeSound());
    }
    // Never throws into the caller: the alert shows whatever the sound does.
    if (!m_worker) {
        try {
            auto worker = std::make_shared<Worker>(this);
            std::thread([worker] { worker->run(); }).detach();
            m_worker = std::move(worker);
        } catch (const std::exception &error) {
            cannotPlay(request.name, std::string("cannot start the sound thread: ") + error.what());
            return;
        }
    }
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->pending = std::move(request);
    }
    m_worker->wake.notify_one();
}
