#pragma once
#include <QImage>
#include <QString>

#include <cstdint>

// Real input through the X server's XTest extension, on a connection of its
// own: the program receives the same events a person's mouse and keyboard
// make. Used from the driver thread only.
class TXInput
{
public:
    TXInput();
    ~TXInput();
    TXInput(const TXInput&) = delete;
    TXInput& operator=(const TXInput&) = delete;

    bool IsOpen() const { return fDisplay != nullptr; }

    void MoveTo(int aX, int aY);
    // Pointer buttons as X numbers them: 1 left, 2 middle, 3 right, 4/5 wheel.
    void Button(int aButton, bool aDown);
    // A key by its X name ("Return", "F12", "Control_L", "a"); false when the name is unknown.
    bool Key(const QString& aKeyName, bool aDown);
    // Types one character as a press and release, with Shift where the
    // keyboard needs it; characters the keyboard lacks are mapped to a spare key.
    // Returns the number of keys released (0: the character cannot be typed).
    int TypeCharacter(QChar aCharacter);
    // Where the X server has the pointer now.
    bool PointerPosition(int& aX, int& aY);
    // The topmost shown window at that point of the screen: the window
    // manager's client (the program's own window, not the frame around it)
    // when one runs, else the top-level window; 0 for none.
    unsigned long TopWindowAt(int aX, int aY);
    // Where the X server shows the window's top-left corner on the screen;
    // false while it is not shown (or gone).
    bool WindowOrigin(unsigned long aWindow, int& aX, int& aY);
    // What the X server shows on the whole screen now (null when it cannot be read).
    QImage GrabScreen();
    // Whether a window manager has taken the display.
    bool WindowManagerRunning();
    // Shows a desktop panel along the screen's bottom edge, aHeight high, that
    // reserves its strip (a dock with a strut): a window manager leaves the
    // rest of the screen to the windows. The panel goes with this connection;
    // a second call shows it again.
    void ShowBottomPanel(int aHeight);
    // Removes the work area a window manager left on the screen.
    void ForgetWorkArea();

private:
    int PressKeysym(unsigned long aKeysym);
    void Flush();

    struct _XDisplay* fDisplay = nullptr;
    unsigned long fPanel = 0;
    int fSpareKeycode = 0;
};
