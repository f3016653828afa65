import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/**/*.test.js'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Files run one at a time under ctest anyway; inside a file, keep order.
    fileParallelism: false,
    reporters: ['default'],
  },
});
