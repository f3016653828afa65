/*
 * Listens for global shortcuts and counts raw left and right clicks on a private X connection that
 * survives losing the server. One listening thread owns that connection. Other threads never touch
 * it directly: call() queues a packaged task and wakes the thread through an eventfd. The thread
 * runs queued tasks between draining X events, so grab_now, ungrab_now, grabs_ and held_ are only
 * used on the listening thread. Matched key presses and releases reach the handler that
 * set_handler installed.
 */
#include "platform/linux/x11_input_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "log/log.h"
#include "platform/linux/x11_keys.h"

namespace vantelo::platform::x11 {
namespace {

// Lock modifiers such as CapsLock and NumLock are left out, so a pressed key's state is compared
// only on these four.
constexpr unsigned kShortcutModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Asks for raw button presses from every master device at the root window; drain_events counts
// only buttons 1 and 3 of these.
void select_raw_presses(Display* display) {
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawButtonPress);
  XIEventMask events{XIAllMasterDevices, int(sizeof mask), mask};
  XISelectEvents(display, DefaultRootWindow(display), &events, 1);
}

}  // namespace

// On any failure here thread_ never starts, so grab() reports no connection and ungrab_all()
// succeeds at once.
InputThread::InputThread() : display_(open_connection()) {
  if (!display_) {
    logging::write(logging::Level::warn, logging::kPlatformTarget,
                   "cannot reach the X server: no click counts and no global shortcuts");
    return;
  }
  // The listening thread alone uses this connection; losing it ends the
  // shortcuts, not the program.
  survive_connection_loss(display_.get());
  // This is -1 without XInput 2.2; then no raw presses are selected and no GenericEvent matches in
  // drain_events, so clicks stay at zero.
  xinput_opcode_ = xinput_opcode(display_.get());
  if (xinput_opcode_ >= 0) select_raw_presses(display_.get());
  // A held key then repeats presses without releases in between, which tells
  // repeats apart from new presses.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display_.get(), True, &supported);
  XFlush(display_.get());
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    display_.reset();
    logging::write(logging::Level::warn, logging::kPlatformTarget,
                   std::string("cannot start the input thread: ") + std::strerror(errno));
    return;
  }
  // Set before the thread starts, so call() accepts jobs at once; run() clears it under
  // jobs_mutex_ when it leaves its loop.
  listening_ = true;
  thread_ = std::thread([this] { run(); });
}

// Shortcuts are released through the listening thread before it stops; if that thread has already
// ended, call() returns at once and the join still happens.
InputThread::~InputThread() {
  if (thread_.joinable()) {
    (void)call([this] {
      for (const auto& grab : grabs_) ungrab_now(grab);
      grabs_.clear();
      XSync(display_.get(), False);
    });
    stopping_ = true;
    wake();
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

void InputThread::wake() {
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

// Blocks until the job has run on the listening thread. Calling it from a job on that thread would
// wait for itself.
Status InputThread::call(std::function<void()> job) {
  const Error stopped{"the key listener has stopped"};
  std::packaged_task<void()> task(std::move(job));
  auto done = task.get_future();
  {
    std::lock_guard lock(jobs_mutex_);
    if (!listening_) return stopped;
    jobs_.push_back(std::move(task));
  }
  wake();
  try {
    done.get();
  } catch (const std::future_error&) {
    // A packaged_task destroyed without running makes get() throw broken_promise, which is how
    // run() releases waiters it leaves behind.
    return stopped;  // dropped unrun by a thread that left its loop
  }
  return Status::success();
}

Status InputThread::grab(const Shortcut& shortcut) {
  const std::string context = "cannot register " + shortcut_text(shortcut);
  if (!thread_.joinable()) return error_with_context(context, "no connection to the X server");
  Status result;
  // The lambda writes result by reference; call() returns only after the job has run, so result is
  // set before it is read.
  if (auto ran = call([&] { result = grab_now(shortcut); }); !ran) return error_with_context(context, ran.error());
  return result;
}

Status InputThread::ungrab_all() {
  if (!thread_.joinable()) return Status::success();  // nothing was ever grabbed
  Status result;
  auto ran = call([&] {
    for (const auto& grab : grabs_) ungrab_now(grab);
    grabs_.clear();
    // A key held while shortcuts are dropped then sends no release for a shortcut that no longer
    // exists.
    held_.clear();
    XSync(display_.get(), False);
    // XSync pushes the ungrabs to the server; only a lost connection shows up as failure here.
    if (connection_broken(display_.get())) result = Error{"the connection to the X server broke"};
  });
  if (!ran) return ran;
  return result;
}

void InputThread::set_handler(ShortcutHandler handler) {
  std::lock_guard lock(handler_mutex_);
  handler_ = std::move(handler);
}

// Grabs the combination under every CapsLock and NumLock state, so the shortcut still fires with
// those locks on.
Status InputThread::grab_now(const Shortcut& shortcut) {
  Display* display = display_.get();
  const std::string name = shortcut_text(shortcut);
  const KeySym keysym = keysym_for(shortcut.key);
  // Keycode 0 covers both a name with no keysym and a keysym that no key of the current keyboard
  // makes.
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (keycode == 0) return Error{"cannot register " + name + ": no key of this keyboard makes " + shortcut.key};
  const unsigned modifiers = modifier_mask(shortcut.modifiers);
  Grab grab{shortcut, keycode, modifiers, lock_variants(modifiers, numlock_mask(display))};
  int error = 0;
  {
    ErrorTrap trap(display);
    for (unsigned mask : grab.grabbed)
      XGrabKey(display, keycode, mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // error() syncs with the server and returns the first error the trap caught, or 0.
    error = trap.error();
    if (connection_broken(display)) return Error{"cannot register " + name + ": the connection to the X server broke"};
    if (error != Success) {
      // Some lock states may have been grabbed before the refusal.
      ungrab_now(grab);
      (void)trap.error();
    }
  }
  // BadAccess is what X returns when another client already grabbed the same key and modifiers.
  if (error == BadAccess) return Error{"cannot register " + name + ": another program already holds this shortcut"};
  if (error != Success) {
    char text[128] = {};
    XGetErrorText(display, error, text, sizeof text);
    return Error{"cannot register " + name + ": " + text};
  }
  // Only complete grabs are kept; on_key matches presses against this list.
  grabs_.push_back(std::move(grab));
  return Status::success();
}

void InputThread::ungrab_now(const Grab& grab) {
  Display* display = display_.get();
  for (unsigned mask : grab.grabbed) XUngrabKey(display, grab.keycode, mask, DefaultRootWindow(display));
}

void InputThread::run() {
  Display* display = display_.get();
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  std::string failure;
  while (!stopping_) {
    // Draining comes before poll because replies to earlier requests, such as a job's XSync, can
    // leave events in Xlib's queue that never make the socket readable again.
    drain_events();
    if (connection_broken(display)) {
      failure = "the connection to the X server broke";
      break;
    }
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      failure = std::string("cannot wait for events: ") + std::strerror(errno);
      break;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      failure = "the connection to the X server broke";
      break;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!read(wake_fd_, &count, sizeof count);
      std::deque<std::packaged_task<void()>> jobs;
      {
        std::lock_guard lock(jobs_mutex_);
        // The queue is swapped out under the lock and run outside it, so call() can queue more
        // jobs while these run.
        jobs.swap(jobs_);
      }
      for (auto& job : jobs) job();
    }
  }
  if (!failure.empty())
    logging::write(logging::Level::warn, logging::kPlatformTarget, "global shortcuts stopped: " + failure);
  // Jobs dropped unrun fail their callers' waits; nobody waits for ever.
  std::deque<std::packaged_task<void()>> dropped;
  // The lock is released before dropped is destroyed, so waiters see broken_promise only after
  // listening_ is false and no new job can be queued.
  std::lock_guard lock(jobs_mutex_);
  listening_ = false;
  dropped.swap(jobs_);
}

void InputThread::drain_events() {
  Display* display = display_.get();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      on_key(event.xkey, event.type == KeyPress);
    } else if (event.type == GenericEvent && event.xcookie.extension == xinput_opcode_ &&
               XGetEventData(display, &event.xcookie)) {
      if (event.xcookie.evtype == XI_RawButtonPress) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        // Button 1 is the left button and button 3 the right one in X numbering.
        if (raw->detail == 1) counters_->left.fetch_add(1);
        if (raw->detail == 3) counters_->right.fetch_add(1);
      }
      // Freed only after XGetEventData succeeded, as that call allocated the data.
      XFreeEventData(display, &event.xcookie);
    }
  }
}

// A press enters held_ with its shortcut; the release is found by keycode alone, so it is reported
// even when the modifiers went up first.
void InputThread::on_key(const XKeyEvent& event, bool pressed) {
  const KeyCode keycode = KeyCode(event.keycode);
  auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& entry) { return entry.first == keycode; });
  Shortcut shortcut;
  if (pressed) {
    if (held != held_.end()) return;  // a repeat of a held key
    // Example: with Ctrl+Alt+K grabbed, a press carrying ControlMask, Mod1Mask and LockMask masks
    // down to ControlMask|Mod1Mask and matches.
    const unsigned state = event.state & kShortcutModifiers;
    auto grab = std::find_if(grabs_.begin(), grabs_.end(),
                             [&](const Grab& g) { return g.keycode == keycode && g.modifiers == state; });
    if (grab == grabs_.end()) return;
    shortcut = grab->shortcut;
    held_.emplace_back(keycode, shortcut);
  } else {
    // The modifiers may already be up when the key is released.
    if (held == held_.end()) return;
    shortcut = std::move(held->second);
    held_.erase(held);
  }
  ShortcutHandler handler;
  {
    std::lock_guard lock(handler_mutex_);
    // The handler is copied under the lock and called outside it, so set_handler never waits for a
    // running handler.
    handler = handler_;
  }
  if (handler) handler(shortcut, pressed);
}

}  // namespace vantelo::platform::x11
