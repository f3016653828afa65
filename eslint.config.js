// Lint rules for the pages (browser code) and for the tests and benchmarks
// (Node.js code that also hands functions to a browser to run).
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/', 'dist/', 'node_modules/', 'pages/dist/'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2023, sourceType: 'module' },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    files: ['pages/assets/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  // Code that runs under gjs, inside GNOME Shell or as a test's tool there.
  {
    files: [
      'gnome/extension/src/**/*.js',
      'tests/gnome/render_scenes.js',
      'tests/gnome/load_modules_form.js',
      'tests/e2e/tools/*.js',
    ],
    languageOptions: {
      globals: {
        global: 'readonly',
        imports: 'readonly',
        log: 'readonly',
        logError: 'readonly',
        print: 'readonly',
        TextDecoder: 'readonly',
      },
    },
  },
  {
    files: ['gnome/extension/*.mjs'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: [
      'pages/vite.config.js',
      'vitest.config.js',
      'eslint.config.js',
      'tests/**/*.js',
      'bench/**/*.js',
      'scripts/*.js',
    ],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
