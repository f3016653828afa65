// The room code field and the footer: what typing and pasting leave in the
// field, when Connect may be pressed, and the buttons that copy.
import { describe, expect, test } from 'vitest';
import { openControl } from './control-harness.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();
const open = (options) =>
  openControl(env.browser, env.server.url, { permissions: ['clipboard-read', 'clipboard-write'], ...options });

const clipboard = (control) => control.tab.evaluate(() => navigator.clipboard.readText());

describe('room code field', () => {
  test.each([
    { input: 'qwe-567 rstu', how: 'type', field: 'QWE567RSTU', enabled: true },
    { input: 'ABCDE', how: 'type', field: 'ABCDE', enabled: false },
    { input: 'ABCDE0', how: 'type', field: 'ABCDE0', enabled: false },
    { input: 'ABCDE1', how: 'type', field: 'ABCDE1', enabled: false },
    { input: 'abcdei', how: 'type', field: 'ABCDEI', enabled: false },
    { input: 'QWERTYUPASDO', how: 'type', field: 'QWERTYUPASDO', enabled: false },
    { input: 'ABC-DEF-GHJ-KLMN', how: 'paste', field: 'ABCDEFGHJ', enabled: true },
    { input: 'ABCDEFGHJKLMNPQ', how: 'paste', field: 'ABCDEFGHJKLM', enabled: true },
  ])('$how "$input" leaves $field (Connect enabled: $enabled)', async ({ input, how, field, enabled }) => {
    const control = await open({ settings: { role: 'view' } });
    await control.tab.focus('#code');
    if (how === 'type') {
      await control.tab.keyboard.type(input);
    } else {
      await control.tab.evaluate((text) => navigator.clipboard.writeText(text), input);
      await control.tab.keyboard.press('Control+V');
    }
    expect(await control.tab.inputValue('#code')).toBe(field);
    expect((await control.connection()).disabled).toBe(!enabled);
    await control.close();
  });

  test('Connect needs a role as well as a valid code', async () => {
    const control = await open();
    await control.tab.evaluate(() => {
      document.getElementById('code').value = 'QWE567RSTU';
    });
    await control.click('[data-role="point"]');
    expect((await control.connection()).disabled).toBe(false);
    await control.close();
  });

  test('New fills a fresh valid code; Show and Hide switch the field; nothing is stored until Connect', async () => {
    const control = await open({ settings: { role: 'point' } });
    await control.click('#gen');
    const code = await control.tab.inputValue('#code');
    expect(code).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{10}$/);
    expect((await control.connection()).disabled).toBe(false);
    await control.click('#gen');
    expect(await control.tab.inputValue('#code')).not.toBe(code);

    expect(await control.tab.getAttribute('#code', 'type')).toBe('password');
    await control.click('#reveal');
    expect([await control.tab.getAttribute('#code', 'type'), await control.text('reveal')]).toEqual(['text', 'Hide']);
    await control.click('#reveal');
    expect([await control.tab.getAttribute('#code', 'type'), await control.text('reveal')]).toEqual([
      'password',
      'Show',
    ]);
    expect(await control.saves()).toEqual([]);
    await control.close();
  });

  test('Copy puts the code on the clipboard and reads "Copied" for 1500 ms; with no code it does nothing', async () => {
    const control = await open({ settings: { role: 'view' } });
    await control.tab.evaluate(() => navigator.clipboard.writeText('before'));
    await control.click('#copy-code');
    expect(await clipboard(control)).toBe('before');
    expect(await control.text('copy-code')).toBe('Copy');

    await control.tab.fill('#code', 'qwe567rstu');
    const clickedAt = await control.tab.evaluate(() => performance.now());
    await control.click('#copy-code');
    expect(await clipboard(control)).toBe('QWE567RSTU');
    expect(await control.text('copy-code')).toBe('Copied');
    await control.waitFor(() => document.getElementById('copy-code').textContent === 'Copy');
    const elapsed = (await control.tab.evaluate(() => performance.now())) - clickedAt;
    expect(elapsed).toBeGreaterThanOrEqual(1500);
    await control.close();
  });
});

describe('diagnostics button', () => {
  test('copies the report and reads "Copied", then "Copy diagnostics" again, also after two quick clicks', async () => {
    const control = await open();
    await control.click('#diag');
    await control.waitFor(() => document.getElementById('diag').textContent === 'Copied');
    expect(await clipboard(control)).toBe('diagnostics report');
    await control.click('#diag');
    await control.waitFor(() => document.getElementById('diag').textContent === 'Copy diagnostics');
    expect((await control.calls(COMMANDS.diagnostics)).length).toBe(2);
    await control.close();
  });

  test.each([
    ['the command fails', { [COMMANDS.diagnostics]: { error: 'cannot read the log' } }, false],
    ['the clipboard refuses', {}, true],
  ])('when %s it reads "Couldn\'t copy — try again", then "Copy diagnostics"', async (_name, answers, refuse) => {
    const control = await open({ answers });
    if (refuse) {
      await control.tab.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.'));
      });
    }
    await control.click('#diag');
    await control.waitFor(() => document.getElementById('diag').textContent === "Couldn't copy — try again");
    await control.waitFor(() => document.getElementById('diag').textContent === 'Copy diagnostics');
    await control.close();
  });
});
