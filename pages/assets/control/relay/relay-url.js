// The relay's base URL is fixed when the pages are built (Vite replaces the
// global below). Under Node, where nothing replaces it, the local relay is used.
/* global __VANTELO_RELAY_URL__ */
export const RELAY_BASE_URL = typeof __VANTELO_RELAY_URL__ === 'string' ? __VANTELO_RELAY_URL__ : 'ws://127.0.0.1:8787';
