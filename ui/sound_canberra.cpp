#include "ui/sound_canberra.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <canberra.h>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace dyx::ui {

QString waveResourcePath(const std::string& name) {
    if (name.empty())
        return {};
    const QString wanted = QString::fromStdString(name);
    const QDir sounds(QStringLiteral(":/sounds"));
    for (const QFileInfo& file : sounds.entryInfoList(QDir::Files)) {
        if (file.suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0 &&
            file.completeBaseName().compare(wanted, Qt::CaseInsensitive) == 0)
            return file.filePath();
    }
    return {};
}

namespace {

std::uint32_t le32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

std::optional<std::chrono::milliseconds> waveLength(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::uint32_t byteRate = 0;
    std::optional<std::uint64_t> dataSize;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const std::uint64_t size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        const qsizetype left = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || left < 16)
                return std::nullopt;
            byteRate = le32(bytes, body + 8);
        } else if (id == "data") {
            // Writers that stream leave the size open (0xFFFFFFFF): what is there is what plays.
            dataSize = std::min<std::uint64_t>(size, std::uint64_t(left));
        }
        if (size >= std::uint64_t(left))
            break;
        at = body + qsizetype(size) + qsizetype(size & 1); // chunks are padded to even sizes
    }
    if (!dataSize || byteRate == 0)
        return std::nullopt;
    return std::chrono::milliseconds((*dataSize * 1000 + byteRate - 1) / byteRate);
}

namespace {

// A machine with neither a sound server of the desktop (PulseAudio, PipeWire) nor a
// sound card has nothing to play on; asking libcanberra anyway only fills the terminal
// with the sound library's complaints at every beep.
bool soundDeviceLikely() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && (QFileInfo::exists(QString::fromUtf8(runtime) + "/pulse/native") ||
                               QFileInfo::exists(QString::fromUtf8(runtime) + "/pipewire-0")))
        return true;
    if (!qgetenv("PULSE_SERVER").isEmpty())
        return true;
    const QDir snd(QStringLiteral("/dev/snd"));
    return !snd.entryList({QStringLiteral("pcmC*")}, QDir::System).isEmpty();
}

} // namespace

struct CanberraSound::Impl {
    // Finished plays, filled from libcanberra's own thread.
    struct Finished {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::uint32_t> done;
        std::set<std::uint32_t> abandoned; ///< waits that gave up; their late news is dropped
    };

    Finished finished; // outlives the context, whose destruction may still report plays
    ca_context* context = nullptr;
    bool opened = false;
    std::uint32_t nextId = 1;

    ~Impl() {
        if (context)
            ca_context_destroy(context);
    }

    // Opened on first use: a program that never sounds never touches the sound system.
    // A failed open is not retried; the machine has no sound then, and every later
    // attempt would cost the same time for nothing.
    ca_context* ready() {
        if (opened)
            return context;
        opened = true;
        if (!soundDeviceLikely())
            return nullptr;
        if (ca_context_create(&context) != CA_SUCCESS) {
            context = nullptr;
            return nullptr;
        }
        const QByteArray app = QCoreApplication::applicationName().toUtf8();
        if (!app.isEmpty())
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, app.constData(), nullptr);
        if (ca_context_open(context) != CA_SUCCESS) {
            ca_context_destroy(context);
            context = nullptr;
        }
        return context;
    }

    static void onFinished(ca_context*, std::uint32_t id, int, void* userdata) {
        auto* f = static_cast<Finished*>(userdata);
        std::lock_guard lock(f->mutex);
        if (f->abandoned.erase(id) == 0)
            f->done.insert(id);
        f->changed.notify_all();
    }

    bool play(const char* key, const char* value, std::uint32_t id, bool notify) {
        ca_context* c = ready();
        if (!c)
            return false;
        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS)
            return false;
        ca_proplist_sets(props, key, value);
        const int rc = ca_context_play_full(c, id, props, notify ? &Impl::onFinished : nullptr,
                                            notify ? &finished : nullptr);
        ca_proplist_destroy(props);
        return rc == CA_SUCCESS;
    }
};

CanberraSound::CanberraSound() : d_(std::make_unique<Impl>()) {}
CanberraSound::~CanberraSound() = default;

bool CanberraSound::playEvent(const char* eventId) {
    return d_->play(CA_PROP_EVENT_ID, eventId, d_->nextId++, false);
}

bool CanberraSound::playFile(const std::string& path, bool wait, std::chrono::milliseconds limit,
                             const std::function<void()>& pump) {
    const std::uint32_t id = d_->nextId++;
    if (!d_->play(CA_PROP_MEDIA_FILENAME, path.c_str(), id, wait))
        return false;
    if (!wait)
        return true;
    auto& f = d_->finished;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(f.mutex);
    while (f.done.erase(id) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The device went quiet without telling us; the caller has waited long enough.
            f.abandoned.insert(id);
            break;
        }
        f.changed.wait_for(lock, std::chrono::milliseconds(10));
        if (pump) {
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    return true;
}

} // namespace dyx::ui
