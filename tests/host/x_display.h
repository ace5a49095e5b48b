// A virtual X display for the window tests: starts Xvfb on a free display number and talks
// to it as a user would (find the window, look at it, press keys, close it). The X client
// libraries are opened at run time, so the tests need nothing at build time and skip where
// the display server or the libraries are missing.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zirv::test {

class XClient {
 public:
  XClient() {
    // Kept loaded for the life of the process, so that what the libraries keep for
    // themselves stays theirs (and the leak checker can tell whose it is).
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!x11_ || !xtst_) return;
    ok_ = Load(openDisplay_, x11_, "XOpenDisplay") && Load(closeDisplay_, x11_, "XCloseDisplay") &&
          Load(queryTree_, x11_, "XQueryTree") && Load(fetchName_, x11_, "XFetchName") &&
          Load(free_, x11_, "XFree") && Load(attributes_, x11_, "XGetWindowAttributes") &&
          Load(getImage_, x11_, "XGetImage") && Load(keysymToKeycode_, x11_, "XKeysymToKeycode") &&
          Load(internAtom_, x11_, "XInternAtom") && Load(sendEvent_, x11_, "XSendEvent") &&
          Load(sync_, x11_, "XSync") && Load(setInputFocus_, x11_, "XSetInputFocus") &&
          Load(fakeKey_, xtst_, "XTestFakeKeyEvent") &&
          Load(setErrorHandler_, x11_, "XSetErrorHandler") &&
          Load(moveResizeWindow_, x11_, "XMoveResizeWindow");
    // Windows come and go while the test looks at them (the program makes and drops helper
    // windows); a request about one that just went is no reason to end the test program.
    if (ok_) setErrorHandler_(IgnoreError);
  }
  ~XClient() {
    if (display_) closeDisplay_(display_);
  }
  bool loaded() const { return ok_; }

  bool Connect(const std::string& name) {
    if (!ok_) return false;
    display_ = openDisplay_(name.c_str());
    return display_ != nullptr;
  }

  // The top-level window with this title that is on the screen, or 0.
  Window FindWindow(const std::string& title) {
    Window root = DefaultRootWindow(display_);
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!queryTree_(display_, root, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (fetchName_(display_, children[i], &name) && name) {
        XWindowAttributes a{};
        if (title == name && attributes_(display_, children[i], &a) && a.map_state == IsViewable) {
          found = children[i];
        }
        free_(name);
      }
    }
    if (children) free_(children);
    return found;
  }

  // The window's title as the window manager would show it.
  std::string Title(Window w) {
    char* name = nullptr;
    std::string title;
    if (fetchName_(display_, w, &name) && name) {
      title = name;
      free_(name);
    }
    return title;
  }

  Window WaitForWindow(const std::string& title, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (Window w = FindWindow(title)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  bool WaitForNoWindow(const std::string& title, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (!FindWindow(title)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
  };
  Picture Grab(Window w) {
    Picture p;
    XWindowAttributes a{};
    if (!attributes_(display_, w, &a)) return p;
    XImage* image =
        getImage_(display_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = a.width;
    p.height = a.height;
    p.rgb.resize(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        p.rgb[size_t(y) * size_t(a.width) + size_t(x)] =
            uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
      }
    }
    XDestroyImage(image);
    return p;
  }

  // A key pressed and released on the real (virtual) keyboard, into the given window.
  void PressKey(Window w, KeySym key) {
    setInputFocus_(display_, w, RevertToParent, CurrentTime);
    sync_(display_, False);
    KeyCode code = keysymToKeycode_(display_, key);
    fakeKey_(display_, code, True, 0);
    sync_(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    fakeKey_(display_, code, False, 0);
    sync_(display_, False);
  }

  // What a user dragging the window to the corner and making it larger does.
  void Resize(Window w, int width, int height) {
    moveResizeWindow_(display_, w, 0, 0, unsigned(width), unsigned(height));
    sync_(display_, False);
  }

  // A key pressed while another is held (Alt+Enter).
  void PressChord(Window w, KeySym held, KeySym key) {
    setInputFocus_(display_, w, RevertToParent, CurrentTime);
    sync_(display_, False);
    KeyCode h = keysymToKeycode_(display_, held);
    KeyCode k = keysymToKeycode_(display_, key);
    fakeKey_(display_, h, True, 0);
    fakeKey_(display_, k, True, 0);
    sync_(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    fakeKey_(display_, k, False, 0);
    fakeKey_(display_, h, False, 0);
    sync_(display_, False);
  }

  // What a window manager sends when the user clicks the close button.
  void AskToClose(Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = internAtom_(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(internAtom_(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    sendEvent_(display_, w, False, NoEventMask, &event);
    sync_(display_, False);
  }

 private:
  static int IgnoreError(Display*, XErrorEvent*) { return 0; }

  template <class F>
  static bool Load(F& f, void* library, const char* name) {
    f = reinterpret_cast<F>(dlsym(library, name));
    return f != nullptr;
  }

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  bool ok_ = false;
  Display* display_ = nullptr;
  Display* (*openDisplay_)(const char*) = nullptr;
  int (*closeDisplay_)(Display*) = nullptr;
  Status (*queryTree_)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  Status (*fetchName_)(Display*, Window, char**) = nullptr;
  int (*free_)(void*) = nullptr;
  Status (*attributes_)(Display*, Window, XWindowAttributes*) = nullptr;
  XImage* (*getImage_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                       int) = nullptr;
  KeyCode (*keysymToKeycode_)(Display*, KeySym) = nullptr;
  Atom (*internAtom_)(Display*, const char*, Bool) = nullptr;
  Status (*sendEvent_)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
  int (*setInputFocus_)(Display*, Window, int, Time) = nullptr;
  int (*fakeKey_)(Display*, unsigned, Bool, unsigned long) = nullptr;
  XErrorHandler (*setErrorHandler_)(XErrorHandler) = nullptr;
  int (*moveResizeWindow_)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
};

// Xvfb on the first free display number from 70 up; stopped (by its process id) at the end.
class Xvfb {
 public:
  Xvfb() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int n = 70; n < 120 && pid_ < 0; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      struct stat st {};
      if (stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0) continue;
      pid_t pid = fork();
      if (pid < 0) return;
      if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test, however it ends
        execl("/usr/bin/Xvfb", "Xvfb", (":" + std::to_string(n)).c_str(), "-screen", "0",
              "1280x1024x24", "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
      }
      // Ready once the display's lock names it and its socket is there; another test that
      // took the number first makes it exit.
      for (int i = 0; i < 200; ++i) {
        if (stat(socket.c_str(), &st) == 0 && LockOwner(lock) == pid) {
          pid_ = pid;
          name_ = ":" + std::to_string(n);
          break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      if (pid_ < 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  const std::string& display() const { return name_; }

 private:
  // The process id written in an X display's lock file, or -1.
  static pid_t LockOwner(const std::string& lock) {
    std::FILE* f = std::fopen(lock.c_str(), "r");
    if (!f) return -1;
    long pid = -1;
    if (std::fscanf(f, "%ld", &pid) != 1) pid = -1;
    std::fclose(f);
    return pid_t(pid);
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace zirv::test
