// Synchronous line reading: ReadLine blocks its thread, letting the thread's
// events run, until a line, a close or the time-out comes.
#include "net/wsocket_line.h"

#ifndef VESK_NET_WSOCKET_SYNC_H
#define VESK_NET_WSOCKET_SYNC_H

#include <QByteArray>
#include <functional>

class TCustomSyncWSocket : public TCustomLineWSocket
{
public:
    explicit TCustomSyncWSocket(TNetComponent* AOwner = nullptr);

    // Timeout: 0 waits 60 s, a positive value is seconds, a negative one
    // milliseconds. A time-out returns what came so far (the partial line).
    void ReadLine(int Timeout, QByteArray& Buffer);

protected:
    // Runs Proc, then waits until DoneFlag is set: 0, or 12001 on time-out
    // or termination.
    virtual int StartAndWait(const std::function<void()>& Proc, bool& DoneFlag);
    virtual int WaitForDone(bool& DoneFlag);

    QByteArray* FLinePointer = nullptr; // the caller's buffer during ReadLine

private:
    void ReadLineDataAvailable();
    // A line was taken by this ReadLine: a further line found in the same
    // read stays held for the application instead of replacing it.
    bool FReadLineTaken = false;
};

#endif
