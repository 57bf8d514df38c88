/*
 * Drives another program's windows purely through the X server. One display connection, opened in
 * the constructor, serves all the methods. A search walks the window tree from the root and
 * compares the properties clients set on their windows; the ids it yields are then passed to the
 * calls that read size and class, send keys or ask for closing. Those ids can go stale at any
 * moment, so queries report failure through empty results.
 */
#include "xanzeige.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace {

// Windows come and go while we look; a vanished one is no reason to end the test.
int fehlerIgnorieren(Display*, XErrorEvent*) {
    return 0;
}

// The raw bytes of a window property, empty when it is missing.
QByteArray eigenschaft(Display* d, Window w, const char* name, Atom typ) {
    Atom atom = XInternAtom(d, name, True);
    if (atom == None)
        return {};
    Atom gelieferterTyp = None;
    int format = 0;
    unsigned long anzahl = 0;
    unsigned long rest = 0;
    unsigned char* daten = nullptr;
    if (XGetWindowProperty(d, w, atom, 0, 1024, False, typ, &gelieferterTyp, &format, &anzahl,
                           &rest, &daten) != Success ||
        !daten)
        return {};
    // Xlib hands over format 32 items as C longs, whatever their size: where long has 8 bytes, a
    // single process id arrives as 8 bytes, not 4.
    const int bytes = format == 32 ? static_cast<int>(sizeof(long)) : format / 8;
    QByteArray ergebnis(reinterpret_cast<const char*>(daten), static_cast<int>(anzahl) * bytes);
    XFree(daten);
    return ergebnis;
}

QString titel(Display* d, Window w) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    QByteArray name = eigenschaft(d, w, "_NET_WM_NAME", utf8);
    if (name.isEmpty())
        name = eigenschaft(d, w, "WM_NAME", XA_STRING);
    return QString::fromUtf8(name);
}

std::int64_t prozess(Display* d, Window w) {
    const QByteArray pid = eigenschaft(d, w, "_NET_WM_PID", XA_CARDINAL);
    if (pid.size() < static_cast<int>(sizeof(long)))
        return -1;
    return *reinterpret_cast<const long*>(pid.constData());
}

}  // namespace

XAnzeige::XAnzeige() : anzeige_(XOpenDisplay(nullptr)) {
    // The handler applies to the whole process, not just this connection. Xlib's default one would
    // exit on the first BadWindow.
    XSetErrorHandler(fehlerIgnorieren);
}

XAnzeige::~XAnzeige() {
    if (anzeige_)
        XCloseDisplay(anzeige_);
}

std::vector<unsigned long> XAnzeige::fenster(const QString& gesucht, std::int64_t pid) const {
    std::vector<unsigned long> treffer;
    std::function<void(Window)> durchsuchen = [&](Window w) {
        XWindowAttributes a;
        // IsViewable also demands that all ancestors are mapped. The attributes are read only
        // after the call succeeded, and a window that fails the test still has its children
        // searched.
        if (XGetWindowAttributes(anzeige_, w, &a) && a.map_state == IsViewable &&
            prozess(anzeige_, w) == pid && titel(anzeige_, w) == gesucht)
            treffer.push_back(w);
        Window wurzel = 0;
        Window eltern = 0;
        Window* kinder = nullptr;
        unsigned int anzahl = 0;
        if (!XQueryTree(anzeige_, w, &wurzel, &eltern, &kinder, &anzahl))
            return;
        // Under a window manager the program's windows sit inside its frames.
        for (unsigned int i = 0; i < anzahl; ++i)
            durchsuchen(kinder[i]);
        if (kinder)
            XFree(kinder);
    };
    durchsuchen(DefaultRootWindow(anzeige_));
    return treffer;
}

QSize XAnzeige::groesse(unsigned long w) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(anzeige_, w, &a))
        return {};
    return {a.width, a.height};
}

QString XAnzeige::klasse(unsigned long w) const {
    XClassHint hinweis{nullptr, nullptr};
    if (!XGetClassHint(anzeige_, w, &hinweis))
        return {};
    const QString ergebnis = QString::fromLocal8Bit(hinweis.res_class);
    XFree(hinweis.res_name);
    XFree(hinweis.res_class);
    return ergebnis;
}

void XAnzeige::taste(unsigned long w, unsigned long keysym, unsigned int zustand) const {
    XSetInputFocus(anzeige_, w, RevertToParent, CurrentTime);
    XKeyEvent e{};
    e.display = anzeige_;
    e.window = w;
    e.root = DefaultRootWindow(anzeige_);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = e.y = e.x_root = e.y_root = 1;
    e.same_screen = True;
    e.state = zustand;
    e.keycode = XKeysymToKeycode(anzeige_, keysym);
    for (const int art : {KeyPress, KeyRelease}) {
        e.type = art;
        // With propagation on, the event climbs to an ancestor if no client selected it on this
        // window.
        XSendEvent(anzeige_, w, True, art == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&e));
    }
    // Waits until the server has processed the requests, not until the program has reacted to
    // them.
    XSync(anzeige_, False);
}

// An 'a' is 0x61 both as character and as key symbol. The modifier state stays 0, so an 'A' would
// press the same key without Shift.
void XAnzeige::tippen(unsigned long w, const QString& text) const {
    // The key symbols of these characters are their codes.
    for (const QChar c : text)
        taste(w, c.unicode());
}

void XAnzeige::schliessen(unsigned long w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(anzeige_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(anzeige_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the message to the client that created the window, which
    // decides itself whether to close.
    XSendEvent(anzeige_, w, False, NoEventMask, &e);
    XSync(anzeige_, False);
}
