/*
 * Sends mouse and keyboard events to an X display through XTest and reads back what the server
 * shows: the pointer, the windows and the pixels. The constructor opens the one connection that
 * all methods share; while fDisplay is null the public methods do nothing or return an empty
 * result. PressKeysym, Flush and RootWindowList do not check it and rely on their callers. Methods
 * that change something end in Flush, so the server has carried out one step before the next
 * begins. A spare key and the panel are created on first need and then used again.
 */
#include "x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

TXInput::TXInput()
{
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    fDisplay = XOpenDisplay(nullptr);
    if (!fDisplay)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest no input can be sent, so the connection is given up and IsOpen answers false,
    // as if no display had been found.
    if (!XTestQueryExtension(fDisplay, &event, &error, &major, &minor)) {
        XCloseDisplay(fDisplay);
        fDisplay = nullptr;
        return;
    }
    // Typed text must not lose keys to the server's auto-repeat under load.
    XAutoRepeatOff(fDisplay);
    Flush();
}

TXInput::~TXInput()
{
    if (!fDisplay)
        return;
    // The keyboard mapping belongs to the server and outlives this connection, so the borrowed key
    // is emptied again. XCloseDisplay still sends the queued request.
    if (fSpareKeycode) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(fDisplay, fSpareKeycode, 1, &none, 1);
    }
    XCloseDisplay(fDisplay);
}

void TXInput::Flush()
{
    // XSync waits until the server has processed the requests, where XFlush would only send them.
    // False keeps the events already queued.
    XSync(fDisplay, False);
}

void TXInput::MoveTo(int aX, int aY)
{
    if (!fDisplay)
        return;
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(fDisplay, -1, aX, aY, CurrentTime);
    Flush();
}

void TXInput::Button(int aButton, bool aDown)
{
    if (!fDisplay)
        return;
    XTestFakeButtonEvent(fDisplay, unsigned(aButton), aDown ? True : False, CurrentTime);
    Flush();
}

// Sends just this one key, without Shift: "A" and "a" move the same key. Also false when the name
// is known but no key carries its symbol.
bool TXInput::Key(const QString& aKeyName, bool aDown)
{
    if (!fDisplay)
        return false;
    const KeySym sym = XStringToKeysym(aKeyName.toLatin1().constData());
    if (sym == NoSymbol)
        return false;
    KeyCode code = XKeysymToKeycode(fDisplay, sym);
    if (!code)
        return false;
    XTestFakeKeyEvent(fDisplay, code, aDown ? True : False, CurrentTime);
    Flush();
    return true;
}

// Returns the number of releases: 2 when Shift was pressed around the key, else 1, and 0 when no
// key is free to borrow.
int TXInput::PressKeysym(unsigned long aKeysym)
{
    KeyCode code = XKeysymToKeycode(fDisplay, aKeysym);
    bool shift = false;
    if (code) {
        // XKeysymToKeycode finds the key but not the level the symbol is on. On a US layout "A"
        // leads to the key whose plain level is "a", so the second test matches and Shift is
        // needed.
        if (XkbKeycodeToKeysym(fDisplay, code, 0, 0) == aKeysym)
            shift = false;
        else if (XkbKeycodeToKeysym(fDisplay, code, 0, 1) == aKeysym)
            shift = true;
        else
            code = 0; // only on a third level (AltGr): map it like a missing one
    }
    if (!code) {
        // A key the keyboard has no symbol on takes the character for a while.
        if (!fSpareKeycode) {
            int minCode = 0, maxCode = 0, perCode = 0;
            XDisplayKeycodes(fDisplay, &minCode, &maxCode);
            KeySym* map = XGetKeyboardMapping(fDisplay, KeyCode(minCode), maxCode - minCode + 1, &perCode);
            // Takes the highest keycode whose symbols are all empty. The map holds perCode entries
            // for each key: with minCode 8 and perCode 7, keycode 10 starts at entry 14.
            for (int c = maxCode; c >= minCode && !fSpareKeycode; --c) {
                bool empty = true;
                for (int i = 0; i < perCode; ++i)
                    empty = empty && map[(c - minCode) * perCode + i] == NoSymbol;
                if (empty)
                    fSpareKeycode = c;
            }
            XFree(map);
            if (!fSpareKeycode)
                return 0;
        }
        // The symbol goes on both the plain and the shifted level, so it comes out the same either
        // way and shift stays false. The next missing character replaces it on the same key.
        KeySym syms[2] = { KeySym(aKeysym), KeySym(aKeysym) };
        XChangeKeyboardMapping(fDisplay, fSpareKeycode, 2, syms, 1);
        Flush();
        code = KeyCode(fSpareKeycode);
    }
    const KeyCode shiftCode = XKeysymToKeycode(fDisplay, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(fDisplay, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(fDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(fDisplay, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(fDisplay, shiftCode, False, CurrentTime);
    Flush();
    return shift ? 2 : 1;
}

int TXInput::TypeCharacter(QChar aCharacter)
{
    if (!fDisplay)
        return 0;
    // Line ends and tabs become real keys. Beyond Latin-1 the keysym is the code point plus
    // 0x01000000: U+20AC gives 0x010020AC.
    const char16_t c = aCharacter.unicode();
    unsigned long sym;
    if (c == u'\n' || c == u'\r')
        sym = XK_Return;
    else if (c == u'\t')
        sym = XK_Tab;
    else if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        sym = c; // Latin-1 keysyms are the code points
    else
        sym = 0x01000000UL | c;
    return PressKeysym(sym);
}

bool TXInput::PointerPosition(int& aX, int& aY)
{
    if (!fDisplay)
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    // False as well when the pointer is on another screen than the default one.
    return XQueryPointer(fDisplay, DefaultRootWindow(fDisplay), &root, &child, &aX, &aY, &wx, &wy, &mask);
}

namespace
{
// The windows of a window property of the root window, in its order.
std::vector<Window> RootWindowList(Display* aDisplay, const char* aProperty)
{
    std::vector<Window> windows;
    // True asks only for an existing atom: a name nobody has interned cannot be a property on the
    // root, so the list is empty.
    const Atom atom = XInternAtom(aDisplay, aProperty, True);
    if (atom == None)
        return windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(aDisplay, DefaultRootWindow(aDisplay), atom, 0, 65536, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 items as C longs, also where a long has 64 bits; reading them
        // as 32-bit values would split the window ids.
        const auto* list = reinterpret_cast<const unsigned long*>(data);
        windows.assign(list, list + count);
    }
    if (data)
        XFree(data);
    return windows;
}
} // namespace

bool TXInput::WindowOrigin(unsigned long aWindow, int& aX, int& aY)
{
    if (!fDisplay || !aWindow)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(fDisplay, aWindow, &attributes) || attributes.map_state != IsViewable)
        return false;
    Window child = 0;
    // Translating the window's own corner counts in every parent. The x and y of its attributes
    // would be relative to a window manager's frame.
    return XTranslateCoordinates(fDisplay, aWindow, DefaultRootWindow(fDisplay), 0, 0, &aX, &aY, &child);
}

unsigned long TXInput::TopWindowAt(int aX, int aY)
{
    if (!fDisplay)
        return 0;
    const Window root = DefaultRootWindow(fDisplay);
    // Bottom to top: the window manager's stacking of its clients, else the
    // server's own order of the top-level windows.
    std::vector<Window> order = RootWindowList(fDisplay, "_NET_CLIENT_LIST_STACKING");
    if (order.empty()) {
        Window parent = 0, rootReturn = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(fDisplay, root, &rootReturn, &parent, &children, &count) && children)
            order.assign(children, children + count);
        if (children)
            XFree(children);
    }
    // Both lists run from bottom to top, so the first hit from the end is the topmost.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(fDisplay, *it, &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(fDisplay, *it, root, 0, 0, &x, &y, &child))
            continue;
        if (aX >= x && aX < x + attributes.width && aY >= y && aY < y + attributes.height)
            return *it;
    }
    return 0;
}

bool TXInput::WindowManagerRunning()
{
    // Detects a window manager by the EWMH property it sets on the root; one that does not set it
    // counts as absent.
    return fDisplay && !RootWindowList(fDisplay, "_NET_SUPPORTING_WM_CHECK").empty();
}

void TXInput::ShowBottomPanel(int aHeight)
{
    if (!fDisplay)
        return;
    // Mapping a mapped window has no effect, so it is unmapped first. The panel keeps the height
    // of the first call; aHeight is ignored here.
    if (fPanel) {
        XUnmapWindow(fDisplay, fPanel);
        XMapWindow(fDisplay, fPanel);
        Flush();
        return;
    }
    const int screen = DefaultScreen(fDisplay);
    const int width = DisplayWidth(fDisplay, screen);
    const int height = DisplayHeight(fDisplay, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(fDisplay, screen);
    // On a screen 1024 high, a panel of 64 starts at y 960 and covers the rows to 1023.
    const Window panel = fPanel = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), 0, height - aHeight, unsigned(width), unsigned(aHeight),
                                       0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    // Type, struts and hints are set before XMapWindow, so that they are there when a window
    // manager first handles the window.
    const Atom dock = XInternAtom(fDisplay, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(fDisplay, panel, XInternAtom(fDisplay, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    // Format 32 travels as longs through Xlib: left, right, top, bottom, then
    // the edges' extents; the bottom strip spans the whole width.
    const long strut[12] = { 0, 0, 0, aHeight, 0, 0, 0, 0, 0, 0, 0, width - 1 };
    XChangeProperty(fDisplay, panel, XInternAtom(fDisplay, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property has only the four edge widths, which are the first four values of the
    // same array.
    XChangeProperty(fDisplay, panel, XInternAtom(fDisplay, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    // Where it was put, not where the window manager would place a window.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | USSize | PSize;
    hints.x = 0;
    hints.y = height - aHeight;
    hints.width = width;
    hints.height = aHeight;
    XSetWMNormalHints(fDisplay, panel, &hints);
    XMapWindow(fDisplay, panel);
    Flush();
}

void TXInput::ForgetWorkArea()
{
    if (!fDisplay)
        return;
    // Deleting a property that is not there has no effect, so this may be called at any time.
    XDeleteProperty(fDisplay, DefaultRootWindow(fDisplay), XInternAtom(fDisplay, "_NET_WORKAREA", False));
    Flush();
}

QImage TXInput::GrabScreen()
{
    if (!fDisplay)
        return QImage();
    const Window root = DefaultRootWindow(fDisplay);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(fDisplay, root, &attributes))
        return QImage();
    XImage* shown = XGetImage(fDisplay, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!shown)
        return QImage();
    // Each channel by its mask, whatever the server's pixel layout.
    const auto channel = [](unsigned long aPixel, unsigned long aMask) {
        // A zero mask has no set bit, and the loop below would never end.
        if (aMask == 0)
            return 0;
        int shift = 0;
        while (!((aMask >> shift) & 1))
            ++shift;
        // Scales the channel's highest value to 255. Mask 0xF800 gives shift 11 and top 31, so 31
        // becomes 255 and 16 becomes 131.
        const unsigned long top = aMask >> shift;
        return int(((aPixel & aMask) >> shift) * 255 / top);
    };
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(shown, x, y);
            line[x] = qRgb(channel(pixel, shown->red_mask), channel(pixel, shown->green_mask), channel(pixel, shown->blue_mask));
        }
    }
    // Frees the pixel data along with the structure; the QImage has its own copy by now.
    XDestroyImage(shown);
    return image;
}
