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
