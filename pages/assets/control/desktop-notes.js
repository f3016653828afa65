// What this desktop allows, in words for the user: which way the keys work
// here, and what the overlay costs. `info` is desktop_info's answer, or
// anything else when the host could not say (then the X11 texts, which were
// true before the host could tell).

// The commands a user binds in the desktop's own keyboard settings.
export const ACTION_COMMANDS = Object.freeze({
  arm: 'vantelo --arm',
  pulse: 'vantelo --pulse',
  escape: 'vantelo --escape',
});

const HOST_COMMANDS = Object.freeze([
  { label: 'Arm', command: ACTION_COMMANDS.arm },
  { label: 'Pulse', command: ACTION_COMMANDS.pulse },
  { label: 'Stop pointing', command: ACTION_COMMANDS.escape },
]);

// GNOME's Shell extension, while it runs, binds the keys for every app, as X11 does.
function session(info) {
  if (info?.session !== 'wayland') return 'x11';
  if (info.gnome_extension === 'active') return 'extension';
  return info.portal_shortcuts === true ? 'portal' : 'commands';
}

// The keys fold: `way` names the case, `text` says it, `commands` are the
// ones to show (copyable), each with what it does.
export function keysAdvice(info) {
  switch (session(info)) {
    case 'portal':
      // KDE Plasma 5.27 accepts the request yet may bind nothing for an app
      // it cannot name, so the commands stay on offer.
      return {
        way: 'portal',
        text: 'This desktop binds the keys itself: it asks once, in its own dialog or keyboard settings, offering the keys below. If they still work only in some apps, add shortcuts there that run:',
        commands: HOST_COMMANDS,
      };
    case 'commands':
      return {
        way: 'commands',
        text: 'On this desktop the keys below work only while one of the older (X11) apps is in front. To point from any app, add shortcuts in the desktop’s keyboard settings that run:',
        commands: HOST_COMMANDS,
      };
    case 'extension':
      return { way: 'extension', text: 'The keys work whichever app is in front.', commands: [] };
    default:
      return { way: 'x11', text: 'The keys work whichever app is in front.', commands: [] };
  }
}

// The guest's escape key, under the live indicator; nothing where the key
// works from any app.
export function escapeAdvice(info) {
  const way = session(info);
  if (way === 'x11' || way === 'extension') return { text: '', commands: [] };
  return {
    text:
      way === 'portal'
        ? 'If the key works only in some apps, add a shortcut in the desktop’s keyboard settings that runs:'
        : 'On this desktop the key works only while an older (X11) app is in front. A shortcut in the desktop’s keyboard settings that runs this works from any app:',
    commands: [{ label: 'Close and leave', command: ACTION_COMMANDS.escape }],
  };
}

// What the overlay costs on this desktop; '' when nothing.
export function overlayNotice(info) {
  if (info?.session !== 'wayland' || info.layer_shell === true) return '';
  if (info.layer_shell === false)
    return 'This desktop gives the overlay no layer of its own: while it is up, clicks and keys meant for the newer (Wayland) apps under it are lost. Older (X11) apps still get them.';
  return 'On this desktop, clicks through the overlay may not reach the newer (Wayland) apps under it. Older (X11) apps get them.';
}

// On GNOME under Wayland without Vantelo's Shell extension running (not
// installed, switched off, or in error): what to do about it; '' elsewhere.
// GNOME loads a newly installed extension only at the next log-in.
export function extensionNotice(info) {
  if (info?.session !== 'wayland') return '';
  const state = info.gnome_extension;
  if (state !== 'missing' && state !== 'disabled' && state !== 'error') return '';
  return 'Install the Vantelo GNOME extension, enable it in Extensions, then log out and in';
}
