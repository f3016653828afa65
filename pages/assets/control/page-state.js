// State shared by the control page's modules. One page, one room visit at a time.
export const state = {
  role: null, // null, "point" or "view"
  joined: false, // from the relay's welcome until the connection closes or is stopped
  displays: [], // DisplayInfo list read at start-up
  peerGeo: null, // host: the screen the guest reported
  rxCount: 0, // pointer messages since the last heartbeat line
  lastRtt: -1, // ms; -1 until the first pong of a connection
  peerLabels: new Map(), // peer id -> label, as last logged
  buildOs: '',
  // Bumped at every welcome and every end of a connection, so that work started
  // for one connection can tell that it has ended while it waited.
  session: 0,
};

// For work started by a welcome and not awaited (the host's and the guest's
// start): the returned check says whether that connection is still the one
// joined, so nothing is opened or registered for a connection that a stop or
// a drop ended while the work waited on a command.
export function sessionGuard() {
  const session = state.session;
  return () => state.joined && state.session === session;
}
