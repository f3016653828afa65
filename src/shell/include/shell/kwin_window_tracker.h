#pragma once
// The window tracker on KWin under Wayland: KWin tells where its windows are
// only to scripts running inside it, so each question is a small script the
// app writes (platform/kwin_script.h), loads through KWin's scripting
// interface on the session bus, and hears back from on a D-Bus object of its
// own, taking calls from KWin's unique name alone.
#include <QDBusConnection>
#include <filesystem>
#include <memory>

#include "platform/window_tracker.h"

namespace vantelo::shell {

// Whether windows are KWin's to tell of: a Wayland session on KDE without
// sway's IPC (which the platform's own tracker reads).
bool kwin_tracks_windows(DesktopSession session);

// Writes its scripts to a folder of its own, 0700, made inside
// `private_folder`; reports come on `bus`.
std::unique_ptr<platform::WindowTracker> create_kwin_window_tracker(QDBusConnection bus,
                                                                    std::filesystem::path private_folder,
                                                                    platform::OriginSource origin);

}  // namespace vantelo::shell
