// The shared bridge module as every page uses it: answers, errors and events.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchBrowser, openPage, servePages } from './support/pages.js';

let server;
let browser;
beforeAll(async () => {
  server = await servePages();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('bridge', () => {
  test('invoke resolves with the answer, rejects with the error text, listen delivers payloads', async () => {
    const { tab, errors } = await openPage(browser, server.url, 'overlay.html');
    const result = await tab.evaluate(async () => {
      const host = window.__vanteloTestHost;
      host.answers.build_info = { ok: { version: '0.8.0' } };
      host.answers.save_settings = { error: 'cannot write /x: denied' };
      const v = window.__VANTELO__;
      const seen = [];
      const stop = v.listen('wisp', (p) => seen.push(p));
      host.emit('wisp', { x: 0.5, y: 0.25, a: 1 });
      host.emit('pulse', { x: 1 });
      stop();
      host.emit('wisp', { x: 9 });
      const info = await v.invoke('build_info');
      const failure = await v.invoke('save_settings', { values: { a: '1' } }).catch((e) => `rejected: ${e}`);
      return { seen, info, failure, calls: host.calls };
    });
    expect(result.seen).toEqual([{ x: 0.5, y: 0.25, a: 1 }]);
    expect(result.info).toEqual({ version: '0.8.0' });
    expect(result.failure).toBe('rejected: cannot write /x: denied');
    expect(result.calls).toContainEqual({ name: 'save_settings', args: { values: { a: '1' } } });
    expect(errors).toEqual([]);
  });
});
