#include "soundplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <canberra.h>
#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The one sound of a player; a new request cancels it first.
constexpr std::uint32_t SoundId = 1;

// libcanberra, loaded on first use.
struct Canberra
{
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props_full) changeProps = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play_full) play = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;

    bool load()
    {
        void *library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        auto resolve = [library](auto &function, const char *symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            return function != nullptr;
        };
        return resolve(create, "ca_context_create") && resolve(changeProps, "ca_context_change_props_full")
            && resolve(cancel, "ca_context_cancel") && resolve(play, "ca_context_play_full")
            && resolve(proplistCreate, "ca_proplist_create") && resolve(proplistSets, "ca_proplist_sets")
            && resolve(proplistDestroy, "ca_proplist_destroy");
    }
};

} // namespace

// Owns the thread's side. It outlives its player: libcanberra may still call
// back after the player is gone, so the thread keeps it, idle, to the end.
struct SoundPlayer::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<QByteArray> pending; // a file to play, or empty for the fallback
    SoundPlayer *owner;

    explicit Worker(SoundPlayer *player)
        : owner(player)
    {
    }

    void report(int error)
    {
        std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, [player = owner, error] { emit player->finished(error); },
                                      Qt::QueuedConnection);
    }

    static void done(ca_context *, std::uint32_t, int error, void *worker)
    {
        static_cast<Worker *>(worker)->report(error);
    }

    void run()
    {
        Canberra canberra;
        ca_context *context = nullptr;
        bool unavailable = false;
        for (;;) {
            QByteArray file;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return pending.has_value(); });
                file = *std::exchange(pending, std::nullopt);
            }
            if (!context && !unavailable)
                unavailable = !open(canberra, &context);
            if (unavailable) {
                report(CA_ERROR_NOTAVAILABLE);
                continue;
            }
            canberra.cancel(context, SoundId);
            ca_proplist *properties = nullptr;
            canberra.proplistCreate(&properties);
            if (file.isEmpty())
                canberra.proplistSets(properties, CA_PROP_EVENT_ID, FallbackEvent);
            else
                canberra.proplistSets(properties, CA_PROP_MEDIA_FILENAME, file.constData());
            const int error = canberra.play(context, SoundId, properties, &Worker::done, this);
            canberra.proplistDestroy(properties);
            if (error != CA_SUCCESS)
                report(error);
        }
    }

    static bool open(Canberra &canberra, ca_context **context)
    {
        if (!canberra.load() || canberra.create(context) != CA_SUCCESS)
            return false;
        ca_proplist *properties = nullptr;
        canberra.proplistCreate(&properties);
        canberra.proplistSets(properties, CA_PROP_APPLICATION_NAME, "budilnik");
        canberra.proplistSets(properties, CA_PROP_APPLICATION_ID, "budilnik");
        canberra.changeProps(*context, properties);
        canberra.proplistDestroy(properties);
        return true;
    }
};

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer()
{
    if (m_worker) {
        std::lock_guard lock(m_worker->mutex);
        m_worker->owner = nullptr;
    }
}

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
    if (!m_worker) {
        m_worker = std::make_shared<Worker>(this);
        std::thread([worker = m_worker] { worker->run(); }).detach();
    }
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->pending = QFile::encodeName(resolve(name));
    }
    m_worker->wake.notify_one();
}
