// The shared bridge module as every page uses it: answers, errors and events.
import { describe, expect, test } from 'vitest';
import { openPage } from './support/pages.js';
import { usePagesInBrowser } from './support/use-pages.js';

const env = usePagesInBrowser();

describe('bridge', () => {
  test('invoke resolves with the answer, rejects with the error text, listen delivers payloads', async () => {
    const { tab, errors } = await openPage(env.browser, env.server.url, 'aim.html');
    const result = await tab.evaluate(async () => {
      const host = window.__vanteloTestHost;
      host.answers.build_info = { ok: { version: '0.8.0' } };
      host.answers.save_settings = { error: 'cannot write /x: denied' };
      const v = window.__VANTELO__;
      const seen = [];
      const stop = v.listen('probe', (p) => seen.push(p));
      host.emit('probe', { x: 0.5, y: 0.25, a: 1 });
      host.emit('pulse', { x: 1 });
      stop();
      host.emit('probe', { x: 9 });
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

  test('post hands the host the call as one text, one way, in order with invoked calls', async () => {
    const { tab, errors } = await openPage(env.browser, env.server.url, 'aim.html');
    const result = await tab.evaluate(async () => {
      const host = window.__vanteloTestHost;
      const v = window.__VANTELO__;
      const texts = [];
      const record = Object.getOwnPropertyDescriptor(host, 'post').set;
      Object.defineProperty(host, 'post', {
        set(text) {
          texts.push(text);
          record.call(host, text);
        },
      });
      const from = host.calls.length;
      const posted = v.post('draw', { payload: { x: 0.5, m: 'a\nb' } });
      v.invoke('build_info');
      v.post('clear_marks');
      await v.invoke('settings_file');
      return { posted, texts, names: host.calls.slice(from).map((c) => c.name) };
    });
    expect(result.posted).toBeUndefined();
    expect(result.texts).toEqual(['draw\n{"payload":{"x":0.5,"m":"a\\nb"}}', 'clear_marks\n{}']);
    expect(result.names).toEqual(['draw', 'build_info', 'clear_marks', 'settings_file']);
    expect(errors).toEqual([]);
  });

  // The host sends a page only the events it named, so a page must name each
  // event it listens to, once, however many listeners it adds.
  test('the page names to the host each event it listens to, once', async () => {
    const { tab, errors } = await openPage(env.browser, env.server.url, 'aim.html');
    const heard = await tab.evaluate(async () => {
      const host = window.__vanteloTestHost;
      const v = window.__VANTELO__;
      const stop = v.listen('probe', () => {});
      v.listen('probe', () => {});
      stop();
      await v.invoke('build_info'); // after the host is ready, as the names are told
      return host.heard;
    });
    expect(heard.toSorted()).toEqual(['aim-params', 'probe']);
    expect(errors).toEqual([]);
  });

  test('a listener that throws does not keep the event from the others, nor from the next event', async () => {
    const { tab, errors } = await openPage(env.browser, env.server.url, 'aim.html');
    const logged = [];
    tab.on('console', (message) => {
      if (message.type() === 'error') logged.push(message.text());
    });
    const seen = await tab.evaluate(() => {
      const host = window.__vanteloTestHost;
      const v = window.__VANTELO__;
      const seen = [];
      v.listen('note-test', (p) => seen.push(['first', p.n]));
      v.listen('note-test', () => {
        throw new Error('listener bug');
      });
      v.listen('note-test', (p) => seen.push(['third', p.n]));
      host.emit('note-test', { n: 1 });
      host.emit('note-test', { n: 2 });
      return seen;
    });
    expect(seen).toEqual([
      ['first', 1],
      ['third', 1],
      ['first', 2],
      ['third', 2],
    ]);
    // Reported for whoever reads the console, never thrown at the page.
    await expect.poll(() => logged.filter((text) => text.includes('listener for note-test failed'))).toHaveLength(2);
    expect(errors).toEqual([]);
  });
});
