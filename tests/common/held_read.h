#pragma once
// Holds the first read of a file by any process (this one's other threads
// too) until something else has happened meanwhile: the read waits for a
// fanotify permission answer. Another program's step at a chosen point of
// a save: after the point where the save reads the file (its ".bak" copy,
// once the new content is written and synced), before it takes its place.
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

// The read waited for must not come from aMeanwhile itself.
class TFirstReadHeld
{
public:
    explicit TFirstReadHeld(const QString& aPath)
    {
        fGroup = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (fGroup < 0 || ::fanotify_mark(fGroup, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, QFile::encodeName(aPath).constData()) != 0)
            fWhy = QStringLiteral("a read cannot be held here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~TFirstReadHeld()
    {
        if (fGroup >= 0)
            ::close(fGroup); // lets every read go
    }
    TFirstReadHeld(const TFirstReadHeld&) = delete;
    TFirstReadHeld& operator=(const TFirstReadHeld&) = delete;

    bool Available() const { return fWhy.isEmpty(); }
    const QString& Why() const { return fWhy; }

    // Waits for the first read (a minute at most), runs aMeanwhile and lets
    // the read go, and every later one; whether a read came.
    bool Meanwhile(const std::function<void()>& aMeanwhile)
    {
        pollfd ready{fGroup, POLLIN, 0};
        alignas(fanotify_event_metadata) char events[4096];
        ssize_t n = ::poll(&ready, 1, 60000) == 1 ? ::read(fGroup, events, sizeof events) : -1;
        if (n <= 0)
            return false;
        aMeanwhile();
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); FAN_EVENT_OK(event, n);
             event = FAN_EVENT_NEXT(event, n)) {
            const fanotify_response answer{event->fd, FAN_ALLOW};
            (void)!::write(fGroup, &answer, sizeof answer);
            ::close(event->fd);
        }
        ::close(fGroup);
        fGroup = -1;
        return true;
    }

private:
    int fGroup = -1;
    QString fWhy;
};

