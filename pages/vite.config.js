// Builds the two pages into one bundle that the native host embeds.
// Script and style names carry a content hash; fonts and brand images ride along.
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const root = import.meta.dirname;

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(root, 'public'),
  logLevel: 'warn',
  define: {
    __VANTELO_RELAY_URL__: JSON.stringify(process.env.VANTELO_RELAY_URL || 'ws://127.0.0.1:8787'),
  },
  build: {
    outDir: process.env.VANTELO_PAGES_OUT || resolve(root, '../build/pages-dist'),
    emptyOutDir: true,
    assetsDir: 'assets',
    // Pages are served from memory by the host; no inlining keeps every file addressable.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'chrome108',
    rollupOptions: {
      input: {
        index: resolve(root, 'index.html'),
        aim: resolve(root, 'aim.html'),
      },
    },
  },
});
